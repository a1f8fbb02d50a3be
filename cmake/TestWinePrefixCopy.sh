#!/usr/bin/env bash
# bash TestWinePrefixCopy.sh SOURCE_DIR WORK
#
# The copy that gives a Windows desktop program a Wine prefix of its own
# (kw_copy_prefix of scripts/lib/wine.sh), while the checkout's own tests
# write and remove files in the prefix it copies:
#   1. a file that vanishes under the copy is left out, and the copy holds;
#   2. any other failure of the copy leaves no prefix behind (no ready mark
#      on half a prefix, which Wine would start from and fail);
#   3. a real copy of a seed whose temporary folder empties meanwhile is
#      whole: Windows' files are links to the seed's, the ready mark last.
# No Wine is needed.
set -u
source_dir="$1"
work="$2"
# shellcheck source=../scripts/lib/wine.sh
. "$source_dir/scripts/lib/wine.sh"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work"
seed="$work/seed"
mkdir -p "$seed/drive_c/windows/system32" "$seed/drive_c/users/root/Temp"
echo kernel >"$seed/drive_c/windows/system32/kernel32.dll"
echo registry >"$seed/system.reg"
printf '%s\n' "$KW_PREFIX_SETTINGS" >"$seed/.kestrova-ready"
for i in $(seq 1 3000); do echo "$i" >"$seed/drive_c/users/root/Temp/t$i.tmp"; done

# 1 and 2: cp stood in for, once saying a file vanished, once another failure.
WINEPREFIX="$work/vanished"
cp() {
  command cp "$@" || return
  case "$1" in -a | -al) echo "cp: cannot stat 'x.tmp': No such file or directory" >&2; return 1 ;; esac
}
kw_copy_prefix "$seed" || fail "a file that vanished under the copy failed it"
[ -f "$WINEPREFIX/.kestrova-ready" ] || fail "the copy with a vanished file has no ready mark"
WINEPREFIX="$work/refused"
cp() {
  case "$1" in -a | -al) echo "cp: cannot create regular file 'y': Permission denied" >&2; return 1 ;; esac
  command cp "$@"
}
kw_copy_prefix "$seed" && fail "a copy that was refused succeeded"
[ -e "$WINEPREFIX" ] && fail "a copy that was refused left $WINEPREFIX behind"
unset -f cp

# 3: the seed's temporary files go while it is copied.
WINEPREFIX="$work/live"
( for i in $(seq 1 3000); do rm -f "$seed/drive_c/users/root/Temp/t$i.tmp"; done ) &
remover=$!
kw_copy_prefix "$seed" || fail "the copy of a seed in use failed"
wait "$remover"
[ "$(cat "$WINEPREFIX/.kestrova-ready" 2>/dev/null)" = "$KW_PREFIX_SETTINGS" ] || fail "the live copy has no ready mark"
[ "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" -ef "$seed/drive_c/windows/system32/kernel32.dll" ] ||
  fail "Windows' files are not links to the seed's"
[ -f "$WINEPREFIX/system.reg" ] || fail "the registry was not copied"

if [ $failures -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "the prefix copy holds"

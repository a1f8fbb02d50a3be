# Running the Windows build under Wine: settings and the session around a run.
# Sourced by scripts/wine-run, scripts/wine-session and scripts/test.
#
# A session is one Wine prefix made ready once (wineboot, no crash dialog, no
# debugger started for a crash), a persistent wineserver, and an Xvfb display
# when DISPLAY is unset. Its state lives in "$WINEPREFIX.session/": a lock file, the display we started and its
# Xvfb pid, and holders/<pid> for every process that uses the session. Stopping
# ends wineserver and Xvfb only when no live holder is left, so a second run on
# the same prefix is never cut off by the first one ending.
#
# Every checkout has a prefix of its own (build/wine-prefix of the checkout
# these scripts belong to), and with it a wineserver of its own: a second
# checkout, a clean clone for CI or another developer's tree never ends or
# replaces the server this checkout's programs use.
#
# This Wine keeps the server's folder under $TMPDIR (the prefix's file
# "wineserver" holds only the folder's name), so a client with another TMPDIR
# would start a second server for the same prefix: every Wine client of a
# session gets the session's own TMPDIR ("$WINEPREFIX.session/tmp").
#
# Environment:
#   KESTROVA_WINEPREFIX  the prefix (default: build/wine-prefix of the checkout;
#                        under $XDG_CACHE_HOME/kestrova/, keyed by the
#                        checkout, when its build folder cannot be written)
#   KESTROVA_WINEDEBUG   WINEDEBUG for the run (default -all)
#   DISPLAY              used as it is when set; otherwise Xvfb is started

KW_CHECKOUT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

kw_default_prefix() {
  if mkdir -p "$KW_CHECKOUT/build" 2>/dev/null && [ -w "$KW_CHECKOUT/build" ]; then
    printf '%s\n' "$KW_CHECKOUT/build/wine-prefix"
    return
  fi
  local key cache="${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}"
  key="$(printf '%s' "$KW_CHECKOUT" | md5sum | cut -c1-12)"
  if [ -n "$cache" ] && mkdir -p "$cache/kestrova" 2>/dev/null && [ -w "$cache/kestrova" ]; then
    printf '%s\n' "$cache/kestrova/wine-prefix-$key"
  else
    printf '%s\n' "/tmp/kestrova-$(id -u)/wine-prefix-$key"
  fi
}

# The session's TMPDIR: in its state folder, or (when that path would make the
# server's socket path too long for a Unix socket) under /tmp, keyed by the
# prefix.
kw_session_tmpdir() {
  local dir="$KW_STATE/tmp"
  if [ ${#dir} -gt 60 ]; then
    dir="/tmp/kestrova-$(id -u)/wine-tmp-$(printf '%s' "$WINEPREFIX" | md5sum | cut -c1-12)"
  fi
  mkdir -p -m 0700 "$dir" || return 1
  if [ ! -O "$dir" ]; then
    echo "wine: $dir belongs to another user" >&2
    return 1
  fi
  printf '%s\n' "$dir"
}

# Exports the Wine settings of every run and the session's paths.
kw_wine_env() {
  export KESTROVA_WINEPREFIX="${KESTROVA_WINEPREFIX:-$(kw_default_prefix)}"
  export WINEPREFIX="$KESTROVA_WINEPREFIX"
  export WINEARCH=win32
  export WINEDEBUG="${KESTROVA_WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR="/tmp/kestrova-runtime-$(id -u)"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
    if [ ! -O "$XDG_RUNTIME_DIR" ]; then
      echo "wine: $XDG_RUNTIME_DIR belongs to another user" >&2
      return 1
    fi
    chmod 0700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
  KW_STATE="$WINEPREFIX.session"
  mkdir -p "$(dirname "$WINEPREFIX")" "$KW_STATE/holders" || return 1
  TMPDIR="$(kw_session_tmpdir)" || return 1
  export TMPDIR
}

# The start time of a process (field 22 of /proc/PID/stat), so that a holder
# whose pid was reused by another process is not mistaken for a live one.
kw_start_time() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  printf '%s\n' "${20}"
}

kw_holder_alive() {
  local pid="$1" want now
  want="$(cat "$KW_STATE/holders/$pid" 2>/dev/null)" || return 1
  now="$(kw_start_time "$pid")" || return 1
  [ "$want" = "$now" ]
}

kw_add_holder() {
  kw_start_time "$1" >"$KW_STATE/holders/$1"
}

kw_prune_holders() {
  local f
  for f in "$KW_STATE"/holders/*; do
    [ -e "$f" ] || continue
    kw_holder_alive "${f##*/}" || rm -f "$f"
  done
}

kw_live_holders() {
  kw_prune_holders
  local f n=0
  for f in "$KW_STATE"/holders/*; do
    [ -e "$f" ] && n=$((n + 1))
  done
  printf '%s\n' "$n"
}

# The version of the settings below; a prefix made with older ones gets them
# again (without being made anew).
KW_PREFIX_SETTINGS=2

kw_prefix_ready() {
  [ -f "$WINEPREFIX/system.reg" ] &&
    [ "$(cat "$WINEPREFIX/.kestrova-ready" 2>/dev/null)" = "$KW_PREFIX_SETTINGS" ]
}

# The Xvfb we started for this session, when it still runs.
kw_xvfb_alive() {
  local pid display
  pid="$(cat "$KW_STATE/xvfb.pid" 2>/dev/null)" || return 1
  display="$(cat "$KW_STATE/display" 2>/dev/null)" || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ] || return 1
  [ -S "/tmp/.X11-unix/X${display#:}" ]
}

# Sets DISPLAY: the caller's, else the session's Xvfb. Returns 1 when neither.
kw_use_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  kw_xvfb_alive || return 1
  DISPLAY="$(cat "$KW_STATE/display")"
  export DISPLAY
}

# Starts Xvfb on a free display (Xvfb picks it: -displayfd). Lock held.
kw_start_xvfb() {
  if ! command -v Xvfb >/dev/null; then
    echo "wine: DISPLAY is unset and Xvfb is not installed (package xvfb)" >&2
    return 1
  fi
  local fdfile="$KW_STATE/display.new" pid i
  rm -f "$fdfile" "$KW_STATE/display" "$KW_STATE/xvfb.pid"
  set +m
  # Detached (its own session, no parent of ours), so that a test's time-out
  # or a Ctrl+C does not take the shared display down with it; stop ends it.
  (
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      </dev/null >"$KW_STATE/xvfb.log" 2>&1 3>"$fdfile" 9>&- &
    echo $! >"$KW_STATE/xvfb.pid.new"
  )
  pid="$(cat "$KW_STATE/xvfb.pid.new")"
  rm -f "$KW_STATE/xvfb.pid.new"
  for i in $(seq 1 300); do
    [ -s "$fdfile" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "wine: Xvfb did not start:" >&2
      cat "$KW_STATE/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$fdfile" ] || [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != "Xvfb" ]; then
    echo "wine: Xvfb gave no display" >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  printf ':%s\n' "$(head -n 1 "$fdfile")" >"$KW_STATE/display"
  printf '%s\n' "$pid" >"$KW_STATE/xvfb.pid"
  rm -f "$fdfile"
  DISPLAY="$(cat "$KW_STATE/display")"
  export DISPLAY
}

# The settings of every run: no crash dialog, and no debugger started for an
# unhandled exception. With the debugger (winedbg --auto) the crashed process
# is ended by winedbg, which under load sometimes ends it with status 0; without
# one, the process ends itself with the exception code, so a crash always fails.
# Output goes to files: Wine's services keep the descriptors they were started
# with, so a pipe here would never reach its end. Lock held.
kw_apply_settings() {
  local log="$KW_STATE/settings.log" key aedebug out
  key='HKCU\Software\Wine\WineDbg'
  aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  {
    timeout 120 wine reg add "$key" /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
      timeout 120 wine reg add "$aedebug" /v Debugger /t REG_SZ /d '' /f
  } </dev/null >"$log" 2>&1 9>&- || {
    echo "wine: the prefix settings could not be written:" >&2
    cat "$log" >&2
    return 1
  }
  {
    timeout 120 wine reg query "$key" /v ShowCrashDialog
    timeout 120 wine reg query "$aedebug" /v Debugger
  } </dev/null >"$log" 2>&1 9>&-
  out="$(tr -d '\r' <"$log")"
  case "$out" in
    *ShowCrashDialog*REG_DWORD*0x0*) ;;
    *) echo "wine: the crash dialog is not switched off in $WINEPREFIX:" >&2; echo "$out" >&2; return 1 ;;
  esac
  if ! printf '%s\n' "$out" | grep -Eq '^ +Debugger +REG_SZ *$'; then
    echo "wine: the debugger is not switched off in $WINEPREFIX:" >&2
    echo "$out" >&2
    return 1
  fi
  # The server these commands started ends before the session's persistent
  # one is started.
  timeout 60 wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
}

# Makes the prefix once: wineboot, then waits for the wineserver of the set-up
# to finish, then the settings. A half-made prefix is made again. Lock held.
kw_make_prefix() {
  kw_prefix_ready && return 0
  if [ -n "${KW_SEED_PREFIX:-}" ] && kw_copy_prefix "$KW_SEED_PREFIX"; then
    return 0
  fi
  if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.kestrova-ready" ]; then
    echo "wine: updating the settings of $WINEPREFIX" >&2
  else
    echo "wine: preparing the prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    local log="$KW_STATE/prefix.log"
    {
      timeout 300 wineboot --init && timeout 120 wineserver -w
    } </dev/null >"$log" 2>&1 9>&- || {
      echo "wine: preparing the prefix failed:" >&2
      cat "$log" >&2
      return 1
    }
  fi
  kw_apply_settings || return 1
  printf '%s\n' "$KW_PREFIX_SETTINGS" >"$WINEPREFIX/.kestrova-ready"
}

# kw_copy_prefix SEED: makes the prefix as a copy of the ready prefix SEED,
# in a second rather than wineboot's quarter of a minute: Windows' own files
# (drive_c/windows, drive_c/Program Files) are hard links to the seed's, which
# Wine only reads; the registry, the users' folders and the rest are copies.
# The seed's server file is not taken. The seed may be in use meanwhile (the
# checkout's tests write and remove files in its users' folders): a file that
# goes away during the copy is not copied, any other failure fails it. The
# ready mark comes last, so a copy that failed half-way is never taken for a
# prefix. Lock held. Returns 1 (nothing left) when the seed is not ready or
# the copy fails.
kw_copy_prefix() {
  local seed="$1" item
  [ -f "$seed/system.reg" ] &&
    [ "$(cat "$seed/.kestrova-ready" 2>/dev/null)" = "$KW_PREFIX_SETTINGS" ] || return 1
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX/drive_c" || return 1
  if ! kw_copy_items "$seed" "$WINEPREFIX"; then
    rm -rf "$WINEPREFIX"
    return 1
  fi
  cp "$seed/.kestrova-ready" "$WINEPREFIX/.kestrova-ready" &&
    [ "$(cat "$WINEPREFIX/.kestrova-ready" 2>/dev/null)" = "$KW_PREFIX_SETTINGS" ] || {
    rm -rf "$WINEPREFIX"
    return 1
  }
}

# kw_copy_items SEED PREFIX: the copy of kw_copy_prefix, without the ready
# mark.
kw_copy_items() {
  local seed="$1" prefix="$2" item
  for item in "$seed"/drive_c/* "$seed"/drive_c/.[!.]*; do
    [ -e "$item" ] || [ -L "$item" ] || continue
    case "${item##*/}" in
      windows | "Program Files") kw_copy_live -al "$item" "$prefix/drive_c/" || return 1 ;;
      *) kw_copy_live -a "$item" "$prefix/drive_c/" || return 1 ;;
    esac
  done
  for item in "$seed"/* "$seed"/.[!.]*; do
    [ -e "$item" ] || [ -L "$item" ] || continue
    case "${item##*/}" in
      wineserver | drive_c | .kestrova-ready) ;;
      *) kw_copy_live -a "$item" "$prefix/" || return 1 ;;
    esac
  done
}

# kw_copy_live CP-OPTIONS SOURCE TARGET: cp, which goes on past a file that
# vanished under it; only such files may be missing from the copy.
kw_copy_live() {
  local said
  said="$(cp "$@" 2>&1 >/dev/null)" && return 0
  [ -z "$(printf '%s\n' "$said" | grep -v 'No such file or directory')" ]
}

# Opens the session lock on descriptor 9: kw_lock -s (shared) or -x. Every
# program that may outlive the caller (Xvfb, wineserver, Wine's services) is
# started with 9 closed, or it would hold the lock for as long as it runs.
kw_lock() {
  exec 9>>"$KW_STATE/lock"
  flock "$1" -w 900 9 || {
    echo "wine: timed out waiting for $KW_STATE/lock" >&2
    return 1
  }
}

kw_unlock() {
  exec 9>&-
}

# Whether PID is the prefix's wineserver: a wineserver process whose working
# folder is the server folder named in the prefix (under TMPDIR).
kw_is_server() {
  local name
  name="$(cat "$WINEPREFIX/wineserver" 2>/dev/null)" || return 1
  [ -n "$name" ] || return 1
  case "$(cat "/proc/$1/comm" 2>/dev/null)" in
    wineserver*) ;;
    *) return 1 ;;
  esac
  case "$(readlink "/proc/$1/cwd" 2>/dev/null)/" in
    "$TMPDIR/$name/"*) return 0 ;;
  esac
  return 1
}

# The pid of the prefix's running wineserver.
kw_server_pid() {
  local pid
  for pid in $(pgrep '^wineserver'); do
    kw_is_server "$pid" && { printf '%s\n' "$pid"; return 0; }
  done
  return 1
}

# The persistent server this session started ("$KW_STATE/server": its pid
# and start time), when it still runs.
kw_own_server_alive() {
  local pid want
  read -r pid want 2>/dev/null <"$KW_STATE/server" || return 1
  [ "$(kw_start_time "$pid" 2>/dev/null)" = "$want" ] || return 1
  kw_is_server "$pid"
}

# Starts the session's persistent wineserver. Lock held, HOLDER registered.
# A server that already runs is taken only when it is the persistent one this
# session started. Any other (one a plain program started, which ends a few
# seconds after its last client: programs that connect to it as it goes end
# at once with status 0 or hang) is given 30 seconds to end by itself, then
# ended, and a persistent one is started.
kw_start_persistent_server() {
  local rc=0 pid
  kw_own_server_alive && return 0
  rm -f "$KW_STATE/server"
  # The server's own messages (it keeps the descriptors) go to server.log.
  wineserver -p </dev/null >>"$KW_STATE/server.log" 2>&1 9>&- || rc=$?
  if [ $rc = 2 ]; then
    echo "wine: a wineserver not started for this session runs on $WINEPREFIX; waiting for it to end" >&2
    timeout 30 wineserver -w </dev/null >/dev/null 2>&1 9>&- || kw_end_server
    rc=0
    wineserver -p </dev/null >>"$KW_STATE/server.log" 2>&1 9>&- || rc=$?
  fi
  if [ $rc = 0 ] && pid="$(kw_server_pid)"; then
    printf '%s %s\n' "$pid" "$(kw_start_time "$pid")" >"$KW_STATE/server"
    return 0
  fi
  echo "wine: a persistent wineserver did not start (status $rc)" >&2
  return 1
}

# Ends the prefix's wineserver, and with it every Wine process of the
# prefix, and waits for it to be gone.
kw_end_server() {
  timeout 60 wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
  timeout 60 wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
  kw_end_orphans
}

# Ends the Wine processes of the prefix that are left once its server is
# gone: a server that crashed leaves its programs and services waiting for
# it for good. Only Wine's own processes (run by Wine's loader) whose
# environment names exactly this prefix: the prefix is this checkout's.
kw_end_orphans() {
  local file pid
  for file in $(env -u WINEPREFIX grep -lsxzF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
      */wine | */wine-preloader | */wine64 | */wine64-preloader) kill -KILL "$pid" 2>/dev/null ;;
    esac
  done
}

# kw_session_start [HOLDER]: prepares the prefix and the display, starts a
# persistent wineserver and registers HOLDER (default: the caller's parent).
kw_session_start() {
  local holder="${1:-$PPID}" rc=0
  kw_wine_env || return 1
  kw_lock -x || return 1
  kw_use_display || kw_start_xvfb || rc=1
  [ $rc = 0 ] && { kw_make_prefix || rc=1; }
  if [ $rc = 0 ]; then
    kw_prune_holders
    kw_add_holder "$holder"
    kw_start_persistent_server || rc=1
  fi
  if [ $rc = 0 ]; then
    # Starts Wine's services and desktop now, detached from any test's output.
    timeout 120 wine reg query 'HKCU\Software\Wine\WineDbg' \
      </dev/null >"$KW_STATE/services.log" 2>&1 9>&- || {
      echo "wine: Wine did not start in $WINEPREFIX:" >&2
      cat "$KW_STATE/services.log" >&2
      rc=1
    }
  fi
  kw_unlock
  return $rc
}

# Used by wine-run before each program: the fast path takes the lock shared and
# only checks; anything missing is made under the exclusive lock. Registers the
# calling process (which then execs wine under the same pid) as a holder.
kw_session_enter() {
  kw_wine_env || return 1
  kw_lock -s || return 1
  if kw_prefix_ready && kw_use_display && kw_server_as_started; then
    kw_add_holder "$$"
    kw_unlock
    return 0
  fi
  kw_unlock
  kw_lock -x || return 1
  local rc=0
  kw_use_display || kw_start_xvfb || rc=1
  [ $rc = 0 ] && { kw_make_prefix || rc=1; }
  if [ $rc = 0 ]; then
    kw_prune_holders
    # The session's server is gone while the session is held (it crashed:
    # see server.log): a new persistent one serves the programs still to come.
    if ! kw_server_as_started && [ "$(kw_live_holders)" -gt 0 ]; then
      echo "wine: the session's wineserver ended while the session is held; starting another" |
        tee -a "$KW_STATE/server.log" >&2
      kw_start_persistent_server || rc=1
    fi
    kw_add_holder "$$"
  fi
  kw_unlock
  return $rc
}

# Whether the session's server is as it was started: no session server was
# started (no record), or the one started still runs.
kw_server_as_started() {
  [ ! -e "$KW_STATE/server" ] || kw_own_server_alive
}

# kw_session_stop [HOLDER]: drops HOLDER; when no live holder is left, ends
# the prefix's wineserver (and with it every Wine process of the prefix) and
# the Xvfb of the session.
kw_session_stop() {
  local holder="${1:-$PPID}"
  kw_wine_env || return 1
  kw_lock -x || return 1
  rm -f "$KW_STATE/holders/$holder"
  if [ "$(kw_live_holders)" = 0 ]; then
    kw_prefix_ready && kw_end_server
    rm -f "$KW_STATE/server"
    if kw_xvfb_alive; then
      local pid i
      pid="$(cat "$KW_STATE/xvfb.pid")"
      kill "$pid" 2>/dev/null || true
      for i in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    rm -f "$KW_STATE/display" "$KW_STATE/xvfb.pid"
  fi
  kw_unlock
}

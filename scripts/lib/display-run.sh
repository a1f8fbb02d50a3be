#!/usr/bin/env bash
# display-run.sh PROGRAM [ARGUMENTS...]
#
# Runs a native test program that opens windows on a display of its own: a
# private Xvfb on a free display (Xvfb picks it: -displayfd), started for the
# program and ended with it, so that such programs run side by side and take
# no focus from each other or from the desktop of the person at the machine.
# Without Xvfb the display there is (DISPLAY or WAYLAND_DISPLAY) is used.
# With neither the program does not run: the reason goes to standard output
# and the status is 77, which ctest counts as skipped (SKIP_RETURN_CODE).
# Otherwise the status is the program's.
set -u
if [ $# -lt 1 ]; then
  echo "usage: display-run.sh PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$@"
  fi
  echo "skipped: no display (DISPLAY is unset and Xvfb is not installed: package xvfb)"
  exit 77
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-display.XXXXXX")" || exit 1
xvfb=
program=
# Whether a process is still on the display: one with it in its environment
# (under Wine the desktop's explorer, which ends by itself a
# moment after the last program of its desktop).
on_display() {
  env -u DISPLAY grep -qsxzF "DISPLAY=$DISPLAY" /proc/[0-9]*/environ
}

stop() {
  [ -n "$program" ] && kill -TERM "$program" 2>/dev/null && wait "$program" 2>/dev/null
  # The display stays until what the program left on it has ended: Wine's
  # server does not stand a desktop whose display goes away under it.
  if [ -n "$xvfb" ] && [ -n "${DISPLAY:-}" ]; then
    local i
    for i in $(seq 1 100); do
      on_display || break
      sleep 0.2
    done
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT HUP

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  </dev/null >"$dir/xvfb.log" 2>&1 3>"$dir/display" &
xvfb=$!
for _ in $(seq 1 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "display-run: Xvfb gave no display:" >&2
  cat "$dir/xvfb.log" >&2
  stop
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
unset WAYLAND_DISPLAY
# In the background (so that a time-out's TERM reaches it through the trap)
# with SIGINT and SIGQUIT as they were, not ignored as the shell would leave
# them for a background job: the programs test their signal handling.
( trap - INT QUIT; exec "$@" ) &
program=$!
wait "$program"
rc=$?
program=
stop
exit $rc

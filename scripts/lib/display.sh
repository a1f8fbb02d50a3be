# A display for the native tests that open SDL windows. Sourced.
#
# kd_display_start: when neither DISPLAY nor WAYLAND_DISPLAY is set, starts
#   a private Xvfb on a free display (Xvfb picks it: -displayfd) and exports
#   DISPLAY; otherwise uses the display there is. Returns 1 when Xvfb is
#   missing or does not start.
# kd_display_stop: ends the Xvfb that kd_display_start started, if any.
#
# The native tests get a display of their own, apart from Wine's, so that
# the SDL windows and Wine's take no focus from each other.

KD_XVFB_PID=
KD_XVFB_DIR=

kd_display_start() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  if ! command -v Xvfb >/dev/null; then
    echo "display: DISPLAY is unset and Xvfb is not installed (package xvfb)" >&2
    return 1
  fi
  KD_XVFB_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-xvfb.XXXXXX")" || return 1
  local fdfile="$KD_XVFB_DIR/display" i
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$KD_XVFB_DIR/xvfb.log" 2>&1 3>"$fdfile" &
  KD_XVFB_PID=$!
  for i in $(seq 1 300); do
    [ -s "$fdfile" ] && break
    if ! kill -0 "$KD_XVFB_PID" 2>/dev/null; then
      echo "display: Xvfb did not start:" >&2
      cat "$KD_XVFB_DIR/xvfb.log" >&2
      KD_XVFB_PID=
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "display: Xvfb gave no display" >&2
    kd_display_stop
    return 1
  fi
  DISPLAY=":$(head -n 1 "$fdfile")"
  export DISPLAY
}

kd_display_stop() {
  if [ -n "$KD_XVFB_PID" ]; then
    kill "$KD_XVFB_PID" 2>/dev/null
    wait "$KD_XVFB_PID" 2>/dev/null
    KD_XVFB_PID=
  fi
  [ -n "$KD_XVFB_DIR" ] && rm -rf "$KD_XVFB_DIR"
  KD_XVFB_DIR=
}

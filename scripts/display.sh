# Sourced: a virtual X display with a window manager, so Wine windows get keyboard focus.
# display_start uses an existing DISPLAY when one works, else starts Xvfb + openbox; display_stop undoes it.
# display_start WIDTHxHEIGHT always starts a display of its own, with a screen of that size.
_display_pids=()

display_start() {
  local size=${1:-}
  if [ -z "$size" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  size=${size:-1280x1024}
  local n
  for n in $(seq 90 130); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    _display_pids+=($!)
    export DISPLAY=:$n
    local i
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    if xdpyinfo >/dev/null 2>&1; then
      openbox >/dev/null 2>&1 &
      _display_pids+=($!)
      sleep 0.5
      return 0
    fi
    kill "${_display_pids[@]}" 2>/dev/null || true
    _display_pids=()
  done
  echo "display: could not start Xvfb" >&2
  return 1
}

display_stop() {
  [ ${#_display_pids[@]} -eq 0 ] && return 0
  kill "${_display_pids[@]}" 2>/dev/null || true
  wait "${_display_pids[@]}" 2>/dev/null || true
  _display_pids=()
}

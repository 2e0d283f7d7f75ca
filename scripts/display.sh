# Sourced: a virtual X display with a window manager, so Wine windows get keyboard focus.
# display_start uses an existing DISPLAY when one works, else starts Xvfb + openbox; display_stop undoes it.
# display_start WIDTHxHEIGHT always starts a display of its own, with a screen of that size.
# Displays started side by side (the end-to-end tests start one each) never share a number: a display is ours
# only when the X lock file names our Xvfb.
_display_pids=()

display_start() {
  local size=${1:-}
  if [ -z "$size" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  size=${size:-1280x1024}
  local n
  for n in $(seq 90 160); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    # -noreset: a server that resets when its last client leaves (xdpyinfo below) drops the window manager
    # that connects meanwhile.
    Xvfb :$n -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    local xvfb=$! i ours=0
    for i in $(seq 100); do
      kill -0 $xvfb 2>/dev/null || break  # another server took the number first
      if [ "$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)" = "$xvfb" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
        ours=1
        break
      fi
      sleep 0.05
    done
    if [ $ours -eq 1 ]; then
      export DISPLAY=:$n
      _display_pids+=($xvfb)
      openbox >/dev/null 2>&1 &
      _display_pids+=($!)
      # Windows mapped before the window manager runs are not managed: wait until it has taken the screen.
      for i in $(seq 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
      done
      echo "display: no window manager on :$n" >&2
      display_stop
      return 1
    fi
    kill $xvfb 2>/dev/null || true
    wait $xvfb 2>/dev/null || true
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

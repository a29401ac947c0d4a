# Sourced: starts a private Xvfb on a free display number and exports DISPLAY.
# The server is stopped when the sourcing shell exits.
tarvel_start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >/tmp/tarvel-xvfb-$n.log 2>&1 &
    TARVEL_XVFB_PID=$!
    for _ in $(seq 1 50); do
      [ -e /tmp/.X11-unix/X$n ] && break
      sleep 0.1
    done
    if xdpyinfo -display :$n >/dev/null 2>&1; then
      export DISPLAY=:$n
      trap 'kill $TARVEL_XVFB_PID 2>/dev/null' EXIT
      return 0
    fi
    kill $TARVEL_XVFB_PID 2>/dev/null
  done
  echo "could not start Xvfb" >&2
  return 1
}

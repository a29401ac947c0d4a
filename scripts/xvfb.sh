# Sourced (also by scripts under `set -e`): starts a private Xvfb on a free
# display number and exports DISPLAY.
# The server is stopped when the sourcing shell exits. When no server can be
# started it says why (Xvfb missing, or what the last one wrote) and
# returns 1.
tarvel_start_xvfb() {
  local n log=""
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed (Debian package xvfb; scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  if ! command -v xdpyinfo >/dev/null 2>&1; then
    echo "xdpyinfo is not installed (Debian package x11-utils): cannot check Xvfb" >&2
    return 1
  fi
  for n in $(seq 91 140); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    log=/tmp/tarvel-xvfb-$n.log
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log" 2>&1 &
    TARVEL_XVFB_PID=$!
    for _ in $(seq 1 50); do
      [ -e /tmp/.X11-unix/X$n ] && break
      kill -0 $TARVEL_XVFB_PID 2>/dev/null || break
      sleep 0.1
    done
    # The server that answers must be ours: a display of another file
    # system root (a container, a chroot) can answer on the same number.
    if kill -0 $TARVEL_XVFB_PID 2>/dev/null && xdpyinfo -display :$n >/dev/null 2>&1 &&
       kill -0 $TARVEL_XVFB_PID 2>/dev/null; then
      export DISPLAY=:$n
      trap 'kill $TARVEL_XVFB_PID 2>/dev/null' EXIT
      return 0
    fi
    kill $TARVEL_XVFB_PID 2>/dev/null || true
    wait $TARVEL_XVFB_PID 2>/dev/null || true
  done
  echo "could not start Xvfb on any of the displays :91 to :140" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "the last attempt (:$n) wrote:" >&2
    tail -n 20 "$log" >&2
  fi
  return 1
}

# Sourced (also by scripts under `set -e`): starts private Xvfb servers on
# free display numbers.
#   tarvel_start_xvfb        one server; exports DISPLAY
#   tarvel_start_xvfbs N     N servers; exports TARVEL_DISPLAYS (their
#                            numbers, blank-separated) and DISPLAY (the first)
# The servers are stopped when the sourcing shell exits. When none can be
# started it says why (Xvfb missing, or what the last one wrote) and
# returns 1.
TARVEL_XVFB_PIDS=""

# Starts one server on the first free number above FROM; sets
# tarvel_xvfb_number. Returns 1 when none would start.
tarvel_xvfb_one() {
  local n pid log=""
  for n in $(seq "$1" 140); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    log=/tmp/tarvel-xvfb-$n.log
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
      [ -e /tmp/.X11-unix/X$n ] && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    # The server that answers must be ours: a display of another file
    # system root (a container, a chroot) can answer on the same number.
    if kill -0 $pid 2>/dev/null && xdpyinfo -display :$n >/dev/null 2>&1 &&
       kill -0 $pid 2>/dev/null; then
      TARVEL_XVFB_PIDS="$TARVEL_XVFB_PIDS $pid"
      trap 'kill $TARVEL_XVFB_PIDS 2>/dev/null' EXIT
      tarvel_xvfb_number=$n
      return 0
    fi
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
  done
  echo "could not start Xvfb on any of the displays :$1 to :140" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "the last attempt (:$n) wrote:" >&2
    tail -n 20 "$log" >&2
  fi
  return 1
}

tarvel_start_xvfbs() {
  local count=$1 from=91 i
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed (Debian package xvfb; scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  if ! command -v xdpyinfo >/dev/null 2>&1; then
    echo "xdpyinfo is not installed (Debian package x11-utils): cannot check Xvfb" >&2
    return 1
  fi
  TARVEL_DISPLAYS=""
  for i in $(seq 1 "$count"); do
    tarvel_xvfb_one $from || return 1
    TARVEL_DISPLAYS="$TARVEL_DISPLAYS${TARVEL_DISPLAYS:+ }$tarvel_xvfb_number"
    from=$((tarvel_xvfb_number + 1))
  done
  export TARVEL_DISPLAYS
  export DISPLAY=:${TARVEL_DISPLAYS%% *}
}

tarvel_start_xvfb() {
  tarvel_start_xvfbs 1
}

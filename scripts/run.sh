#!/usr/bin/env bash
# Installs what is missing, builds the IDE and starts it with the sample
# project: on $DISPLAY when there is one, otherwise on a private Xvfb, where
# it saves a screenshot and prints its path. Whatever fails is said plainly.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fail() { echo "run.sh: $*" >&2; exit 1; }
bash scripts/install-deps.sh || fail "installing the packages of scripts/packages.txt failed"
build=${TARVEL_BUILD:-$top/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TESTS=OFF -DTARVEL_BENCH=OFF >/dev/null ||
  fail "configuring the build in $build failed"
cmake --build "$build" -j "$(nproc)" || fail "building in $build failed"
export TARVEL="$build/root"
project="$top/samples/hello/hello.mak"
[ -x "$TARVEL/tarvel" ] || fail "the build made no $TARVEL/tarvel"

# Our varn server and editor server, each started only when nothing answers
# on its port, and stopped again when the IDE ends.
started=()
cleanup() { for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_servers() {
  if ! "$TARVEL/tarvel_varn" -probe -port 9090; then
    "$TARVEL/tarvel_varn" -port 9090 >"$build/varn-server.log" 2>&1 &
    started+=($!)
  fi
  if ! (exec 3<>/dev/tcp/127.0.0.1/9095) 2>/dev/null; then
    "$TARVEL/tarvel_editor" -port 9095 >"$build/editor-server.log" 2>&1 &
    started+=($!)
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
    start_servers
    status=0
    "$TARVEL/tarvel" "$project" || status=$?
    exit $status
  fi
  echo "run.sh: the display $DISPLAY cannot be opened; using a private Xvfb" >&2
fi
source scripts/xvfb.sh
tarvel_start_xvfb || fail "no private Xvfb could be started (see above)"
# The Xvfb's own clean-up goes with ours, the servers first.
trap 'cleanup; kill ${TARVEL_XVFB_PID:-} 2>/dev/null || true' EXIT
start_servers
log="$build/tarvel-run.log"
"$TARVEL/tarvel" "$project" >"$log" 2>&1 &
pid=$!
# Wait for its main window (its title names the project file).
shown=""
for _ in $(seq 1 100); do
  if ! kill -0 $pid 2>/dev/null; then
    status=0
    wait $pid || status=$?
    echo "run.sh: tarvel ended before showing its window (exit status $status); it wrote:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  shown=$(xdotool search --name 'hello\.mak' 2>/dev/null | head -n 1 || true)
  [ -n "$shown" ] && break
  sleep 0.2
done
if [ -z "$shown" ]; then
  kill $pid 2>/dev/null || true
  echo "run.sh: tarvel showed no window within 20 s; it wrote:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
sleep 1
shot="$build/tarvel-screenshot.png"
import -display "$DISPLAY" -window root "$shot" || { kill $pid 2>/dev/null; fail "import (imagemagick) could not take the screenshot"; }
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
echo "tarvel ran on a private Xvfb ($DISPLAY)."
echo "Screenshot: $shot"
echo "Its output: $log"

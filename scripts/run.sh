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
if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
    exec "$TARVEL/tarvel" "$project"
  fi
  echo "run.sh: the display $DISPLAY cannot be opened; using a private Xvfb" >&2
fi
source scripts/xvfb.sh
tarvel_start_xvfb || fail "no private Xvfb could be started (see above)"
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

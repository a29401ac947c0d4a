#!/usr/bin/env bash
# Installs what is missing, builds the IDE and starts it with the sample
# project: on $DISPLAY when there is one, otherwise on a private Xvfb, where
# it saves a screenshot and prints its path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=${TARVEL_BUILD:-$top/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TESTS=OFF -DTARVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
export TARVEL="$build/root"
project="$top/samples/hello/hello.mak"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$TARVEL/tarvel" "$project"
fi
source scripts/xvfb.sh
tarvel_start_xvfb
"$TARVEL/tarvel" "$project" &
pid=$!
sleep 4
shot="$build/tarvel-screenshot.png"
import -display "$DISPLAY" -window root "$shot"
kill $pid 2>/dev/null || true
echo "No display was set: tarvel ran on a private Xvfb ($DISPLAY)."
echo "Screenshot: $shot"

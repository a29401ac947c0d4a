#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite on a private Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=${TARVEL_TEST_BUILD:-$top/build-test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
source scripts/xvfb.sh
tarvel_start_xvfb || { echo "test.sh: no private Xvfb could be started (see above)" >&2; exit 1; }
echo "Tests run on DISPLAY=$DISPLAY"
cd "$build"
# Tests without X run in parallel; those that drive windows take turns on the
# display. Every test has a time limit: one that hangs fails by name.
status=0
ctest --output-on-failure -j "$jobs" -LE x11 || status=1
ctest --output-on-failure -L x11 || status=1
echo "Screenshots: $build/screenshots"
exit $status

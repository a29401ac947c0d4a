#!/usr/bin/env bash
# Installs what is missing, builds the IDE and starts it with a copy of the
# sample project: on $DISPLAY when there is one, otherwise on a private Xvfb,
# where it saves a screenshot and prints its path. Whatever fails is said
# plainly. The files under samples/ are never opened themselves, so the
# checkout stays clean: on a display the copy is ~/tarvel-samples/hello
# (made once, kept afterwards as the user's own), on Xvfb a temporary folder.
# TARVEL_VARN_PORT and TARVEL_EDITOR_PORT choose the servers' ports (9090 and
# 9095 by default), so a second copy can run beside the first.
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
[ -x "$TARVEL/tarvel" ] || fail "the build made no $TARVEL/tarvel"
varn_port=${TARVEL_VARN_PORT:-9090}
editor_port=${TARVEL_EDITOR_PORT:-9095}
ports=(-varn_server "$varn_port" -editor_server "$editor_port")

# copy_sample DIR: puts a copy of the sample project in DIR (unless DIR
# already holds one) and sets $project to its project file.
copy_sample() {
  if [ ! -e "$1/hello.mak" ]; then
    mkdir -p "$1" || fail "cannot make $1 for the sample project"
    cp -p "$top"/samples/hello/* "$1"/ || fail "cannot copy the sample project into $1"
  fi
  project="$1/hello.mak"
}

# Our varn server and editor server, each started only when nothing answers
# on its port, and stopped again when the IDE ends.
started=()
cleanup() { for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_servers() {
  if ! "$TARVEL/tarvel_varn" -probe -port "$varn_port"; then
    "$TARVEL/tarvel_varn" -port "$varn_port" >"$build/varn-server.log" 2>&1 &
    started+=($!)
  fi
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$editor_port") 2>/dev/null; then
    "$TARVEL/tarvel_editor" -port "$editor_port" >"$build/editor-server.log" 2>&1 &
    started+=($!)
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
    copy_sample "$HOME/tarvel-samples/hello"
    echo "run.sh: opening the sample project $project"
    start_servers
    status=0
    "$TARVEL/tarvel" "${ports[@]}" "$project" || status=$?
    exit $status
  fi
  echo "run.sh: the display $DISPLAY cannot be opened; using a private Xvfb" >&2
fi
source scripts/xvfb.sh
tarvel_start_xvfb || fail "no private Xvfb could be started (see above)"
sample=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-sample.XXXXXX") || fail "cannot make a temporary folder"
# The Xvfb's own clean-up goes with ours, the servers first.
trap 'cleanup; kill ${TARVEL_XVFB_PID:-} 2>/dev/null || true; rm -rf "$sample"' EXIT
copy_sample "$sample"
start_servers
log="$build/tarvel-run.log"
"$TARVEL/tarvel" "${ports[@]}" "$project" >"$log" 2>&1 &
pid=$!
# Wait for the project's window (its title names the project).
shown=""
for _ in $(seq 1 100); do
  if ! kill -0 $pid 2>/dev/null; then
    status=0
    wait $pid || status=$?
    echo "run.sh: tarvel ended before showing its window (exit status $status); it wrote:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  shown=$(xdotool search --name 'Tarvel \[hello\]' 2>/dev/null | head -n 1 || true)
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
# Ended as at a log-out; a question it may still ask (a project saved at
# the end says where its original makefile is kept) has nobody to answer
# it here, so it is given a few seconds.
kill $pid 2>/dev/null || true
for _ in $(seq 1 25); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -9 $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
echo "tarvel ran on a private Xvfb ($DISPLAY)."
echo "Screenshot: $shot"
echo "Its output: $log"

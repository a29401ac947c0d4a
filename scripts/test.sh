#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite on a private Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# How long each step took, so that a slow machine shows where its time went.
began=$(date +%s)
step() { echo "test.sh: $1 in $(( $(date +%s) - began )) s"; began=$(date +%s); }
bash scripts/install-deps.sh
step "packages checked"
# The run takes a processor group of its own where the system lets it (as
# root, with the "cpu" controller of cgroup v1, or of v2 when its root
# hands it down). With session groups on (kernel.sched_autogroup_enabled),
# every command the log runs on its terminal starts a session and so a
# group of its own; on a machine whose every core was busy, about one such
# start in thirty waited 35 to 190 s for a core (Linux 6.18). Inside a
# group of our own a session makes no group, and the run's commands share
# the processor as plain processes do. Groups of earlier runs left empty
# are removed.
cpu_group=""
for base in /sys/fs/cgroup/cpu /sys/fs/cgroup; do
  [ -w "$base/cgroup.procs" ] || continue
  if [ "$base" = /sys/fs/cgroup ]; then
    grep -qw cpu "$base/cgroup.subtree_control" 2>/dev/null || continue
  fi
  mkdir -p "$base/tarvel-test" 2>/dev/null || continue
  rmdir "$base"/tarvel-test/run-* 2>/dev/null || true
  group="$base/tarvel-test/run-$$"
  if mkdir "$group" 2>/dev/null && echo $$ >"$group/cgroup.procs" 2>/dev/null; then
    cpu_group=$group
    # A group's weight is shared by all its cores: the run weighs as much
    # as one ordinary process on each core it may use, as outside a group.
    cores=$(nproc)
    if [ -e "$group/cpu.shares" ]; then
      echo $((1024 * cores)) >"$group/cpu.shares" 2>/dev/null || true
    else
      w=$((100 * cores))
      echo $((w > 10000 ? 10000 : w)) >"$group/cpu.weight" 2>/dev/null || true
    fi
    echo "test.sh: the run has the processor group $cpu_group"
    break
  fi
  rmdir "$group" 2>/dev/null || true
done
[ -n "$cpu_group" ] || echo "test.sh: no processor group of its own could be made; commands the tests start share the machine's"
build=${TARVEL_TEST_BUILD:-$top/build-test}
jobs=$(nproc)
# The checked build is compiled with clang (scripts/packages.txt installs
# it): it compiles the tests' GoogleTest expansions in about half the time
# GCC takes, and the build was most of a run's processor time.
# TARVEL_TEST_CXX=g++ (with TARVEL_TEST_CC=gcc) builds with GCC instead.
cxx=${TARVEL_TEST_CXX:-clang++}
cc=${TARVEL_TEST_CC:-clang}
command -v "$cxx" >/dev/null && command -v "$cc" >/dev/null ||
  { echo "test.sh: the compiler $cxx or $cc is missing" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$jobs"
# The README's other builds are configured too, as scripts/run.sh (no tests)
# and scripts/fuzz.sh (libFuzzer targets) configure them: a setting that
# only holds with tests must not break them unseen.
for flags in "-DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVEL_FUZZ=ON"; do
  other=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-configure.XXXXXX")
  # shellcheck disable=SC2086
  if ! cmake -S . -B "$other" -G Ninja $flags -DTARVEL_TESTS=OFF -DTARVEL_BENCH=OFF >"$other.log" 2>&1; then
    cat "$other.log" >&2
    echo "test.sh: configuring a build with $flags -DTARVEL_TESTS=OFF failed (above)" >&2
    rm -rf "$other" "$other.log"
    exit 1
  fi
  rm -rf "$other" "$other.log"
done
step "built"
# The build users run (scripts/run.sh's: GCC, RelWithDebInfo, no sanitizer)
# runs the window tests too, with glibc's heap checks on: a block that
# realloc shrinks in place, or a widget freed twice, passes unseen under
# AddressSanitizer, which moves every block and keeps freed ones aside.
# It builds beside the tests without X, at a lower priority.
plain=${TARVEL_TEST_PLAIN_BUILD:-$top/build-plain}
cmake -S . -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WINDOW_TESTS_ONLY=ON \
  -DTARVEL_BENCH=OFF >/dev/null
nice -n 10 cmake --build "$plain" -j "$jobs" >"$plain.log" 2>&1 &
plain_pid=$!
# Tests that drive windows run side by side, each on a display of its own
# (as many displays as cores, at most four). On two cores other work kept
# busy, two displays a core starved tests that wait 20 to 60 s for a make
# to end; with one a core, the cores stand half idle on a quiet machine.
displays=${TARVEL_TEST_DISPLAYS:-$jobs}
[ "$displays" -ge 1 ] || displays=1
[ "$displays" -le 4 ] || displays=4
source scripts/xvfb.sh
tarvel_start_xvfbs $((2 * displays)) || { echo "test.sh: no private Xvfb could be started (see above)" >&2; exit 1; }
# The first half for the checked build, the second for the plain build.
all_displays=($TARVEL_DISPLAYS)
TARVEL_DISPLAYS="${all_displays[*]:0:$displays}"
TARVEL_PLAIN_DISPLAYS="${all_displays[*]:$displays}"
echo "Tests run on the displays :${TARVEL_DISPLAYS// / :} (checked build) and :${TARVEL_PLAIN_DISPLAYS// / :} (plain build)"
# CTest hands each window test one display of this list; the test guard
# points the test's DISPLAY at it.
# display_spec FILE N...: writes the resource file of the displays N.
display_spec() {
  local file=$1 sep="" n
  shift
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
    for n in "$@"; do printf '%s{"id": "%s", "slots": 1}' "$sep" "$n"; sep=", "; done
    printf ']}]}\n'
  } >"$file"
}
spec=$build/x11-displays.json
display_spec "$spec" $TARVEL_DISPLAYS
# What lies in the filesystem's root, the home folder, the program's state
# folder in it (~/.tarvel, all through, where it exists already) and the
# checkout before the tests: a test writes only in its own temporary folders
# (each test has a home folder of its own) and the build trees, so nothing
# new may stand beside these afterwards.
outside() {
  {
    ls -A /
    ls -A "$HOME" | sed "s|^|~/|"
    [ ! -d "$HOME/.tarvel" ] || find "$HOME/.tarvel" -mindepth 1 -printf '~/.tarvel/%P\n'
    ls -A "$top" | sed "s|^|./|"
  } 2>/dev/null | sort
}
outside_before=$(outside)
# Every program the tests start carries this mark in its environment.
export TARVEL_TEST_RUN="$$.$(date +%s%N)"
cd "$build"
# Tests without X run in parallel; those that drive windows take turns on the
# display. Every test has a time limit: one that hangs fails by name.
status=0
ctest --output-on-failure -j "$jobs" -LE x11 || status=1
step "tests without X ran"
# The window tests of both builds, each build on displays of its own: the
# checked build's start at once, beside the rest of the plain build, and
# the plain build's as soon as it is built, with glibc's heap checks
# (MALLOC_CHECK_ aborts on a damaged heap, MALLOC_PERTURB_ fills freed and
# new blocks). The window tests mostly wait for the display and for the
# programs they drive, so the plain build's compilers use what they leave.
plain_spec=$plain/x11-displays.json
display_spec "$plain_spec" $TARVEL_PLAIN_DISPLAYS
ctest --output-on-failure -L x11 -j "$displays" --resource-spec-file "$spec" >"$build/window-tests.log" 2>&1 &
checked_pid=$!
plain_built=1
if wait $plain_pid; then
  step "plain build built (the checked build's window tests running)"
  (cd "$plain" && MALLOC_CHECK_=3 MALLOC_PERTURB_=165 ctest --output-on-failure -L x11 -j "$displays" \
    --resource-spec-file "$plain_spec") >"$plain/window-tests.log" 2>&1 &
  plain_tests_pid=$!
else
  plain_built=0
fi
wait $checked_pid || status=1
if [ "$plain_built" -eq 1 ]; then
  wait $plain_tests_pid || plain_status=1
  echo "== window tests of the plain build ($plain, MALLOC_CHECK_=3)"
  cat "$plain/window-tests.log"
fi
echo "== window tests of the checked build ($build)"
cat "$build/window-tests.log"
if [ "$plain_built" -eq 0 ]; then
  tail -n 40 "$plain.log" >&2
  echo "test.sh: the plain build in $plain failed (above; all of it in $plain.log)" >&2
  exit 1
fi
[ "${plain_status:-0}" -eq 0 ] || status=1
step "window tests of both builds ran"
new_outside=$(comm -13 <(echo "$outside_before") <(outside))
if [ -n "$new_outside" ]; then
  echo "test.sh: the tests left these outside their temporary folders and the build trees:" >&2
  echo "$new_outside" >&2
  status=1
fi
# Nothing the tests started may outlive them, nor a window stay on the
# display: each is named with the test that started it, then ended.
left=$(env -u TARVEL_TEST_RUN bash -c '
  for p in /proc/[0-9]*; do
    e=$({ tr "\0" "\n" <"$p/environ"; } 2>/dev/null) || continue
    grep -qx "TARVEL_TEST_RUN=$1" <<<"$e" || continue
    test=$(sed -n "s/^TARVEL_TEST_NAME=//p" <<<"$e")
    echo "${p#/proc/} $({ tr "\0" " " <"$p/cmdline"; } 2>/dev/null | cut -c1-160)(started by ${test:-an unknown test})"
  done' - "$TARVEL_TEST_RUN" || true)
if [ -n "$left" ]; then
  echo "test.sh: programs the tests started are still running (now killed):" >&2
  echo "$left" >&2
  kill -KILL $(cut -d" " -f1 <<<"$left") 2>/dev/null || true
  status=1
fi
# The X server may take a moment to drop the windows of a program just ended.
# Motif keeps one window of its own on a display for good (its drag
# window, named on the root window); that one stays.
for n in $TARVEL_DISPLAYS $TARVEL_PLAIN_DISPLAYS; do
  drag=$(xprop -display :$n -root _MOTIF_DRAG_WINDOW 2>/dev/null | grep -oE '0x[0-9a-f]+' || true)
  for _ in $(seq 1 50); do
    windows=$(xwininfo -display :$n -root -children 2>/dev/null | grep -E '^ +0x' | grep -vE "^ +${drag:-none} " || true)
    [ -z "$windows" ] && break
    sleep 0.2
  done
  if [ -n "$windows" ]; then
    echo "test.sh: windows are still on the test display :$n:" >&2
    echo "$windows" >&2
    status=1
  fi
done
echo "Screenshots: $build/screenshots"
if [ -n "$cpu_group" ]; then
  echo $$ >"$(dirname "$(dirname "$cpu_group")")/cgroup.procs" 2>/dev/null && rmdir "$cpu_group" 2>/dev/null || true
fi
exit $status

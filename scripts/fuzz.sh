#!/bin/bash
# Runs every fuzz target for MINUTES minutes (default 2), at most JOBS at
# once (default 2), in a clang build of its own (build-fuzz, libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer), and says what each
# found. An input that crashed, hung or leaked is minimised and kept in
# the target's found/ folder beside its seeds, where the ordinary test
# suite replays it (test program fuzz_NAME).
# Usage: scripts/fuzz.sh [MINUTES [TARGET...]]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-2}
shift || true
jobs=${JOBS:-2}
build=$here/build-fuzz
if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (Debian: clang libclang-rt-14-dev)" >&2
    exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVEL_FUZZ=ON \
    -DTARVEL_TESTS=OFF -DTARVEL_BENCH=OFF "${launcher[@]}" >/dev/null
# The targets and the folders of their inputs, from the harness sources.
declare -A inputs
for harness in $(cd "$here" && git ls-files '*/fuzz/*_fuzz.cc'); do
    name=$(basename "$harness" _fuzz.cc)
    inputs[$name]=$here/$(dirname "$harness")/$name
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(printf '%s\n' "${!inputs[@]}" | sort))
cmake --build "$build" -j "${BUILD_JOBS:-4}" --target $(printf '%s_fuzzer ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/testsupport/lsan.supp:print_suppressions=0
run_target() {
    local name=$1 dir=${inputs[$1]} work=$build/runs/$1
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    cp "$dir"/seeds/* "$work/corpus/" 2>/dev/null || true
    cp "$dir"/found/* "$work/corpus/" 2>/dev/null || true
    local dict=()
    [ -f "$dir.dict" ] && dict=(-dict="$dir.dict")
    (cd "$work" && "$build/fuzz/${name}_fuzzer" "${dict[@]}" -max_total_time=$((minutes * 60)) -timeout=20 \
        -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1) || true
    local found=0
    for a in "$work"/artifacts/*; do
        [ -e "$a" ] || continue
        found=$((found + 1))
        local kind=$(basename "$a" | cut -d- -f1) min=$a.min
        "$build/fuzz/${name}_fuzzer" -minimize_crash=1 -runs=2000 -timeout=20 -exact_artifact_path="$min" "$a" \
            >"$a.minlog" 2>&1 || true
        [ -s "$min" ] || min=$a
        cp "$min" "$dir/found/$kind-$(sha1sum "$min" | cut -c1-12)"
    done
    local runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1)
    if [ $found -eq 0 ]; then
        echo "$name: nothing found in ${runs:-?} runs"
    else
        echo "$name: $found input(s) crashed, hung or leaked (kept in ${dir#$here/}/found/); log: $work/log"
        grep -m3 -E '^(==[0-9]+==ERROR|SUMMARY)|ALARM|deadly signal' "$work/log" | sed 's/^/    /'
    fi
}
export -f run_target 2>/dev/null || true
running=0
for t in "${targets[@]}"; do
    [ -n "${inputs[$t]:-}" ] || { echo "fuzz.sh: no target $t" >&2; exit 1; }
    run_target "$t" &
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

#!/usr/bin/env bash
# The checks CI runs after the normal build and tests, each in a build of its own that
# holds only test binaries (no bundles, no stand-alone):
#   - the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
#   - each fuzz target for KAVO_FUZZ_SECONDS (default 60) in that same build,
#   - the stress tests (the LV2 entry's too) under ThreadSanitizer (clang), and the renderer there on a batch of
#     many files with every side output, several at once,
#   - the tests in a Debug build, where the framework's assertions are live.
# Reports from third-party code are suppressed by name in tests/sanitizers/*.supp only.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

root="${KAVO_CHECK_DIR:-build-checks}"
fuzz_seconds="${KAVO_FUZZ_SECONDS:-60}"
jobs="${KAVO_CHECK_JOBS:-$(nproc)}"
supp="$(pwd)/tests/sanitizers"
common=(-G Ninja -DKAVO_BUILD_BENCHMARKS=OFF -DKAVO_TEST_BUNDLES=OFF)
tests=(engine_tests plugin_tests stress_tests lv2_entry_tests lv2_stress_tests lv2_window_tests)

configure() {
    local dir="$1"
    shift
    cmake -S . -B "$root/$dir" "${common[@]}" "$@" > "$root/$dir.configure.log"
}

stage() { echo "== check-sanitizers: $* ($(date -u +%H:%M:%S))"; }

mkdir -p "$root"

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
asan="-O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
asan+=" -fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$(pwd)/tests/fuzz/coverage-ignore.txt"
configure asan -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$asan" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$asan" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -fsanitize=address,undefined" -DKAVO_BUILD_FUZZERS=ON
cmake --build "$root/asan" -j "$jobs" --target "${tests[@]}" fuzz_state fuzz_profile_text fuzz_profile_file

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:print_suppressions=0"
stage "test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --test-dir "$root/asan" --output-on-failure -j "$jobs"

for target in state profile_text profile_file; do
    stage "fuzz_$target for ${fuzz_seconds} s"
    corpus="$root/fuzz-corpus/$target"
    mkdir -p "$corpus"
    "$root/asan/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -max_len=16384 -print_final_stats=1 \
        2> "$root/fuzz_$target.log" || { tail -n 60 "$root/fuzz_$target.log"; exit 1; }
    grep -E "stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$root/fuzz_$target.log" | sed "s/^/fuzz_$target: /"
done
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

stage "ThreadSanitizer build of the stress tests and the renderer"
tsan="-O1 -gline-tables-only -fsanitize=thread"
configure tsan -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsan" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -fsanitize=thread"
cmake --build "$root/tsan" -j "$jobs" --target stress_tests lv2_stress_tests sedna-render
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0"
stage "stress tests under ThreadSanitizer"
"$root/tsan/tests/stress_tests"
stage "LV2 teardown stress under ThreadSanitizer"
DISPLAY=none "$root/tsan/tests/lv2_stress_tests"

# Twelve files, four at a time, each with its report, delta, resonance list and learnt
# profile: the reports are drawn while other files render and draw (a few seconds).
stage "a batch with every side output in the renderer under ThreadSanitizer"
batch="$root/tsan-batch"
rm -rf "$batch"
mkdir -p "$batch/in" "$batch/out"
for i in $(seq 1 12); do cp demo/demo.wav "$batch/in/take$i.wav"; done
"$root/tsan/tools/sedna-render" "$batch"/in/*.wav --out-dir "$batch/out" --jobs 4 --report --delta --resonances \
    --learn > "$batch.log" 2>&1 || { tail -n 80 "$batch.log"; exit 1; }
written=$(find "$batch/out" -type f | wc -l)
[ "$written" -eq 60 ] || { echo "the batch wrote $written files, not 60"; ls -a "$batch/out"; exit 1; }
unset TSAN_OPTIONS

stage "Debug build of the tests"
configure debug -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-DJUCE_LOG_ASSERTIONS=1"
cmake --build "$root/debug" -j "$jobs" --target "${tests[@]}"
stage "tests in the Debug build"
ctest --test-dir "$root/debug" --output-on-failure -j "$jobs"

stage "all passed"

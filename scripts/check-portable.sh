#!/usr/bin/env bash
# The engine's portable paths, which the normal build on this machine does not take,
# each in a build of the engine tests alone below build-checks/:
#   - log10: the standard log10f in place of the reproduction of the C library's
#     (as on any C library but GNU libc 2.36 on x86-64),
#   - baseline: the wide vector forms left out (the baseline form from the start),
#   - aarch64: cross-compiled with Debian's toolchain and run under qemu-user, against a
#     GoogleTest built here for the target from Debian's sources.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

root="${KAVO_CHECK_DIR:-build-checks}"
jobs="${KAVO_CHECK_JOBS:-$(nproc)}"
common=(-G Ninja -DKAVO_BUILD_PLUGIN=OFF -DKAVO_BUILD_BENCHMARKS=OFF)

stage() { echo "== check-portable: $* ($(date -u +%H:%M:%S))"; }

engine_tests() {
    local dir="$1"
    shift
    cmake -S . -B "$root/$dir" "${common[@]}" "$@" > "$root/$dir.configure.log"
    cmake --build "$root/$dir" -j "$jobs" --target engine_tests
    ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs"
}

mkdir -p "$root"

stage "engine tests with the standard log10f"
engine_tests log10 -DKAVO_LIBRARY_LOG10=OFF

stage "engine tests without the wide forms"
engine_tests baseline -DKAVO_WIDE_FORMS=OFF

stage "GoogleTest for aarch64"
toolchain="$(pwd)/cmake/aarch64-linux-gnu.cmake"
gtest="$(pwd)/$root/aarch64-gtest"
cmake -S /usr/src/googletest -B "$root/aarch64-gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF > "$root/aarch64-gtest.log"
cmake --build "$root/aarch64-gtest-build" -j "$jobs" >> "$root/aarch64-gtest.log"
cmake --install "$root/aarch64-gtest-build" >> "$root/aarch64-gtest.log"

stage "engine tests for aarch64 under qemu-user"
engine_tests aarch64 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest"

stage "all passed"

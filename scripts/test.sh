#!/usr/bin/env bash
# Brings the build up to date and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${KAVO_BUILD_DIR:-build}"
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

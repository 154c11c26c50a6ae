#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, stand-alone, renderer,
# tests, benchmarks) and renders the bundled demo through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir="${KAVO_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"

mkdir -p out
"$build_dir/tools/sedna-render" demo/demo.wav out/demo-sedna.wav
echo "Demo rendered with the default settings: $(pwd)/out/demo-sedna.wav"

#!/usr/bin/env bash
# Wall time of a batch render of 8 copies of the demo with --jobs 4 against --jobs 1,
# alternating runs; prints each run, the medians, their ratio and the machine's load.
# usage: benchmarks/batch_speedup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
tool="$build/tools/sedna-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for i in 1 2 3 4 5 6 7 8; do cp demo/demo.wav "$work/take$i.wav"; done
declare -A times
for run in $(seq "$runs"); do
    for jobs in 1 4; do
        rm -rf "$work/out" && mkdir "$work/out"
        start=$(date +%s.%N)
        "$tool" "$work"/take*.wav --out-dir "$work/out" --jobs "$jobs" --quiet
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
        times[$jobs]+="$t "
        printf 'run %d, --jobs %d: %.2f s (load %s)\n' "$run" "$jobs" "$t" "$(cut -d' ' -f1 /proc/loadavg)"
    done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
one=$(echo "${times[1]}" | median)
four=$(echo "${times[4]}" | median)
printf 'median --jobs 1: %.2f s, --jobs 4: %.2f s, speed-up %.2fx on %d cores\n' "$one" "$four" "$(awk -v a="$one" -v b="$four" 'BEGIN { print a / b }')" "$(nproc)"

#!/usr/bin/env bash
# Checks that the tree's C++ sources and headers follow .clang-format: names each file that does not and
# exits 1 if there is any. With --fix, reformats those files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi

off=0
for f in "${files[@]}"; do
    if ! "$format" --dry-run --Werror "$f" > /dev/null 2>&1; then
        echo "not formatted: $f"
        off=$((off + 1))
    fi
done

if [ "$off" -gt 0 ]; then
    echo "check-format: $off of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix)"
    exit 1
fi
echo "check-format: all ${#files[@]} files formatted"

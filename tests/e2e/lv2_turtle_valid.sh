#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle against the LV2 specifications Debian installs
# (sord_validate), and with lv2lint where it is installed (Debian 12 has no package of it).
# usage: lv2_turtle_valid.sh LV2_BUNDLE URI
set -euo pipefail

bundle="$1"
uri="$2"
command -v sord_validate > /dev/null || { echo "missing tool: sord_validate (see scripts/setup.sh)"; exit 1; }
specs=(/usr/lib/lv2/*.lv2/*.ttl)
[ -e "${specs[0]}" ] || { echo "no LV2 specifications in /usr/lib/lv2 (see scripts/setup.sh)"; exit 1; }
report="$(sord_validate "${specs[@]}" "$bundle"/*.ttl 2>&1)" || { echo "$report"; exit 1; }
if ! grep -q '^Found 0 errors' <<< "$report"; then
    echo "$report"; exit 1
fi
echo "sord_validate: $(grep '^Found' <<< "$report")"
if command -v lv2lint > /dev/null; then
    LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)" lv2lint -Mpack "$uri"
else
    echo "lv2lint: not installed, not run"
fi

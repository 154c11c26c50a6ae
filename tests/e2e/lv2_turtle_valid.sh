#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle against the LV2 schemas Debian installs
# (sord_validate), and with lv2lint where it is installed (Debian 12 has no package of it).
# usage: lv2_turtle_valid.sh LV2_BUNDLE URI
set -euo pipefail

bundle="$1"
uri="$2"
command -v sord_validate > /dev/null || { echo "missing tool: sord_validate (see scripts/setup.sh)"; exit 1; }
# The schemas lv2-dev installs, not the other bundles beside them (other plug-ins' are not ours to judge).
mapfile -t schemas < <(dpkg -L lv2-dev 2> /dev/null | grep -E '^/usr/lib/lv2/[^/]+\.lv2/[^/]+\.ttl$' || true)
[ "${#schemas[@]}" -gt 0 ] || { echo "no LV2 schemas from lv2-dev (see scripts/setup.sh)"; exit 1; }
report="$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1)" || { echo "$report"; exit 1; }
if ! grep -q '^Found 0 errors' <<< "$report"; then
    echo "$report"; exit 1
fi
echo "sord_validate: $(grep '^Found' <<< "$report")"
if command -v lv2lint > /dev/null; then
    LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)" lv2lint -Mpack "$uri"
else
    echo "lv2lint: not installed, not run"
fi

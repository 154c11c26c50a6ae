#!/usr/bin/env bash
# Loads the VST3 bundle in Ardour, a real DAW, through its headless Lua session
# tool on the dummy audio backend. Without a layout it checks that the plug-in
# processes audio and reports its latency to Ardour; with one it prints what the
# probes measured on a track of that layout (ardour_hosts_vst3.lua does both).
# Everything Ardour writes goes to a temporary home that is removed afterwards.
# usage: ardour_hosts_vst3.sh VST3_BUNDLE PLUGIN_NAME [CHANNELS strict|free [then-stereo] | tape FILE]
set -euo pipefail

bundle="$(cd "$1" && pwd)"
name="$2"
shift 2
lua_tool="$(command -v ardour7-lua || true)"
if [ -z "$lua_tool" ]; then
    echo "ardour7-lua not found (install the ardour package)"; exit 1
fi
# The tool is a wrapper script that names Ardour's library folder, where the scanner lives.
ardour_lib="$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$lua_tool")"
scanner="$ardour_lib/ardour-vst3-scanner"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
# Headless, and with a display name that is no X server's: with DISPLAY unset the
# plug-in framework would connect to :0 at instantiation, and Xlib would end Ardour
# when whatever server answers there goes away.
export DISPLAY=none
unset WAYLAND_DISPLAY
mkdir -p "$HOME/.vst3" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
ln -s "$bundle" "$HOME/.vst3/"
# The probe is a Lua DSP script: Ardour finds those in its configuration folder.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$(dirname "$0")/ardour_probe.lua" "$(dirname "$0")/ardour_clip.lua" "$(dirname "$0")/ardour_tape.lua" \
    "$XDG_CONFIG_HOME/ardour7/scripts/"

# The Lua tool only reads Ardour's plug-in cache and never scans, so index the
# bundle first, as Ardour's own plug-in scan would. Ardour takes a cache entry
# written in the second the module was built for stale: wait for the next one.
newest="$(find -L "$bundle" -type f -printf '%T@\n' | sort -n | tail -1)"
while [ "$(date +%s)" -le "${newest%.*}" ]; do sleep 0.2; done
if ! LD_LIBRARY_PATH="$ardour_lib" timeout 30 "$scanner" "$HOME/.vst3/$(basename "$bundle")" \
        > "$work/scan.txt" 2>&1; then
    echo "Ardour's VST3 scanner rejects the bundle:"; cat "$work/scan.txt"; exit 1
fi

# The C library scribbles over memory as it is freed: a run that reads memory already
# freed (in Ardour or in the plug-in) then reads garbage and fails every time, where it
# would pass whenever nothing had reused that memory yet.
tunables="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.perturb=165"
status=0
GLIBC_TUNABLES="$tunables" timeout -k 5 40 "$lua_tool" "$(dirname "$0")/ardour_hosts_vst3.lua" "$work/session" "$name" "$@" \
    > "$work/ardour.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^OK$' "$work/ardour.txt"; then
    echo "Ardour run failed (exit $status):"; cat "$work/ardour.txt"; exit 1
fi
grep -v '^OK$' "$work/ardour.txt" | grep -E '^(plug-in|track|with|latency|host|transport|measure|tape|\[WARNING\]|\[ERROR\])' || true
echo "Ardour hosts \"$name\" from $bundle"

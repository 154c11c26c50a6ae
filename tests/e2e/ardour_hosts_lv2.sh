#!/usr/bin/env bash
# Loads the LV2 bundle in Ardour, a real DAW, through its headless Lua session tool on the
# dummy audio backend (ardour_hosts_lv2.lua does the checks and the measurements).
# Everything Ardour writes goes to a temporary home that is removed afterwards, but for
# what the caller asks to keep.
# usage: ardour_hosts_lv2.sh LV2_BUNDLE URI session PRESET_FOLDER PRESET_LABEL KEEP_DIR
#        ardour_hosts_lv2.sh LV2_BUNDLE URI layout CHANNELS strict|free [then-stereo]
#        ardour_hosts_lv2.sh LV2_BUNDLE URI automated RATE BLOCK KEEP_DIR
# "session" makes a session (controls, sound, latency, automation, the preset loaded), saves
# it, opens it again and saves it again, twice; the session folder is copied to KEEP_DIR.
# "automated" makes a session of four instances with automated controls at RATE and BLOCK,
# saves it, opens and saves it twice; the session folder is copied to KEEP_DIR.
set -euo pipefail

bundle="$(cd "$1" && pwd)"
uri="$2"
form="$3"
shift 3
lua_tool="$(command -v ardour7-lua || true)"
if [ -z "$lua_tool" ]; then
    echo "ardour7-lua not found (install the ardour package)"; exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
# Headless, and with a display name that is no X server's (see ardour_hosts_vst3.sh).
export DISPLAY=none
unset WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$XDG_CONFIG_HOME/ardour7/scripts"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$(dirname "$0")/ardour_probe.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
# Ardour finds LV2 bundles through lilv, on LV2_PATH: the plug-in, a preset folder, the system's.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"

# Freed memory is scribbled over as it is freed (see ardour_hosts_vst3.sh).
tunables="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.perturb=165"
run() { # ARGS...
    local status=0
    GLIBC_TUNABLES="$tunables" timeout -k 5 60 "$lua_tool" "$(dirname "$0")/ardour_hosts_lv2.lua" "$work/session" "$uri" "$@" \
        > "$work/ardour.txt" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || ! grep -q '^OK$' "$work/ardour.txt"; then
        echo "Ardour run failed (exit $status, $1):"; cat "$work/ardour.txt"; exit 1
    fi
    grep -v '^OK$' "$work/ardour.txt" \
        | grep -E '^(plug-in|track|with|latency|control|automat|loaded|reopened|measure|session|\[ERROR\])' || true
}

case "$form" in
    session)
        export LV2_PATH="$LV2_PATH:$1"
        run new "$2"
        run reopen
        run reopen
        rm -rf "$3/session"
        cp -r "$work/session" "$3/session"
        ;;
    layout)
        run layout "$@"
        ;;
    automated)
        run automated "$1" "$2"
        run automated-reopen "$1" "$2"
        run automated-reopen "$1" "$2"
        rm -rf "$3/session"
        cp -r "$work/session" "$3/session"
        ;;
    *)
        echo "unknown form $form"; exit 2
        ;;
esac
echo "Ardour hosts $uri from $bundle"

#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, with a throw-away home folder (the
# profile dialogs open in its music folder); with --jack beside a dummy JACK server (one test
# at a time has one: see dummy_jack.sh).
# usage: on_virtual_display.sh [--jack] PROGRAM [ARGUMENTS...]
set -euo pipefail

work="$(mktemp -d)"
xvfb_pid=""
jackd_pid=""
stop() {
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap stop EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME" "$HOME/Music"

e2e="$(dirname "$0")/../e2e"
source "$e2e/virtual_display.sh"
source "$e2e/dummy_jack.sh"
start_virtual_display "$work" 1600x1000x24
if [ "${1:-}" = --jack ]; then
    shift
    start_dummy_jack "$work"
fi

# A program that dies says so: a signal otherwise leaves only its last output behind.
status=0
"$@" || status=$?
if [ "$status" -gt 128 ]; then
    echo "$1 ended by signal $((status - 128))"
elif [ "$status" -ne 0 ]; then
    echo "$1 ended with status $status"
fi
exit "$status"

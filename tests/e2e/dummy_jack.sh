# Sourced by the scripts that need a JACK server. start_dummy_jack WORK_DIR starts a dummy
# JACK server (48 kHz, 512-sample blocks) that no other test, parallel job or concurrent
# run shares, and waits, up to a deadline, until it answers. Its name comes from a small
# pool, each name held through a lock file while in use: JACK registers only a few server
# names per machine and reclaims the slot of a dead server only when its name comes back,
# so names of their own per run would run out after a few killed runs. Exports
# JACK_DEFAULT_SERVER (clients never start a server of their own) and sets jackd_pid;
# the caller stops jackd_pid.
start_dummy_jack() {
    local work="$1" slot deadline=$((SECONDS + 30))
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd_pid=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        for slot in 0 1 2 3; do
            exec {jack_lock_fd}> "/tmp/kavo-jack-$(id -u)-$slot.lock"
            if flock -n "$jack_lock_fd"; then
                export JACK_DEFAULT_SERVER="kavo-test-$slot"
                # A server that already answers under this name was left by a killed run.
                if ! jack_lsp > /dev/null 2>&1; then
                    # The server does not hold the lock: a killed run frees its name.
                    jackd --no-realtime --timeout 10000 -d dummy -r 48000 -p 512 {jack_lock_fd}>&- > "$work/jackd.txt" 2>&1 &
                    jackd_pid=$!
                    while kill -0 "$jackd_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
                        jack_lsp > /dev/null 2>&1 && return 0
                        sleep 0.1
                    done
                    kill "$jackd_pid" 2> /dev/null || true
                    wait "$jackd_pid" 2> /dev/null || true
                    jackd_pid=""
                fi
            fi
            exec {jack_lock_fd}>&-
        done
        sleep 0.5
    done
    echo "no dummy JACK server started:"; cat "$work/jackd.txt" 2> /dev/null
    return 1
}

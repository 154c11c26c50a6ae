# Sourced by the scripts that need a JACK server. start_dummy_jack WORK_DIR starts a dummy
# JACK server (48 kHz, 512-sample blocks) and waits, up to a deadline, until it answers.
# Exports JACK_DEFAULT_SERVER (clients never start a server of their own) and sets jackd_pid;
# the caller stops jackd_pid.
#
# One test at a time (per user, machine-wide) has a JACK server. JACK keeps every client's
# notification socket in one folder shared by all servers, named by the client's name alone:
# two clients of one name on two servers (jack_lsp's "lsp", jalv's "kavo", the framework's
# "JuceJackDummy", the application's own) take each other's notifications, and one fails to
# open ("Cannot open lsp client") or hangs. A lock held for the test's whole run keeps them
# apart; a test waits for it while another holds it (KAVO_JACK_WAIT seconds at most).
#
# The server's name comes from a small pool, each name also held through a lock file while in
# use: JACK registers only a few server names per machine and reclaims the entry of a dead
# server only when its name comes back. The server ends with the script that started it (a
# parent-death signal), and one still answering under a free name was left by a killed run
# before that: it is ended (found by its environment) and its name taken.

# A client can hang in its handshake with a server on a loaded machine (seen once in a
# full parallel run: jack_lsp waited minutes): every call of the scripts is bounded, and
# their waits retry until their own deadlines.
jack_lsp() { timeout -k 1 5 jack_lsp "$@"; }
jack_connect() { timeout -k 1 5 jack_connect "$@"; }

start_dummy_jack() {
    local work="$1" slot deadline
    local lock="/tmp/kavo-jack-$(id -u).lock"
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd_pid=""
    exec {jack_lock_fd}> "$lock"
    if ! flock -w "${KAVO_JACK_WAIT:-600}" "$jack_lock_fd"; then
        echo "no dummy JACK server started: another test held $lock for ${KAVO_JACK_WAIT:-600} s"
        return 1
    fi
    deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        for slot in 0 1 2 3; do
            exec {jack_slot_fd}> "/tmp/kavo-jack-$(id -u)-$slot.lock"
            if flock -n "$jack_slot_fd"; then
                export JACK_DEFAULT_SERVER="kavo-test-$slot"
                end_orphaned_jack "$JACK_DEFAULT_SERVER"
                # A server that still answers is no test's of ours: leave it, take another name.
                if ! jack_lsp > /dev/null 2>&1; then
                    setpriv --pdeathsig TERM jackd --no-realtime --timeout 10000 -d dummy -r 48000 -p 512 \
                        {jack_lock_fd}>&- {jack_slot_fd}>&- > "$work/jackd.txt" 2>&1 &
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
            exec {jack_slot_fd}>&-
        done
        sleep 0.5
    done
    echo "no dummy JACK server started:"; cat "$work/jackd.txt" 2> /dev/null
    exec {jack_lock_fd}>&-
    return 1
}

# Ends the servers of this user registered under NAME (called with NAME's lock held, so none
# of them belongs to a live test), and waits until they are gone.
end_orphaned_jack() {
    local pid _
    for pid in $(pgrep -x -u "$(id -u)" jackd); do
        tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "JACK_DEFAULT_SERVER=$1" || continue
        kill "$pid" 2> /dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2> /dev/null && kill -KILL "$pid" 2> /dev/null || true
    done
}

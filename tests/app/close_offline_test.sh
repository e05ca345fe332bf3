#!/usr/bin/env bash
# Starts the tool (over the simulated USB bus) where the network does not answer: every lookup of the
# servers' names hangs for 30 s, as behind a resolver that is gone. The tool version check is then stuck in
# curl, and the newest-release check waits behind it in the window's one-thread pool until the version check
# gives up at its 8 s deadline and leaves its request behind. Closing the window, while the first lookup hangs
# or after a request was left, must still end the program within 3 s, with status 0 and no thread killed by
# force, and a start right after must open its window. Private home, config, cache and runtime folders keep
# this run apart from anything else on the machine.
set -u
app=$1
here=$(dirname "$0")
pid=""
holder=""
private=$(mktemp -d)
cleanup() { kill "$holder" 2>/dev/null; [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$private"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$private/output" 2>/dev/null; exit 1; }

export HOME=$private/home XDG_CONFIG_HOME=$private/config XDG_CACHE_HOME=$private/cache
export XDG_RUNTIME_DIR=$private/runtime
export HANGING_LOOKUP_LOG=$private/lookups
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under xvfb-run)"; exit 1; }
coproc HOLDER { exec python3 "$here/x11_close_window.py" --hold; }
holder=$HOLDER_PID
read -r -t 10 ready <&"${HOLDER[0]}" || fail "could not prepare the X server"

# Starts the program and waits up to 20 s for its window at its start size; prints the window.
start_and_find_window() {
    "$app" >>"$private/output" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        local wid
        wid=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Kestrin Config Tool$" 2>/dev/null | head -n 1)
        if [ -n "$wid" ] && xwininfo -id "$wid" 2>/dev/null | grep -q "Width: 1100"; then
            echo "$wid"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to 30 s until the program has begun its count-th hanging lookup since it started.
wait_for_lookups() {
    for _ in $(seq 1 300); do
        [ "$(cat "$HANGING_LOOKUP_LOG" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Closes the window and expects the program to end within close_limit tenths of a second, with status 0.
close_limit=30
close_within_limit() {
    local wid
    wid=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Kestrin Config Tool$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && python3 "$here/x11_close_window.py" "$wid" || fail "no window took the close request"
    for _ in $(seq 1 $close_limit); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program was still running $((close_limit / 10)) s after its window was closed"
    wait "$pid"
    local status=$?
    pid=""
    [ "$status" = "0" ] || fail "the program ended with status $status"
}

# Twice while the version check's lookup hangs (2 s after it began), then once after the version check left its
# request behind and the newest-release check's lookup hangs in turn.
for lookups in 1 1 2; do
    rm -f "$HANGING_LOOKUP_LOG"
    start_and_find_window >/dev/null || fail "a start opened no window"
    wait_for_lookups "$lookups" || fail "the program did not begin hanging lookup $lookups"
    sleep 2
    close_within_limit
done
grep -qi "killing thread by force" "$private/output" && fail "a thread was killed by force"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# Starts the real application (over the simulated USB bus) under the X display ctest runs in, and checks
# that its window appears at its start size, that a second start in the same user session ends without a
# second window while a start in another session (another runtime folder) opens its own, and that closing a
# window ends its program cleanly. The program gets private home, config, cache and runtime folders, so a
# copy running elsewhere on the machine changes nothing here and nothing here reaches the user's files.
set -u
app=$1
here=$(dirname "$0")
pid=""
other=""
holder=""
private=$(mktemp -d)
cleanup() { kill "$holder" 2>/dev/null; [ -n "$other" ] && kill "$other" 2>/dev/null; rm -rf "$private"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }

export HOME=$private/home XDG_CONFIG_HOME=$private/config XDG_CACHE_HOME=$private/cache
export XDG_RUNTIME_DIR=$private/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$private/other-runtime"
chmod 700 "$XDG_RUNTIME_DIR" "$private/other-runtime"
windows() { xdotool search --onlyvisible --name "^Kestrin Config Tool$" 2>/dev/null; }
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "^Kestrin Config Tool$" 2>/dev/null; }
# Asks the window to close as a window manager's close button does and waits up to 10 s for the program to end
# with status 0.
close_and_wait() {
    python3 "$here/x11_close_window.py" "$1" || return 1
    for _ in $(seq 1 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$2" 2>/dev/null && return 1
    wait "$2"
}

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run under xvfb-run)"; exit 1; }

coproc HOLDER { exec python3 "$here/x11_close_window.py" --hold; }
holder=$HOLDER_PID
read -r -t 10 ready <&"${HOLDER[0]}" || fail "could not prepare the X server"

"$app" & pid=$!
# The window may be made again while the program starts (a slow sanitizer build shows that), and is sized as
# its content arrives: look for it afresh until it shows at its start size, up to 20 s.
wid=""
size=""
for _ in $(seq 1 200); do
    wid=$(xdotool search --onlyvisible --name "^Kestrin Config Tool$" 2>/dev/null | head -n 1)
    if [ -n "$wid" ]; then
        size=$(xwininfo -id "$wid" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
        [ "$size" = "1100x755" ] && break
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
done
[ -n "$wid" ] || fail "the window 'Kestrin Config Tool' did not appear"
[ "$size" = "1100x755" ] || fail "window size is $size, expected 1100x755"

# A second start ends by itself with status 0, up to 30 s on a loaded machine.
"$app" & second=$!
for _ in $(seq 1 300); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && { kill "$second"; fail "a second start kept running"; }
wait "$second"
status=$?
[ "$status" = "0" ] || fail "a second start ended with status $status"
count=$(windows | wc -l)
[ "$count" = "1" ] || fail "$count windows after a second start"
[ -e "$XDG_RUNTIME_DIR/kestrin-config-tool.lock" ] || fail "no lock file in the runtime folder"

# Another session of the same user: its own runtime folder, its own copy and window.
XDG_RUNTIME_DIR=$private/other-runtime "$app" & other=$!
otherwid=""
for _ in $(seq 1 200); do
    otherwid=$(windows_of "$other" | head -n 1)
    [ -n "$otherwid" ] && break
    kill -0 "$other" 2>/dev/null || fail "a start with another runtime folder ended without a window"
    sleep 0.1
done
[ -n "$otherwid" ] || fail "a start with another runtime folder opened no window"
# A search that meets a window being made again while a copy starts can come back short: look again, up to 10 s.
count=0
for _ in $(seq 1 100); do
    count=$(windows | wc -l)
    [ "$count" = "2" ] && break
    sleep 0.1
done
[ "$count" = "2" ] || fail "$count windows with two runtime folders, expected 2"
# A window found early may be replaced while the program starts: close the one that is there now.
for _ in $(seq 1 5); do
    now=$(windows_of "$other" | head -n 1)
    [ -n "$now" ] && close_and_wait "$now" "$other" && { other=""; break; }
    sleep 0.2
done
[ -z "$other" ] || fail "the copy of the other session did not end cleanly when its window was closed"

# Ask the window that exists now: a window found earlier may since have been replaced by a new one. A close
# that reaches no window is tried again with a fresh search, up to 5 times.
closed=""
for _ in $(seq 1 5); do
    now=$(xdotool search --onlyvisible --name "^Kestrin Config Tool$" 2>/dev/null | head -n 1)
    [ "$now" = "$wid" ] || echo "note: the window was $wid when found, is ${now:-gone} now"
    [ -n "$now" ] && python3 "$here/x11_close_window.py" "$now" && { closed=$now; break; }
    sleep 0.2
done
[ -n "$closed" ] || fail "no window took the close request"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program kept running after window $closed was closed"
wait "$pid"
status=$?
[ "$status" = "0" ] || { echo "FAIL: exit status $status"; exit 1; }
echo "1 passed, 0 failed"

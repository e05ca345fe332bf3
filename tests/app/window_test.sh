#!/usr/bin/env bash
# Starts the real application (over the simulated USB bus) under the X display ctest runs in, and checks
# that its window appears at its start size, that a second start ends without a second window, and that
# closing the window ends the program cleanly.
set -u
app=$1
here=$(dirname "$0")
pid=""
holder=""
cleanup() { kill "$holder" 2>/dev/null; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }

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

"$app" & second=$!
for _ in $(seq 1 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && { kill "$second"; fail "a second start kept running"; }
windows=$(xdotool search --onlyvisible --name "^Kestrin Config Tool$" 2>/dev/null | wc -l)
[ "$windows" = "1" ] || fail "$windows windows after a second start"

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

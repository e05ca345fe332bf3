#!/usr/bin/env bash
# Starts a GUI test program without any display and checks that it fails cleanly: exit status 1 (not a crash
# by a signal) and one line that says what it needs.
set -u
program=$1
expected="$(basename "$program") needs a graphical display: run it under xvfb-run"

output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1)
status=$?

if [ "$status" -ne 1 ]; then
    echo "FAIL: exit status $status, expected 1; the program said:"
    printf '%s\n' "$output"
    exit 1
fi
if ! printf '%s\n' "$output" | grep -qxF "$expected"; then
    echo "FAIL: missing the line \"$expected\"; the program said:"
    printf '%s\n' "$output"
    exit 1
fi
echo "PASS: $expected"

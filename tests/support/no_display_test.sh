#!/usr/bin/env bash
# Starts a program where no graphical display can be reached and checks that it fails cleanly: exit status 1
# (not a crash by a signal) and, as all it says, exactly the expected line.
# Usage: no_display_test.sh PROGRAM EXPECTED-LINE [NAME=VALUE...]
# DISPLAY and WAYLAND_DISPLAY are unset; a NAME=VALUE such as DISPLAY=:4242 (no server there) is set after.
set -u
program=$1
expected=$2
shift 2
where=${*:-DISPLAY unset}

output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$program" 2>&1)
status=$?

if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
    echo "FAIL ($where): exit status $status, expected 1 and the one line \"$expected\"; the program said:"
    printf '%s\n' "$output"
    exit 1
fi
echo "PASS ($where): $expected"

#!/usr/bin/env bash
# Starts the tool where no graphical display can be reached and checks that it says so in one line and ends
# with status 1, not a crash. Private home and XDG folders: nothing may touch the user's files.
set -u
app=$1
expected="Kestrin Config Tool needs a graphical display (DISPLAY is not set or cannot be opened)."
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
export HOME=$private XDG_CONFIG_HOME=$private/config XDG_CACHE_HOME=$private/cache XDG_RUNTIME_DIR=$private
failed=0

check() {
    local name=$1; shift
    local output status
    output=$(env -u WAYLAND_DISPLAY "$@" "$app" 2>&1)
    status=$?
    if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
        echo "FAIL ($name): exit status $status, expected 1; the program said:"
        printf '%s\n' "$output"
        failed=$((failed + 1))
    fi
}

check "DISPLAY unset" -u DISPLAY
check "no server at DISPLAY" DISPLAY=:4242
[ -e "$private/kestrin-config-tool.lock" ] && { echo "FAIL: the lock was taken without a display"; failed=$((failed + 1)); }
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]

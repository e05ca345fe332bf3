#!/usr/bin/env bash
# Starts the tool where no graphical display can be reached and checks that it says so and ends with status 1,
# not a crash, and that it took no lock. Private home and XDG folders: nothing may touch the user's files.
set -u
app=$1
no_display_test=$(dirname "$0")/../support/no_display_test.sh
expected="Kestrin Config Tool needs a graphical display (DISPLAY is not set or cannot be opened)."
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
export HOME=$private XDG_CONFIG_HOME=$private/config XDG_CACHE_HOME=$private/cache XDG_RUNTIME_DIR=$private
failed=0

"$no_display_test" "$app" "$expected" || failed=$((failed + 1))
"$no_display_test" "$app" "$expected" DISPLAY=:4242 || failed=$((failed + 1))
[ -e "$private/kestrin-config-tool.lock" ] && { echo "FAIL: the lock was taken without a display"; failed=$((failed + 1)); }
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]

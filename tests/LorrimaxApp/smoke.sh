#!/usr/bin/env bash
# Starts the real application on the demo library under a virtual X server, waits for its
# main window, checks that the window painted (a screenshot with more than a handful of
# colours), then quits it with Ctrl+Q and expects a clean exit.
set -uo pipefail
app="$1"
test_name=smoke
source "$(dirname "$0")/xvfb-session.sh"

"$app" --demo >"$work/app.log" 2>&1 &
app_pid=$!
started+=("$app_pid")

window="$(wait_for_window wexlet 600 "$app_pid")" || fail "the main window did not appear"

# The window paints the progress indicator first and the demo library once it is open.
wait_until_painted "$window" "$app_pid" "$work/shot.png"
geometry="$(identify -format '%wx%h' "$work/shot.png")"
echo "smoke: main window $geometry painted with $colours colours"

quit_cleanly "$window" "$app_pid" "$work/app.log"
echo "smoke: clean quit"

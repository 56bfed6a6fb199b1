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
colours=0
for _ in $(seq 120); do
  kill -0 "$app_pid" 2>/dev/null || fail "the application ended while opening the demo library"
  if import -window "$window" "$work/shot.png" 2>/dev/null; then
    colours="$(identify -format '%k' "$work/shot.png" 2>/dev/null || echo 0)"
    [ "$colours" -gt 200 ] && break
  fi
  sleep 0.5
done
[ "$colours" -gt 200 ] || fail "the main window looks blank ($colours colours)"
geometry="$(identify -format '%wx%h' "$work/shot.png")"
echo "smoke: main window $geometry painted with $colours colours"

quit_cleanly "$window" "$app_pid" "$work/app.log"
echo "smoke: clean quit"

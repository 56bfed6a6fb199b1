#!/usr/bin/env bash
# Starts the real application on the demo library's Transactions page under a virtual X server
# (1440 x 900), clicks a row, and expects the "Transaction review" window 430 wide beside the
# main window, which is narrowed to make room; both painted. The screenshot stays in $2.
set -uo pipefail
app="$1"
shots="$2"
test_name=review-window
source "$(dirname "$0")/xvfb-session.sh"
mkdir -p "$shots"

"$app" --demo --screen Transactions >"$work/app.log" 2>&1 &
app_pid=$!
started+=("$app_pid")

window="$(wait_for_window wexlet 600 "$app_pid")" || fail "the main window did not appear"
# The demo library opens on the Transactions page; wait until it has painted its rows.
wait_until_painted "$window" "$app_pid" "$work/main.png"
sleep 1

# A row of the table: the bottom of the page, above its footer, holds the table.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT * 7 / 8)) click 1
review="$(wait_for_window 'Transaction review' 100 "$app_pid")" || fail "the review window did not open"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$review")"
review_x=$X review_width=$WIDTH
eval "$(xdotool getwindowgeometry --shell "$window")"
main_x=$X main_width=$WIDTH
echo "review-window: main window at x=$main_x, $main_width wide; review at x=$review_x, $review_width wide"
[ "$review_width" -eq 430 ] || fail "the review window is $review_width wide, not 430"
[ "$main_width" -le $((1440 - 438)) ] || fail "the main window was not narrowed ($main_width wide)"
[ "$review_x" -ge $((main_x + main_width)) ] || fail "the review window is not beside the main window"

import -window root "$shots/review-window.png" 2>/dev/null || fail "no screenshot"
colours="$(identify -format '%k' "$shots/review-window.png" 2>/dev/null || echo 0)"
[ "$colours" -gt 200 ] || fail "the screen looks blank ($colours colours)"
echo "review-window: screenshot with $colours colours in $shots/review-window.png"

# Escape in the review gives the keys back to the list: the main window is active again and the
# review stays beside it. Ctrl+Q from the review window then quits the whole application.
xdotool windowfocus --sync "$review" 2>/dev/null || xdotool windowfocus "$review"
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
  sleep 0.1
done
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || fail "Escape in the review did not give the keys back to the list"
xdotool search --onlyvisible --name '^Transaction review$' >/dev/null 2>&1 || fail "Escape closed the review"
quit_cleanly "$review" "$app_pid" "$work/app.log"

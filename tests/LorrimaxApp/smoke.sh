#!/usr/bin/env bash
# Starts the real application on the demo library under a virtual X server, waits for its
# main window, checks that the window painted (a screenshot with more than a handful of
# colours), then quits it with Ctrl+Q and expects a clean exit.
set -uo pipefail
app="$1"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "smoke: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }

# The application's library and settings go to the scratch folder, never the user's own.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" || fail "no virtual X server could be started"

"$app" --demo >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 600); do
  kill -0 "$app_pid" 2>/dev/null || fail "the application ended before showing its window"
  window="$(xdotool search --onlyvisible --name '^wexlet$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the main window did not appear"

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

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 200); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "the application did not quit on Ctrl+Q"; fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application quit with status $status"
if grep -E "QObject::|ASSERT|Segmentation|terminate called" "$work/app.log" >/dev/null; then
  fail "the application reported problems"
fi
echo "smoke: clean quit"

# Sourced by the tests of the real binary: a scratch folder for the application's library,
# settings and runtime folder (never the user's own), a virtual X server on a free display,
# and the clean-up of both. Programs started in the background go into `started` so that
# they end with the test.
work="$(mktemp -d)"
xvfb_pid=""
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  exit 1
}

export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb

# The server picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -s "$work/display" ]; then export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"; fi
[ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ] || fail "no virtual X server could be started"

# The id of the first visible window whose whole name is $1, after waiting up to $2 tenths of
# a second while the program $3 runs.
wait_for_window() {
  local window=""
  for _ in $(seq "$2"); do
    kill -0 "$3" 2>/dev/null || return 1
    window="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to a minute until the window $1 of the program $2 has painted (a screenshot $3 with
# more than 200 colours); then `colours` holds the count.
wait_until_painted() {
  colours=0
  for _ in $(seq 120); do
    kill -0 "$2" 2>/dev/null || fail "the application ended while opening the demo library"
    if import -window "$1" "$3" 2>/dev/null; then
      colours="$(identify -format '%k' "$3" 2>/dev/null || echo 0)"
      [ "$colours" -gt 200 ] && return 0
    fi
    sleep 0.5
  done
  fail "the main window looks blank ($colours colours)"
}

# Presses Ctrl+Q in the window $1 and expects the program $2 to end with status 0 and a log
# $3 free of Qt's complaints.
# Waits (up to 15 s) until window $1 of program $2 holds still for three looks in a row, so
# that the next click lands on what the last one opened even when the machine is slow; with
# "changed" as $4, first until its picture is no longer the one in file $3. $3 is then the
# picture now.
wait_until_settled() {
  local before="" previous="" current same=0
  [ "${4:-}" = changed ] && before="$(md5sum <"$3" 2>/dev/null)"
  for _ in $(seq 60); do
    kill -0 "$2" 2>/dev/null || return 0
    if import -window "$1" "$3" 2>/dev/null; then
      current="$(md5sum <"$3")"
      if [ "$current" = "$previous" ]; then same=$((same + 1)); else same=0; fi
      previous="$current"
      [ "$current" != "$before" ] && [ "$same" -ge 2 ] && return 0
    fi
    sleep 0.25
  done
}

quit_cleanly() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 200); do
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$2" 2>/dev/null; then fail "the application did not quit on Ctrl+Q"; fi
  wait "$2"
  local status=$?
  [ "$status" -eq 0 ] || fail "the application quit with status $status"
  if grep -E "QObject::|ASSERT|Segmentation|terminate called" "$3" >/dev/null; then
    fail "the application reported problems"
  fi
}

#!/usr/bin/env bash
# Launches the real application three more times while it runs: each later launch
# hands over and ends by itself, one main window stays, "--demo" opens the demo window once
# and then brings the same one forward, and the libraries stay the first program's, which
# still saves them.
set -uo pipefail
app="$1"
test_name=second-launch
source "$(dirname "$0")/xvfb-session.sh"

library="$XDG_DATA_HOME/Lorrimax"
demo_library="$XDG_DATA_HOME/Lorrimax-Demo"
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# Every visible window on the display (only the application's run there), one id a line.
visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort; }
# Read-only SQL on a library's database, with Python's own SQLite.
query() {
  python3 -c 'import sqlite3, sys
print(sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True).execute(sys.argv[2]).fetchone()[0])' "$1/Lorrimax.store" "$2" 2>/dev/null
}
rows_of() { query "$1" "SELECT count(*) FROM StoredRecord" || echo 0; }
launch_again() {
  local log="$work/later-$1.log"
  shift
  timeout 60 "$app" "$@" >"$log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || fail "a later launch ($*) ended with status $status"
}

"$app" >"$work/first.log" 2>&1 &
first=$!
started+=("$first")
window="$(wait_for_window wexlet 600 "$first")" || fail "the main window did not appear"
for _ in $(seq 300); do
  [ "$(rows_of "$library")" -gt 0 ] && break
  sleep 0.1
done
rows="$(rows_of "$library")"
[ "$rows" -gt 0 ] || fail "the first launch did not save its new library"

# The main window, and the setup sheet a new library opens over it.
sleep 1
shown="$(visible_windows)"
launch_again plain
sleep 0.5
[ "$(visible_windows)" = "$shown" ] || fail "a second launch changed the windows: $(visible_windows | tr '\n' ' ') (was $shown)"

launch_again demo --demo
demo="$(wait_for_window "wexlet Demo" 600 "$first")" || fail "the demo window did not appear"
sleep 0.5
with_demo="$(visible_windows)"
[ "$with_demo" = "$(printf '%s\n%s\n' "$shown" "$demo" | sort)" ] || fail "--demo opened more than the demo window"
launch_again demo-again --demo
launch_again plain-again
sleep 0.5
[ "$(visible_windows)" = "$with_demo" ] || fail "a fourth launch changed the windows"
[ "$(windows_named 'wexlet Demo')" -eq 1 ] || fail "$(windows_named 'wexlet Demo') demo windows after a fourth launch"

# The demo library, made after the hand-over, is saved by the first program, which holds
# both libraries.
for _ in $(seq 600); do
  [ "$(rows_of "$demo_library")" -gt 0 ] && break
  sleep 0.1
done
[ "$(rows_of "$demo_library")" -gt 0 ] || fail "the running program did not save the demo library"
for folder in "$library" "$demo_library"; do
  flock -n "$folder/Lorrimax.store-lock" true && fail "no program holds $folder"
done
[ "$(rows_of "$library")" -eq "$rows" ] || fail "the library changed behind the first program"
echo "second-launch: one main window, one demo window after four launches"

# The sheets over the windows take the keyboard: Escape closes them before Ctrl+Q.
for sheet in $(visible_windows); do
  [ "$sheet" = "$window" ] || [ "$sheet" = "$demo" ] && continue
  xdotool windowfocus --sync "$sheet" 2>/dev/null && xdotool key --clearmodifiers Escape
done
quit_cleanly "$window" "$first" "$work/first.log"
for folder in "$library" "$demo_library"; do
  flock -n "$folder/Lorrimax.store-lock" true || fail "$folder is still held after the quit"
  [ "$(query "$folder" "PRAGMA integrity_check")" = ok ] || fail "$folder is damaged"
done
[ "$(rows_of "$library")" -eq "$rows" ] || fail "the library lost rows"
echo "second-launch: clean quit, both libraries let go"

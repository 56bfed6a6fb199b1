#!/usr/bin/env bash
# The real application ends on SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C) the way it
# does on Ctrl+Q: a workspace name typed inside the scope editor's autosave wait is saved, and
# the library is closed cleanly. Each run types one letter, then quits at once by one of the four.
set -uo pipefail
app="$1"
test_name=termination
source "$(dirname "$0")/xvfb-session.sh"

library="$XDG_DATA_HOME/Lorrimax-Demo"
# The names of the library's workspaces, one a line, read with Python's own SQLite once the
# program ended (nothing before the library exists).
workspace_names() {
  [ -f "$library/Lorrimax.store" ] || return 0
  python3 -c 'import json, sqlite3, sys
row = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True).execute(
    "SELECT payload FROM StoredRecord WHERE key = ?", ("metadata",)).fetchone()
print("\n".join(w["name"] for w in json.loads(row[0]).get("workspaces", [])))' "$library/Lorrimax.store"
}

for ending in ctrl+q TERM INT HUP; do
  before="$(workspace_names)"
  "$app" --demo --screen Workspaces >"$work/$ending.log" 2>&1 &
  pid=$!
  started+=("$pid")
  window="$(wait_for_window wexlet 900 "$pid")" || fail "the window did not appear ($ending)"
  wait_until_painted "$window" "$pid" "$work/$ending-painted.png"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  # The workspace's "Tags" tab, then the end of the workspace name at the top of its editor.
  shot="$work/$ending-painted.png"
  wait_until_settled "$window" "$pid" "$shot"
  xdotool mousemove --window "$window" 470 263 click 1
  wait_until_settled "$window" "$pid" "$shot" changed
  xdotool mousemove --window "$window" 330 378 click 1
  wait_until_settled "$window" "$pid" "$shot" changed
  letter="$(printf '%s' "$ending" | cut -c1 | tr '[:lower:]' '[:upper:]')"
  xdotool key --clearmodifiers End
  # Typed, then ended well inside the 400 ms before the editor saves by itself.
  xdotool type --delay 0 "$letter"
  if [ "$ending" = ctrl+q ]; then xdotool key --clearmodifiers ctrl+q; else kill "-$ending" "$pid"; fi
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the application did not end on $ending"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the application ended on $ending with status $status"
  grep -E "QObject::|ASSERT|Segmentation|terminate called" "$work/$ending.log" >/dev/null && fail "problems reported on $ending"
  flock -n "$library/Lorrimax.store-lock" true || fail "the library is still held after $ending"
  after="$(workspace_names)" || fail "the library could not be read after $ending"
  # The workspace shown at the start (the demo's "Tax" the first time) gained the letter, and
  # nothing else changed.
  if [ -z "$before" ]; then before="$(printf '%s\n' "$after" | sed "s/^Tax$letter\$/Tax/")"; fi
  gained="$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^> //p')"
  lost="$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^< //p')"
  [ -n "$gained" ] && [ "$gained" = "$lost$letter" ] ||
    fail "after $ending the workspaces are \"$(echo $after)\", not those before with one name ending in $letter: the last edit was lost"
  echo "termination: $ending saved the workspace name $gained"
done

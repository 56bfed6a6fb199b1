# Sourced by the tests that need a virtual X server. start_xvfb <scratch folder> starts one
# on a free display (the server picks it and writes its number once it accepts clients),
# exports DISPLAY and keeps the server's process id in xvfb_pid; it fails when none starts.
start_xvfb() {
  local work=$1
  unset DISPLAY
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$work/display" ]; then export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"; fi
  [ -n "${DISPLAY:-}" ] && kill -0 "$xvfb_pid" 2>/dev/null
}

#!/usr/bin/env bash
# Runs the smallest-window layout tests of the given test binary on a virtual X server and
# keeps a screenshot of every tab they visit in the given folder.
set -uo pipefail
tests="$1"
shots="$2"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "layout: $*" >&2; exit 1; }

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" || fail "no virtual X server could be started"
unset WAYLAND_DISPLAY
rm -rf "$shots" && mkdir -p "$shots"
WEXLET_TEST_PLATFORM=xcb WEXLET_SCREENSHOT_DIR="$shots" "$tests" --gtest_filter='SmallestWindow.*' || exit 1
count=$(find "$shots" -name '*.png' | wc -l)
[ "$count" -gt 0 ] || fail "no screenshot was written"
echo "layout: $count screenshots in $shots"

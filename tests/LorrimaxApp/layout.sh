#!/usr/bin/env bash
# Runs the smallest-window layout tests of the given test binary on a virtual X server and
# keeps a screenshot of every tab they visit in the given folder.
set -uo pipefail
tests="$1"
shots="$2"
test_name=layout
source "$(dirname "$0")/xvfb-session.sh"

rm -rf "$shots" && mkdir -p "$shots"
WEXLET_TEST_PLATFORM=xcb WEXLET_SCREENSHOT_DIR="$shots" "$tests" --gtest_filter='SmallestWindow.*' || exit 1
count=$(find "$shots" -name '*.png' | wc -l)
[ "$count" -gt 0 ] || fail "no screenshot was written"
echo "layout: $count screenshots in $shots"

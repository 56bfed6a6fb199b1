#!/usr/bin/env bash
# Runs the given tests of a test binary on a virtual X server and keeps the screenshots
# they take in the given folder: screenshots.sh BINARY FOLDER GTEST_FILTER NAME.
set -uo pipefail
tests="$1"
shots="$2"
filter="$3"
test_name="$4"
source "$(dirname "$0")/xvfb-session.sh"

rm -rf "$shots" && mkdir -p "$shots"
WEXLET_TEST_PLATFORM=xcb WEXLET_SCREENSHOT_DIR="$shots" "$tests" --gtest_filter="$filter" || exit 1
count=$(find "$shots" -name '*.png' | wc -l)
[ "$count" -gt 0 ] || fail "no screenshot was written"
echo "$test_name: $count screenshots in $shots"

#!/usr/bin/env bash
# Runs the journey test of the given test binary on a virtual X server and keeps the
# screenshot of every stage in the given folder.
set -uo pipefail
tests="$1"
shots="$2"
test_name=journey
source "$(dirname "$0")/xvfb-session.sh"

rm -rf "$shots" && mkdir -p "$shots"
WEXLET_TEST_PLATFORM=xcb WEXLET_SCREENSHOT_DIR="$shots" "$tests" --gtest_filter='Journey.*' || exit 1
count=$(find "$shots" -name 'journey-*.png' | wc -l)
[ "$count" -gt 0 ] || fail "no screenshot was written"
echo "journey: $count screenshots in $shots"

#!/usr/bin/env bash
# Installs what is missing, builds wexlet and runs every test: once on the optimised
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then prints the
# benchmark figures (figures only, never a pass or fail). Between them, every fuzz target runs
# for WEXLET_FUZZ_SECONDS (60 by default; WEXLET_SKIP_FUZZ=1 leaves the fuzzing out).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)

./scripts/build.sh --werror
(cd build && ctest --output-on-failure -j "$jobs" --timeout 900)

./scripts/build.sh --sanitize --werror
# The optimised run above kills the crash-test child 200 times; under the sanitizers a
# shorter run checks the same steps for memory errors.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  WEXLET_CRASH_KILLS=${WEXLET_SANITIZE_CRASH_KILLS:-60} ctest --output-on-failure -j "$jobs" --timeout 1800)

if [ "${WEXLET_SKIP_FUZZ:-0}" != "1" ]; then
  ./scripts/fuzz.sh "${WEXLET_FUZZ_SECONDS:-60}"
fi

if [ "${WEXLET_SKIP_BENCH:-0}" != "1" ]; then
  ./scripts/bench.sh --quick
fi
echo "test: every test passed"

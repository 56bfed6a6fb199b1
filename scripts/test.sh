#!/usr/bin/env bash
# Installs what is missing, builds wexlet and runs every test: once on the optimised
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then prints the
# benchmark figures (figures only, never a pass or fail). Between them, every fuzz target runs
# for WEXLET_FUZZ_SECONDS (60 by default; WEXLET_SKIP_FUZZ=1 leaves the fuzzing out).
# Each next build runs at a lower priority beside the test run before it (the sanitizer build
# beside the optimised tests, the fuzz build beside the sanitizer tests), never beside another
# build: two builds at once can ask for more memory than the machine has, and a machine short of
# memory slows every compiler down many times over. A build takes as many parallel jobs as the
# cores and the memory available allow (scripts/jobs.sh; a test needs less than a compiler);
# WEXLET_JOBS=<n> sets them. The trees keep line tables only as debug information
# (WEXLET_DEBUG_INFO=full keeps all of it). Each phase prints the minutes it ended at.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

./scripts/setup.sh
export WEXLET_DEBUG_INFO=${WEXLET_DEBUG_INFO:-lines}
test_jobs=$(WEXLET_JOB_MB=768 wexlet_jobs)
build_jobs=$(wexlet_jobs)
fuzz=1
[ "${WEXLET_SKIP_FUZZ:-0}" = "1" ] && fuzz=0

# A build in the background runs in a session of its own, so that stopping it stops its compilers.
stop() { [ -n "${1:-}" ] && kill -- "-$1" 2>/dev/null; return 0; }

# Waits for a build started in the background; on failure shows its log and stops.
finish() {
  local pid=$1 log=$2
  if ! wait "$pid"; then
    cat "$log" >&2
    echo "test: the build logged in $log failed" >&2
    exit 1
  fi
  tail -n 1 "$log"
}

started=$SECONDS
phase() { printf 'test: %s at %d min %02d s\n' "$1" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

WEXLET_JOBS=$build_jobs ./scripts/build.sh --werror
phase "optimised build done"
WEXLET_JOBS=$build_jobs setsid nice -n 10 ./scripts/build.sh --sanitize --werror >build/sanitize-build.log 2>&1 &
sanitize_build=$!
(cd build && ctest --output-on-failure -j "$test_jobs" --timeout 900) || { stop "$sanitize_build"; exit 1; }
phase "optimised tests done"
finish "$sanitize_build" build/sanitize-build.log
phase "sanitizer build done"

if [ "$fuzz" = "1" ]; then
  setsid nice -n 10 ./scripts/fuzz.sh --build-only >build/fuzz-build.log 2>&1 &
  fuzz_build=$!
fi
# The optimised run above kills the crash-test child 200 times; under the sanitizers a
# shorter run checks the same steps for memory errors.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  WEXLET_CRASH_KILLS=${WEXLET_SANITIZE_CRASH_KILLS:-60} ctest --output-on-failure -j "$test_jobs" --timeout 900) ||
  { [ "$fuzz" = "1" ] && stop "$fuzz_build"; exit 1; }
phase "sanitizer tests done"

if [ "$fuzz" = "1" ]; then
  finish "$fuzz_build" build/fuzz-build.log
  ./scripts/fuzz.sh "${WEXLET_FUZZ_SECONDS:-60}"
  phase "fuzzing done"
fi

if [ "${WEXLET_SKIP_BENCH:-0}" != "1" ]; then
  ./scripts/bench.sh --quick
  phase "benchmarks done"
fi
echo "test: every test passed"

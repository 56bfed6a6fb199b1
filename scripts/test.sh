#!/usr/bin/env bash
# Installs what is missing, builds wexlet and runs every test: once on the optimised
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then prints the
# benchmark figures (figures only, never a pass or fail). Between them, every fuzz target runs
# for WEXLET_FUZZ_SECONDS (60 by default; WEXLET_SKIP_FUZZ=1 leaves the fuzzing out).
# The sanitizer build runs from the start at a lower priority beside the optimised build and
# its test run, on the compile jobs the memory leaves over; the fuzz build runs beside the
# sanitizer test run. The optimised build takes as many parallel jobs as the cores and the
# memory available allow (scripts/jobs.sh; a test needs less than a compiler); WEXLET_JOBS=<n>
# sets them. The trees keep line tables only as debug information (WEXLET_DEBUG_INFO=full keeps
# all of it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

./scripts/setup.sh
export WEXLET_DEBUG_INFO=${WEXLET_DEBUG_INFO:-lines}
test_jobs=$(WEXLET_JOB_MB=768 wexlet_jobs)
build_jobs=$(wexlet_jobs)
memory_jobs=$(wexlet_jobs_for "$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)" 4096)
sanitize_jobs=$((memory_jobs - build_jobs))
[ "$sanitize_jobs" -lt 1 ] && sanitize_jobs=1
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

mkdir -p build
WEXLET_JOBS=$sanitize_jobs setsid nice -n 10 ./scripts/build.sh --sanitize --werror >build/sanitize-build.log 2>&1 &
sanitize_build=$!
WEXLET_JOBS=$build_jobs ./scripts/build.sh --werror || { stop "$sanitize_build"; exit 1; }
(cd build && ctest --output-on-failure -j "$test_jobs" --timeout 900) || { stop "$sanitize_build"; exit 1; }
finish "$sanitize_build" build/sanitize-build.log

if [ "$fuzz" = "1" ]; then
  setsid nice -n 10 ./scripts/fuzz.sh --build-only >build/fuzz-build.log 2>&1 &
  fuzz_build=$!
fi
# The optimised run above kills the crash-test child 200 times; under the sanitizers a
# shorter run checks the same steps for memory errors.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  WEXLET_CRASH_KILLS=${WEXLET_SANITIZE_CRASH_KILLS:-60} ctest --output-on-failure -j "$test_jobs" --timeout 1800) ||
  { [ "$fuzz" = "1" ] && stop "$fuzz_build"; exit 1; }

if [ "$fuzz" = "1" ]; then
  finish "$fuzz_build" build/fuzz-build.log
  ./scripts/fuzz.sh "${WEXLET_FUZZ_SECONDS:-60}"
fi

if [ "${WEXLET_SKIP_BENCH:-0}" != "1" ]; then
  ./scripts/bench.sh --quick
fi
echo "test: every test passed"

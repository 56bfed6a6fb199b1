#!/usr/bin/env bash
# Runs the benchmarks and prints their figures.
#   scripts/bench.sh          full runs
#   scripts/bench.sh --quick  one short pass of each (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
[ -d build ] || ./scripts/build.sh
jobs=$(wexlet_jobs)
cmake --build build -j "$jobs" >/dev/null || { wexlet_build_failed "$jobs"; exit 1; }
args=()
if [ "${1:-}" = "--quick" ]; then args+=(--benchmark_min_time=0.01); fi
for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "${args[@]}"
done
# One fresh process reading and previewing a 100,000-row statement against the demo library:
# the process prints its passes, the shell's time gives the whole process.
echo "== read and preview 100,000 rows as a whole process"
statement=$(mktemp --suffix=.csv)
trap 'rm -f "$statement"' EXIT
build/bench/bench_import --write-statement="$statement"
TIMEFORMAT='whole process: %R s wall, %U s user, %S s sys'
time build/bench/bench_import --preview-process="$statement"
# The same for the two largest statements the reader takes, for their peak resident memory
# against the file (goal 8 x): 40 MB of long rows and 39 MB of about 820,000 short ones.
if [ "${1:-}" != "--quick" ]; then
  for kind in large short; do
    echo "== read and preview the $kind statement as a whole process"
    build/bench/bench_import --write-$kind-statement="$statement"
    time build/bench/bench_import --preview-process="$statement"
  done
fi

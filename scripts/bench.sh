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

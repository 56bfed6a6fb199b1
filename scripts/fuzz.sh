#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs every target at once,
# each for the given number of seconds, from the seed corpora in fuzz/corpus/<target>/.
#   scripts/fuzz.sh            60 seconds each (CI)
#   scripts/fuzz.sh 3600       one hour each
#   scripts/fuzz.sh --build-only   builds the targets and runs nothing
# Fails when any target reports a crash, a leak, a sanitizer finding, a timeout or an
# out-of-memory; the input is then left as build-fuzz/findings/<target>/crash-* (or
# leak-*, timeout-*, oom-*). Compile jobs follow the cores and the memory available
# (scripts/jobs.sh); WEXLET_FUZZ_JOBS or WEXLET_JOBS sets them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
seconds=${1:-60}
root=$(pwd)
dir=build-fuzz
debug=()
[ -n "${WEXLET_DEBUG_INFO:-}" ] && debug=(-DWEXLET_DEBUG_INFO="$WEXLET_DEBUG_INFO")
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLET_FUZZ=ON \
  -DWEXLET_TESTS=OFF -DWEXLET_BENCH=OFF -DWEXLET_APP=OFF "${debug[@]}" >/dev/null
jobs=${WEXLET_FUZZ_JOBS:-$(wexlet_jobs)}
cmake --build "$dir" -j "$jobs" || { wexlet_build_failed "$jobs"; exit 1; }
if [ "$build_only" = "1" ]; then echo "fuzz: targets built in $dir/"; exit 0; fi

targets=()
for t in "$dir"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
echo "fuzz: ${#targets[@]} targets, ${seconds} s each"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  work="$dir/findings/$t"
  rm -rf "$work" && mkdir -p "$work/corpus"
  # A target's working corpus starts from its seeds and grows in build-fuzz only.
  cp -r fuzz/corpus/"$t"/. "$work/corpus/" 2>/dev/null || true
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  (
    cd "$work"
    TMPDIR="$PWD" "$root/$dir/fuzz/$t" corpus "${dict[@]}" -max_total_time="$seconds" \
      -max_len=65536 -rss_limit_mb=2560 -timeout=25 -print_final_stats=1 >log.txt 2>&1
  ) &
  pids+=($!)
done

failed=()
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${targets[$i]}"); fi
done
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/findings/$t/log.txt" | grep -o '[0-9]*$' || echo 0)
  printf 'fuzz: %-20s %10s inputs\n' "$t" "$runs"
done
if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    echo "fuzz: $t FAILED; see $dir/findings/$t/log.txt" >&2
    tail -n 40 "$dir/findings/$t/log.txt" >&2
  done
  exit 1
fi
echo "fuzz: no crash, leak or timeout in ${#targets[@]} targets"

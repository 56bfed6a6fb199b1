#!/usr/bin/env bash
# The build scripts' job counts, what run.sh builds, and the hint a failed build gives.
# Runs copies of the scripts in a scratch folder with a stand-in cmake that records its
# arguments, so nothing is configured or built.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0

expect() {  # expect <what> <expected> <actual>
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

source "$root/scripts/jobs.sh"

# Job counts: one per 1.5 GB available, at least 1, at most the cores.
while read -r available cores per_job expected; do
  [ "$per_job" = "-" ] && per_job=""
  [ "$available" = "-" ] && available=""
  expect "jobs for ${available:-no figure} kB, $cores cores, ${per_job:-default} MB a job" "$expected" \
    "$(WEXLET_JOB_MB=$per_job wexlet_jobs_for "$available" "$cores")"
done <<'TABLE'
21497132 15 - 13
104857600 8 - 8
3145728 8 - 2
1048576 8 - 1
0 8 - 1
- 6 - 6
3145728 8 768 4
3145728 0 - 1
TABLE

expect "WEXLET_JOBS sets the count" "3" "$(WEXLET_JOBS=3 wexlet_jobs)"
for bad in 0 -2 abc 1.5; do
  out=$(WEXLET_JOBS=$bad wexlet_jobs 2>&1); rc=$?
  expect "WEXLET_JOBS=$bad refused" "2: jobs: WEXLET_JOBS must be a positive whole number, not \"$bad\"" "$rc: $out"
done
count=$(unset WEXLET_JOBS; wexlet_jobs)
expect "this machine's count is between 1 and nproc" "yes" \
  "$([ "$count" -ge 1 ] && [ "$count" -le "$(nproc)" ] && echo yes || echo "no ($count)")"

# A scratch copy of the scripts with stand-ins for the package check, cmake and the app.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/repo/scripts" "$scratch/bin" "$scratch/repo/build/src/LorrimaxApp"
cp "$root"/scripts/*.sh "$scratch/repo/scripts/"
printf '#!/bin/sh\necho "setup: every package is installed"\n' >"$scratch/repo/scripts/setup.sh"
printf '#!/bin/sh\necho "app: $*"\n' >"$scratch/repo/build/src/LorrimaxApp/wexlet"
cat >"$scratch/bin/cmake" <<'STUB'
#!/bin/sh
echo "$*" >>"$CMAKE_CALLS"
case "$*" in --build*) [ -z "${CMAKE_FAIL_BUILD:-}" ] || { echo "c++: fatal error: Killed signal terminated program cc1plus" >&2; exit 1; } ;; esac
exit 0
STUB
chmod +x "$scratch"/repo/scripts/*.sh "$scratch/bin/cmake" "$scratch/repo/build/src/LorrimaxApp/wexlet"

run() {  # run <env...> -- <script> <args...>: prints stdout, then "== stderr", then stderr
  (
    cd "$scratch"
    : >calls
    env -u WEXLET_ENTRY -u WEXLET_DEBUG_INFO PATH="$scratch/bin:$PATH" CMAKE_CALLS="$scratch/calls" "$@" >out 2>err
    echo "rc=$?"
    cat out
  )
}

result=$(run WEXLET_JOBS=5 repo/scripts/run.sh --demo)
expect "run.sh output" "rc=0
setup: every package is installed
build: done in build/ (5 parallel jobs)
app: --demo" "$result"
expect "run.sh builds only the application" "-S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
--build build -j 5 --target wexlet" "$(cat "$scratch/calls")"

result=$(run WEXLET_JOBS=6 CMAKE_FAIL_BUILD=1 repo/scripts/run.sh)
expect "run.sh after a failed build" "rc=1
setup: every package is installed" "$result"
expect "a failed build says how to retry" "c++: fatal error: Killed signal terminated program cc1plus
build: the build failed with 6 parallel job(s).
build: if a compiler was killed for lack of memory (\"Killed signal terminated program\"),
build: retry with fewer jobs: WEXLET_JOBS=3 ./scripts/run.sh" "$(cat "$scratch/err")"

result=$(run WEXLET_JOBS=1 CMAKE_FAIL_BUILD=1 repo/scripts/build.sh --sanitize)
expect "a failed one-job build" "c++: fatal error: Killed signal terminated program cc1plus
build: the build failed with 1 parallel job(s).
build: if a compiler was killed for lack of memory, close other programs and retry." "$(cat "$scratch/err")"
expect "the sanitizer build builds everything with the capped jobs" \
  "-S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLET_SANITIZE=ON -DWEXLET_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
--build build-sanitize -j 1" "$(cat "$scratch/calls")"

result=$(run WEXLET_JOBS=4 repo/scripts/fuzz.sh --build-only)
expect "fuzz.sh builds with the capped jobs" "--build build-fuzz -j 4" "$(sed -n 2p "$scratch/calls")"

# The debug information a tree keeps is set only when asked for, so a tree configured by the
# test command is not configured back (and rebuilt) by a plain build.
result=$(run WEXLET_JOBS=2 WEXLET_DEBUG_INFO=lines repo/scripts/build.sh --sanitize)
expect "a build asked for line tables configures them" \
  "-S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLET_SANITIZE=ON -DWEXLET_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DWEXLET_DEBUG_INFO=lines" \
  "$(sed -n 1p "$scratch/calls")"
result=$(run WEXLET_JOBS=2 WEXLET_DEBUG_INFO=lines repo/scripts/fuzz.sh --build-only)
expect "the fuzz build asked for line tables configures them" "yes" \
  "$(sed -n 1p "$scratch/calls" | grep -q -- '-DWEXLET_DEBUG_INFO=lines' && echo yes || echo no)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "scripts: every check passed"

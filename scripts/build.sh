#!/usr/bin/env bash
# Configures and builds wexlet.
#   scripts/build.sh              optimised build with debug information, in build/
#   scripts/build.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-sanitize/
#   scripts/build.sh --werror     warnings are errors (CI)
#   scripts/build.sh --app        only the application (no tests or benchmarks)
# WEXLET_DEBUG_INFO=lines keeps line tables only as debug information (what the test command
# builds with); =full the whole of it; unset, the tree keeps what it was configured with.
# Parallel jobs follow the cores and the memory available (scripts/jobs.sh); WEXLET_JOBS=<n>
# sets them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

dir=build
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
for arg in "$@"; do
  case "$arg" in
    --sanitize) dir=build-sanitize; options+=(-DWEXLET_SANITIZE=ON -DWEXLET_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    --werror) options+=(-DWEXLET_WERROR=ON) ;;
    --app) targets=(--target wexlet) ;;
    *) echo "build: unknown option $arg" >&2; exit 2 ;;
  esac
done

[ -n "${WEXLET_DEBUG_INFO:-}" ] && options+=(-DWEXLET_DEBUG_INFO="$WEXLET_DEBUG_INFO")
jobs=$(wexlet_jobs)
cmake -S . -B "$dir" "${options[@]}" >/dev/null
if ! cmake --build "$dir" -j "$jobs" "${targets[@]}"; then
  wexlet_build_failed "$jobs"
  exit 1
fi
echo "build: done in $dir/ ($jobs parallel jobs)"

#!/usr/bin/env bash
# Configures and builds wexlet.
#   scripts/build.sh              optimised build with debug information, in build/
#   scripts/build.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-sanitize/
#   scripts/build.sh --werror     warnings are errors (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
for arg in "$@"; do
  case "$arg" in
    --sanitize) dir=build-sanitize; options+=(-DWEXLET_SANITIZE=ON -DWEXLET_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    --werror) options+=(-DWEXLET_WERROR=ON) ;;
    *) echo "build: unknown option $arg" >&2; exit 2 ;;
  esac
done

cmake -S . -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir"
echo "build: done in $dir/"

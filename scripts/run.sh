#!/usr/bin/env bash
# Installs what is missing, builds the application (not the tests or benchmarks) and starts it.
# Arguments are passed to the application ("--demo" opens the separate demo library).
# WEXLET_JOBS=<n> sets the number of parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh   # a failed build names this script in its retry hint
./scripts/setup.sh
./scripts/build.sh --app
exec build/src/LorrimaxApp/wexlet "$@"

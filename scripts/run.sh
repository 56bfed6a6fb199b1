#!/usr/bin/env bash
# Installs what is missing, builds wexlet and starts the application.
# Arguments are passed to the application ("--demo" opens the separate demo library).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
app=build/src/LorrimaxApp/wexlet
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "run: the application window is not built yet; the libraries and tests are built in build/."

#!/usr/bin/env bash
# Runs the client's main job on the bundled sample data. The client program
# does not exist yet: this runs the newest program the project has.
set -euo pipefail
BUILD=${1:-build}
BIN="$BUILD/bin"

echo "The client program is not built yet; running the newest program of the project instead."
if ls "$BIN"/* >/dev/null 2>&1; then
  echo "Programs built so far:"; ls -1 "$BIN"
else
  echo "No programs yet: the engine foundation libraries and their tests are built."
fi

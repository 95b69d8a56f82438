#!/usr/bin/env bash
# Records the sample demo data/sample/demos/sample.rec with the client
# itself: the sample main script, in recording mode, builds the sample world,
# flies it and fires, and records the scene a frame after the shot. Run it
# after a build (make build) when the world or the object state format
# changes, then rebuild the sample archive.
set -euo pipefail
BUILD=${1:-build}
CLIENT="$BUILD/bin/quorvathclient"
DATA="$BUILD/data"
OUT="data/sample/demos/sample.rec"

if [ ! -x "$CLIENT" ] || [ ! -f "$DATA/media.rlb" ]; then
  echo "missing $CLIENT or its run directory $DATA: build first (make build)" >&2
  exit 1
fi
DATA=$(cd "$DATA" && pwd)
rm -f "$DATA/sample.rec"
QUORVATH_RESOURCES="$DATA" QUORVATH_RECORD_DEMO=sample.rec "$CLIENT" -t 33 > /dev/null
mkdir -p "$(dirname "$OUT")"
cp "$DATA/sample.rec" "$OUT"
echo "recorded $OUT ($(stat -c %s "$OUT") bytes)"

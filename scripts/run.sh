#!/usr/bin/env bash
# Runs the client's main job: the client program, headless, in the run
# directory the build made from data/ (<build>/data: the sample archive, the
# stand-in render and sound drivers, config.ini). The sample main script
# "qd/qd.lua" builds a small scene, runs a few hundred frames, reports what
# it saw and quits. The client writes only inside that directory; its log
# is "errors.log" there, shown below.
set -euo pipefail
BUILD=${1:-build}
CLIENT="$BUILD/bin/quorvathclient"
DATA="$BUILD/data"

if [ ! -x "$CLIENT" ] || [ ! -f "$DATA/media.rlb" ] || [ ! -d "$DATA/drivers" ]; then
  echo "missing $CLIENT or its run directory $DATA: build first (make build)" >&2
  exit 1
fi
DATA=$(cd "$DATA" && pwd)

echo "running the client in $DATA"
status=0
QUORVATH_RESOURCES="$DATA" "$CLIENT" || status=$?
echo
echo "--- $DATA/errors.log ---"
cat "$DATA/errors.log"
echo
echo "client exit status: $status"
exit $status

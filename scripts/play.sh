#!/usr/bin/env bash
# Plays the sample in a window: the client program with the OpenGL render
# driver, in a run directory of its own (<build>/play) beside the headless
# one, so `make run` stays as it is. Needs a display (DISPLAY or
# WAYLAND_DISPLAY); the client's log is "errors.log" there.
set -euo pipefail
BUILD=${1:-build}
CLIENT="$BUILD/bin/quorvathclient"
DATA="$BUILD/data"
PLAY="$BUILD/play"

if [ ! -x "$CLIENT" ] || [ ! -f "$DATA/media.rlb" ] || [ ! -f "$DATA/drivers/nqglopengl.so" ]; then
  echo "missing $CLIENT, $DATA/media.rlb or the OpenGL driver: build first (make play)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
  exit 1
fi
mkdir -p "$PLAY/drivers"
cp -f "$DATA/media.rlb" "$DATA/quorvath.lfv" "$PLAY/"
cp -f "$DATA/drivers/nqglopengl.so" "$DATA/drivers/capturesound.so" "$PLAY/drivers/"
printf '[Quorvath]\nVideoDriver=OpenGL\nfirsttime=0\nmultithreaded=1\n' > "$PLAY/config.ini"
PLAY=$(cd "$PLAY" && pwd)
echo "playing in a window from $PLAY"
status=0
QUORVATH_RESOURCES="$PLAY" "$CLIENT" || status=$?
echo "client exit status: $status (log: $PLAY/errors.log)"
exit $status

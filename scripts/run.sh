#!/usr/bin/env bash
# Runs the client's main job. The client program does not exist yet: this
# runs the demo client of the game-server link against the stand-in game
# server, both on the loopback address.
set -euo pipefail
BUILD=${1:-build}
BIN="$BUILD/bin"

echo "The client program does not exist yet; this demo runs instead:"
echo "the demo client (wgafdemo) logs in to the stand-in game server (gameserver) on 127.0.0.1."

for program in gameserver wgafdemo; do
  if [ ! -x "$BIN/$program" ]; then
    echo "missing $BIN/$program: build first (make build)" >&2
    exit 1
  fi
done

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A fresh account for this run; the password stays out of command lines.
PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
umask 077
printf 'demo:%s\n' "$PASSWORD" > "$WORK/accounts"

"$BIN/gameserver" --port 0 --accounts "$WORK/accounts" --once --seconds 120 > "$WORK/server.log" 2>&1 &
SERVER_PID=$!

PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/^gameserver listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/server.log")
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "the stand-in game server did not start:" >&2
  cat "$WORK/server.log" >&2
  exit 1
fi
echo "stand-in game server on 127.0.0.1:$PORT"
echo
echo "--- demo client ---"
status=0
QUORVATH_PASSWORD="$PASSWORD" "$BIN/wgafdemo" --port "$PORT" 127.0.0.1 demo || status=$?
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""
echo
echo "--- stand-in game server ---"
cat "$WORK/server.log"
exit $status

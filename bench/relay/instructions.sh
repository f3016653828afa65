#!/bin/sh
# Counts the relay's user-space instructions per forwarded message under
# callgrind: steadier than CPU time on a shared machine, where time
# measurements swing with the neighbours' load. Kernel time is not counted.
# Usage: bench/relay/instructions.sh [BUILD_DIR] [ROOMS] [SECONDS]
#   (BUILD_DIR defaults to build; 10 rooms for 4 s: callgrind runs ~50x slower)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
rooms=${2:-10}
seconds=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$work/cg.out" \
  "$build/relay/vantelo-relay" --listen 127.0.0.1:0 --threads 1 --log-level info \
  --ip-rate 1e9 --ip-burst 1e9 --ip-connections 1000000 --idle-timeout 3600 2>"$work/relay.log" &
relay=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/relay.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "relay did not start" >&2; kill "$relay"; exit 1; }

"$build/bench/relay/relay-loadgen" "$port" "$rooms" 1 "$seconds" >"$work/load.out" &
load=$!
until grep -q measuring "$work/load.out" 2>/dev/null; do sleep 0.05; done
callgrind_control -z "$relay" >/dev/null 2>&1   # count only the measured window
wait "$load"
callgrind_control -d "$relay" >/dev/null 2>&1
kill -INT "$relay"
wait "$relay" || true

received=$(sed -n 's/.*"received":\([0-9]*\).*/\1/p' "$work/load.out" | tail -1)
total=$(callgrind_annotate "$work/cg.out.1" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
echo "messages forwarded: $received"
echo "instructions: $total"
echo "instructions per message: $((total / received))"

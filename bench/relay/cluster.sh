#!/bin/sh
# Runs the relay benchmark behind HAProxy (needs haproxy; redis-server for
# the shared-room setups).
# Usage: bench/relay/cluster.sh [BUILD_DIR] [cluster.js options...]   (BUILD_DIR defaults to build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
[ $# -gt 0 ] && shift
ulimit -n "$(ulimit -Hn)"
exec node "$here/cluster.js" --relay "$build/relay/vantelo-relay" --loadgen "$build/bench/relay/relay-loadgen" "$@"

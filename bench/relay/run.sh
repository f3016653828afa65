#!/bin/sh
# Runs the relay benchmark with enough file descriptors for the idle test.
# Usage: bench/relay/run.sh [BUILD_DIR] [bench.js options...]   (BUILD_DIR defaults to build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
[ $# -gt 0 ] && shift
# The idle test needs one descriptor per connection on each side.
ulimit -n "$(ulimit -Hn)"
exec node "$here/bench.js" --relay "$build/relay/vantelo-relay" --loadgen "$build/bench/relay/relay-loadgen" "$@"

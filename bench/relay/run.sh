#!/bin/sh
# Runs the relay benchmark with enough file descriptors for the idle test.
# Usage: bench/relay/run.sh [path/to/vantelo-relay] [bench.js options...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
relay=${1:-$here/../../build/relay/vantelo-relay}
[ $# -gt 0 ] && shift
# The idle test needs one descriptor per connection on each side.
ulimit -n "$(ulimit -Hn)"
exec node "$here/bench.js" --relay "$relay" "$@"

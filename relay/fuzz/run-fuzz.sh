#!/bin/sh
# Builds the relay's fuzz target with clang and libFuzzer and runs it for a
# bounded time. Usage: run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -eu
src=$1
out=$2
seconds=${3:-20}
cxx=${CLANGXX:-clang++}
command -v "$cxx" >/dev/null || { echo "run-fuzz: $cxx not found (apt-get install clang)" >&2; exit 1; }

mkdir -p "$out/corpus"
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/relay/src" \
  "$src"/relay/src/core/*.cpp "$src/relay/fuzz/relay_fuzz.cpp" \
  -o "$out/relay_fuzz"

# New inputs go to the build tree's corpus; the seeds in the source tree stay as they are.
cd "$out"
exec ./relay_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  corpus "$src/relay/fuzz/seeds"

#!/usr/bin/env bash
# The package tests' fixture: builds the packages from the build in $1 into
# $2, as scripts/package does, and unpacks each into $2/root/<package>, so
# that the tests look at what a user would install without installing it.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out/root"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
for deb in "$out"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -x "$deb" "$out/root/$package"
done

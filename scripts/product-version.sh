#!/bin/bash
# Prints the product version as CMake wrote it into a configured tree, from
# project(VERSION) in CMakeLists.txt.
#   product-version.sh BUILD_TREE
set -euo pipefail
header=$1/generated/korva_version.h
version=$(sed -n 's/^#define KORVA_PRODUCT_VERSION "\(.*\)"$/\1/p' "$header")
[ -n "$version" ] || { echo "no product version in $header (configure the tree first)" >&2; exit 1; }
echo "$version"

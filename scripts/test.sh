#!/bin/bash
# Installs what is missing, builds every tree and runs every test: the native
# tests over the POSIX stand-in (also under AddressSanitizer and UBSan), the
# fuzz targets for a bounded number of runs, and the real korvaDSP.spi under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in native native-asan fuzz win32; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

for preset in native native-asan win32; do
  echo "== test: $preset"
  ctest --preset "$preset" -j "$jobs"
done

echo "== test: fuzz"
ctest --test-dir build/fuzz -L fuzz -j "$jobs" --output-on-failure

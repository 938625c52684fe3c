#!/bin/bash
# Installs what is missing, builds every tree and runs every test: the native
# tests over the POSIX stand-in (also under AddressSanitizer and UBSan), the
# fuzz targets for a bounded number of runs, the real korvaDSP.spi under
# 32-bit Wine and korvaDSP.sph under 64-bit Wine, and the release archive
# unpacked as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh all

jobs=$(nproc)
for preset in native native-asan fuzz win32 win64; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Both builds are there now: the test that holds their PNG files to each
# other must run, not skip.
export KORVA_BOTH_BUILDS=required
for preset in native native-asan win32 win64; do
  echo "== test: $preset"
  ctest --preset "$preset" -j "$jobs"
done

echo "== test: fuzz"
ctest --test-dir build/fuzz -L fuzz -j "$jobs" --output-on-failure

echo "== release"
JOBS=$jobs bash scripts/release.sh
bash tests/release/check_release.sh "dist/korvaDSP-$(bash scripts/product-version.sh build/win32).zip" \
  sample build/win32 build/win64

echo "== test: web"
bash tests/web/run.sh

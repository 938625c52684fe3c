#!/bin/bash
# The main job: installs what is missing, builds both trees, and converts the
# bundled sample data set (sample/) in both palette banks
#   natively, to PNG with a gallery:                   out/native/
#   through the real korvaDSP.spi under Wine, to BMP:  out/wine/
# then prints where the gallery is.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash scripts/install-deps.sh native windows

jobs=$(nproc)
for preset in native win32; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Windows sees the Linux file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

echo "== convert natively (PNG)"
build/native/korvadsp convert sample -o out/native --bank both --format png --gallery --force

echo "== convert under Wine with korvadsp.exe and korvaDSP.spi (BMP)"
tests/wine/wine-run.sh build/win32/wine-prefix build/win32/korvadsp.exe convert \
  "$(windows_path "$repo/sample")" -o "$(windows_path "$repo/out/wine")" \
  --bank both --format bmp --gallery --force

echo "== compare: the same pictures natively as BMP, byte for byte"
native_bmp=$(mktemp -d)
trap 'rm -rf "$native_bmp"' EXIT
build/native/korvadsp convert sample -o "$native_bmp" --bank both --format bmp --quiet
(cd "$native_bmp" && find . -name '*.bmp' | sort) | while read -r picture; do
  cmp "$native_bmp/$picture" "out/wine/$picture"
done
echo "native and Wine pictures are identical"

echo
echo "gallery (PNG, native):     $repo/out/native/index.html"
echo "gallery (BMP, under Wine): $repo/out/wine/index.html"

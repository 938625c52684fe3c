#!/bin/bash
# Builds both plug-ins and the converter and packs what a Windows user
# downloads: dist/korvaDSP-<version>.zip (the version of project() in
# CMakeLists.txt, as CMake writes it into the tree), flat, holding
#   korvaDSP.spi   32-bit hosts (the win32 tree)
#   korvaDSP.sph   64-bit hosts (the win64 tree)
#   korvadsp.exe   the converter, beside the .spi it loads (the win32 tree)
#   LICENSE, README.txt, and korvaDSP.txt (the Japanese readme, Shift-JIS)
# The readmes are made from release/ with CRLF line ends. Files carry the
# time of the last commit (or SOURCE_DATE_EPOCH), so the same tree packs the
# same archive.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows release >/dev/null
jobs=${JOBS:-$(nproc)}
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
done
version=$(bash scripts/product-version.sh build/win32)
archive=dist/korvaDSP-$version.zip
stage=build/release/korvaDSP-$version
cmake --build --preset win32 -j "$jobs" --target korvaDSP korvadsp
cmake --build --preset win64 -j "$jobs" --target korvaDSP

rm -rf "$stage"
mkdir -p "$stage" dist
cp build/win32/korvaDSP.spi build/win32/korvadsp.exe build/win64/korvaDSP.sph LICENSE "$stage/"

with_crlf() { tr -d '\r' | sed 's/$/\r/'; }
with_crlf <release/README.txt >"$stage/README.txt"
# iconv fails on any character that code page 932 cannot write.
iconv -f UTF-8 -t CP932 release/korvaDSP.ja.utf8.txt | with_crlf >"$stage/korvaDSP.txt"

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
files=(korvaDSP.spi korvaDSP.sph korvadsp.exe korvaDSP.txt README.txt LICENSE)
for file in "${files[@]}"; do
  touch -d "@$epoch" "$stage/$file"
done

rm -f "$archive"
(cd "$stage" && TZ=UTC zip -q -X -D "$OLDPWD/$archive" "${files[@]}")
echo "$archive"

#!/bin/bash
# Builds both plug-ins and both converters and packs what a Windows user
# downloads: dist/korvaDSP-VERSION.zip, flat, holding
#   korvaDSP.spi    32-bit hosts (the win32 tree)
#   korvaDSP.sph    64-bit hosts (the win64 tree)
#   korvadsp.exe    the converter for 64-bit Windows, over the .sph beside it:
#                   its UTF-16 exports reach data below folders of any name
#   korvadsp32.exe  the converter for 32-bit Windows, over the .spi beside it
#                   (a folder the code page cannot spell by its short name)
#   korvaDSPThumb.dll  Explorer's thumbnails of DSP files (64-bit Windows),
#                   with install-thumbnails.cmd and uninstall-thumbnails.cmd,
#                   which register it for the user alone (regsvr32 /n /i:user)
#   LICENSE, README.txt, and korvaDSP.txt (the Japanese readme, Shift-JIS)
# Every text file has CRLF line ends; the readmes get the version, the
# release date and the addresses from the top CMakeLists.txt. Files carry the
# time of the last commit (or SOURCE_DATE_EPOCH), so the same tree packs the
# same archive.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows release >/dev/null

# One fact, one place: "set(KORVA_RELEASE_DATE 2026-12-21)" and the like.
fact() { sed -n "s/^set($1 \"\\{0,1\\}\\([^\")]*\\)\"\\{0,1\\})\$/\\1/p" CMakeLists.txt; }
version=$(sed -n 's/^project(korvaDSP VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
date=$(fact KORVA_RELEASE_DATE)
homepage=$(fact KORVA_HOMEPAGE)
issues=$(fact KORVA_ISSUES)
for value in "$version" "$date" "$homepage" "$issues"; do
  [ -n "$value" ] || { echo "release.sh: a fact is missing from CMakeLists.txt" >&2; exit 1; }
done

jobs=${JOBS:-$(nproc)}
archive=dist/korvaDSP-$version.zip
stage=build/release/korvaDSP-$version

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target korvaDSP korvadsp
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target korvaDSP korvadsp korvaDSPThumb

rm -rf "$stage"
mkdir -p "$stage" dist
cp build/win32/korvaDSP.spi build/win64/korvaDSP.sph "$stage/"
cp build/win64/korvadsp.exe "$stage/korvadsp.exe"
cp build/win32/korvadsp.exe "$stage/korvadsp32.exe"
cp build/win64/korvaDSPThumb.dll "$stage/"

with_crlf() { tr -d '\r' | sed 's/$/\r/'; }
fill_in() {
  sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$date|g" -e "s|@DATE_JA@|${date//-//}|g" \
      -e "s|@HOMEPAGE@|$homepage|g" -e "s|@ISSUES@|$issues|g"
}
with_crlf <LICENSE >"$stage/LICENSE"
for script in install-thumbnails.cmd uninstall-thumbnails.cmd; do
  with_crlf <"release/$script" >"$stage/$script"
done
fill_in <release/README.txt | with_crlf >"$stage/README.txt"
# iconv fails on any character that code page 932 cannot write.
fill_in <release/korvaDSP.ja.utf8.txt | iconv -f UTF-8 -t CP932 | with_crlf >"$stage/korvaDSP.txt"
if grep -l '@[A-Z_]*@' "$stage"/*.txt; then
  echo "release.sh: a readme holds a fact not filled in" >&2
  exit 1
fi

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
files=(korvaDSP.spi korvaDSP.sph korvadsp.exe korvadsp32.exe korvaDSPThumb.dll
  install-thumbnails.cmd uninstall-thumbnails.cmd korvaDSP.txt README.txt LICENSE)
for file in "${files[@]}"; do
  touch -d "@$epoch" "$stage/$file"
done

rm -f "$archive"
(cd "$stage" && TZ=UTC zip -q -X -D "$OLDPWD/$archive" "${files[@]}")
echo "$archive"

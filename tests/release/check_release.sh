#!/bin/bash
# The release archive as a Windows user gets it: its file list, the machine
# type of each binary, both plug-ins loaded by a host of their own width
# under Wine and decoding every picture of the sample, and the Japanese
# readme in code page 932 with CRLF line ends.
#   check_release.sh ARCHIVE SAMPLE_ROOT WIN32_TREE WIN64_TREE
set -euo pipefail

archive=$(realpath "$1")
sample=$(realpath "$2")
win32_tree=$(realpath "$3")
win64_tree=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../wine/wine-run.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- the file list --------------------------------------------------------------
listed=$(unzip -Z1 "$archive" | sort)
expected=$(printf '%s\n' LICENSE README.txt korvaDSP.spi korvaDSP.sph korvaDSP.txt korvadsp.exe |
  sort)
[ "$listed" = "$expected" ] || fail "the archive holds: $(echo $listed)"
unzip -q "$archive" -d "$work/unpacked"
unpacked=$work/unpacked

# --- machine types -------------------------------------------------------------
objdump=x86_64-w64-mingw32-objdump  # reads PE32 and PE32+ alike
machine_type() { "$objdump" -f "$1" | sed -n 's/.*file format //p'; }
for case in "korvaDSP.spi pei-i386" "korvaDSP.sph pei-x86-64" "korvadsp.exe pei-i386"; do
  read -r file format <<<"$case"
  actual=$(machine_type "$unpacked/$file")
  [ "$actual" = "$format" ] || fail "$file is '$actual', not $format"
done
"$objdump" -f "$unpacked/korvaDSP.sph" | grep -q 'architecture: i386:x86-64' ||
  fail "korvaDSP.sph is not for x86-64"

# --- each plug-in in a host of its width, on the sample ---------------------------
# The 32-bit host runs in the win32 tree's prefix, the 64-bit one in the
# win64 tree's.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
for case in "korvaDSP.spi win32 $win32_tree" "korvaDSP.sph win64 $win64_tree"; do
  read -r plugin arch tree <<<"$case"
  host=("$wine_run" "--$arch" "$tree/wine-prefix" "$tree/tools/susie_host/susie-host.exe")
  info=$("${host[@]}" info "$unpacked/$plugin" 2>&1) || fail "$plugin: the $arch host failed"
  grep -qxF "0: 00IN" <<<"$info" || fail "$plugin does not load in the $arch host: $info"
  for dsp in "$sample"/DSP/*.DSP; do
    name=$(basename "$dsp" .DSP)
    output=$("${host[@]}" picture "$unpacked/$plugin" "$dsp" "$work/$name.$arch.bmp" 2>&1) ||
      fail "$plugin: the host failed on $name"
    grep -qxF "GetPicture 0" <<<"$output" || fail "$plugin, $name: $output"
    python3 "$here/expected_bitmap.py" "$sample" "$name" "$work/$name.expected.bmp"
    cmp -s "$work/$name.$arch.bmp" "$work/$name.expected.bmp" ||
      fail "$plugin: $name is not the expected picture"
  done
done

# --- the Japanese readme -------------------------------------------------------------
readme=$unpacked/korvaDSP.txt
iconv -f CP932 -t UTF-8 "$readme" >"$work/readme.utf8" || fail "korvaDSP.txt is not code page 932"
lf=$(tr -cd '\n' <"$readme" | wc -c)
crlf=$(grep -c $'\r$' "$readme" || true)
cr=$(tr -cd '\r' <"$readme" | wc -c)
[ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] && [ "$cr" -eq "$lf" ] ||
  fail "korvaDSP.txt: $lf line feeds, $crlf after a CR, $cr CRs: not CRLF only"
[ -z "$(tail -c 2 "$readme" | od -An -tx1 | grep -v '0d 0a')" ] || fail "korvaDSP.txt: no CRLF at the end"
for heading in 概要 動作環境 インストール アンインストール 使い方 仕様と制限 履歴 著作権; do
  grep -q "■ $heading" "$work/readme.utf8" || fail "korvaDSP.txt has no section $heading"
done
for name in korvaDSP.spi korvaDSP.sph; do
  grep -q "$name" "$work/readme.utf8" || fail "korvaDSP.txt does not name $name"
done

# --- the English readme and the license -----------------------------------------------
grep -q "korvaDSP.sph" "$unpacked/README.txt" || fail "README.txt does not name korvaDSP.sph"
grep -q "MIT License" "$unpacked/LICENSE" && grep -q "the korvaDSP developers" "$unpacked/LICENSE" ||
  fail "LICENSE is not the MIT license of the korvaDSP developers"

[ $failed -eq 0 ] && echo "release: $(basename "$archive") holds what a user needs, and both plug-ins work"
exit $failed

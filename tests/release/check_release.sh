#!/bin/bash
# The release archive as a Windows user gets it: its file list, the machine
# type of each binary, both plug-ins loaded by a host of their own width
# under Wine and decoding every picture of the sample, both converters
# converting it from the unpacked archive by a drop, every text file with
# CRLF line ends, the thumbnail handler registered by its install script
# under 64-bit Wine and giving the sample's thumbnails, and the Japanese
# readme in code page 932 with the sections a Japanese user looks for.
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
expected=$(printf '%s\n' LICENSE README.txt korvaDSP.spi korvaDSP.sph korvaDSP.txt korvadsp.exe \
  korvadsp32.exe korvaDSPThumb.dll install-thumbnails.cmd uninstall-thumbnails.cmd | sort)
[ "$listed" = "$expected" ] || fail "the archive holds: $(echo $listed)"
unzip -q "$archive" -d "$work/unpacked"
unpacked=$work/unpacked

# --- machine types -------------------------------------------------------------
objdump=x86_64-w64-mingw32-objdump  # reads PE32 and PE32+ alike
machine_type() { "$objdump" -f "$1" | sed -n 's/.*file format //p'; }
for case in "korvaDSP.spi pei-i386" "korvaDSP.sph pei-x86-64" "korvadsp.exe pei-x86-64" \
  "korvadsp32.exe pei-i386" "korvaDSPThumb.dll pei-x86-64"; do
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

# --- both converters, from the archive, by a drop ------------------------------------
# Each finds its own plug-in beside itself: korvadsp.exe the .sph under
# 64-bit Wine, korvadsp32.exe the .spi under 32-bit Wine.
for case in "korvadsp.exe win64 $win64_tree" "korvadsp32.exe win32 $win32_tree"; do
  read -r program arch tree <<<"$case"
  cp -r "$sample" "$work/$arch-DATA"
  output=$("$wine_run" "--$arch" "$tree/wine-prefix" "$unpacked/$program" "Z:$work/$arch-DATA" 2>&1) ||
    fail "$program: a drop of the sample failed: $output"
  pictures=$(find "$work/$arch-DATA_png" -name '*.png' | wc -l)
  expected_pictures=$((2 * $(find "$sample" -iname '*.dsp' | wc -l)))
  [ "$pictures" -eq "$expected_pictures" ] ||
    fail "$program: $pictures pictures beside the dropped folder, not $expected_pictures"
  [ -f "$work/$arch-DATA_png/index.html" ] || fail "$program: no gallery beside the dropped folder"
done

# --- the thumbnail handler, installed from the archive -------------------------------
# install-thumbnails.cmd as a user runs it registers the DLL beside it for
# the user alone, and uninstall-thumbnails.cmd takes that away again; the
# archive's DLL gives the sample's thumbnails as the converter's PNGs (the
# win64 tree's test, pointed at the unpacked files).
grep -qF '"%SystemRoot%\System32\regsvr32.exe" /n /i:user "%~dp0korvaDSPThumb.dll"' \
  "$unpacked/install-thumbnails.cmd" || fail "install-thumbnails.cmd does not run regsvr32 /n /i:user"
grep -qF '"%SystemRoot%\System32\regsvr32.exe" /u /n /i:user "%~dp0korvaDSPThumb.dll"' \
  "$unpacked/uninstall-thumbnails.cmd" ||
  fail "uninstall-thumbnails.cmd does not run regsvr32 /u /n /i:user"
wine64=("$wine_run" --win64 "$win64_tree/wine-prefix")
user_server='HKCU\Software\Classes\CLSID\{9FF3131E-D886-45CB-B4D6-22513E2E79F1}\InprocServer32'
dll_path="Z:${unpacked//\//\\}\korvaDSPThumb.dll"
"${wine64[@]}" cmd /c "Z:$unpacked/install-thumbnails.cmd" >/dev/null 2>&1 ||
  fail "install-thumbnails.cmd failed"
registered=$("${wine64[@]}" reg query "$user_server" /ve 2>&1 | tr -d '\r') || true
grep -qiF "$dll_path" <<<"$registered" ||
  fail "install-thumbnails.cmd did not register $dll_path for the user: $registered"
"${wine64[@]}" cmd /c "Z:$unpacked/uninstall-thumbnails.cmd" >/dev/null 2>&1 ||
  fail "uninstall-thumbnails.cmd failed"
! "${wine64[@]}" reg query "$user_server" >/dev/null 2>&1 ||
  fail "uninstall-thumbnails.cmd left the user's registration behind"
"${wine64[@]}" "$win64_tree/tests/wine/thumbnail/thumbnail_wine_test.exe" \
  --gtest_filter='*SampleThumbnails*' "$unpacked/korvaDSP.sph" "$unpacked/korvaDSPThumb.dll" \
  "$unpacked/korvadsp.exe" "$sample" >"$work/thumbnails.log" 2>&1 ||
  fail "korvaDSPThumb.dll: the sample's thumbnails: $(tail -20 "$work/thumbnails.log")"

# --- every text file: CRLF only, and one at the end ----------------------------------
for text in korvaDSP.txt README.txt LICENSE install-thumbnails.cmd uninstall-thumbnails.cmd; do
  file=$unpacked/$text
  lf=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  cr=$(tr -cd '\r' <"$file" | wc -c)
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] && [ "$cr" -eq "$lf" ] ||
    fail "$text: $lf line feeds, $crlf after a CR, $cr CRs: not CRLF only"
  [ -z "$(tail -c 2 "$file" | od -An -tx1 | grep -v '0d 0a')" ] || fail "$text: no CRLF at the end"
  ! grep -q '@[A-Z_]*@' "$file" || fail "$text holds a fact not filled in"
done

# --- the Japanese readme -------------------------------------------------------------
readme=$unpacked/korvaDSP.txt
iconv -f CP932 -t UTF-8 "$readme" >"$work/readme.utf8" || fail "korvaDSP.txt is not code page 932"
for heading in 概要 動作環境 動作確認環境 インストール アンインストール 使い方 \
  "変換ツール（korvadsp.exe）" エクスプローラーのサムネイル表示 仕様と制限 免責事項 履歴 \
  配布元・連絡先 著作権; do
  grep -q "■ $heading" "$work/readme.utf8" || fail "korvaDSP.txt has no section $heading"
done
for name in korvaDSP.spi korvaDSP.sph korvadsp.exe korvadsp32.exe "korvadsp convert" \
  "korvadsp pack" "korvadsp palette" "_png" "Wine 8" korvaDSPThumb.dll install-thumbnails.cmd \
  uninstall-thumbnails.cmd "regsvr32 /n /i:user"; do
  grep -q "$name" "$work/readme.utf8" || fail "korvaDSP.txt does not tell of $name"
done
# The release date in the history, as a Japanese readme writes it.
grep -q '^  [0-9.]*  [0-9]\{4\}/[0-9][0-9]/[0-9][0-9]  ' "$work/readme.utf8" ||
  fail "korvaDSP.txt: no release date in the history"

# --- the English readme and the license -----------------------------------------------
for name in korvaDSP.sph korvadsp32.exe "korvadsp convert" "Drop a DSP file" \
  "Thumbnails in Explorer" korvaDSPThumb.dll install-thumbnails.cmd uninstall-thumbnails.cmd \
  "regsvr32 /n /i:user"; do
  grep -q "$name" "$unpacked/README.txt" || fail "README.txt does not tell of $name"
done
grep -q "MIT License" "$unpacked/LICENSE" && grep -q "the korvaDSP developers" "$unpacked/LICENSE" ||
  fail "LICENSE is not the MIT license of the korvaDSP developers"

[ $failed -eq 0 ] && echo "release: $(basename "$archive") holds what a user needs, and both plug-ins work"
exit $failed

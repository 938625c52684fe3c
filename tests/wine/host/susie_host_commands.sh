#!/bin/bash
# susie-host.exe end to end under Wine: each subcommand on a small data set
# written here, its printed answers and the bitmap file it writes.
#   susie_host_commands.sh SUSIE-HOST.EXE KORVADSP.SPI EMULATOR...
set -euo pipefail

host=$1
plugin=$2
shift 2
emulator=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

run() { "${emulator[@]}" "$host" "$@"; }

# Expects each given line among the command's output lines.
expect_lines() {
  local output=$1 what=$2 line
  shift 2
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$output" || fail "$what: no line '$line' in:"$'\n'"$output"
  done
}

mkdir -p "$work/DATA/Object" "$work/DATA/PICS"
head -c 64 /dev/zero | tr '\0' '\377' >"$work/DATA/Object/CHAR.PAL"
printf 'BAR,1,1\r\nFOO,2,1\r\n' >"$work/DATA/DSP.LST"
head -c 256 /dev/zero | tr '\0' '\021' >"$work/DATA/PICS/FOO.DSP"

expect_lines "$(run info "$plugin")" info "0: 00IN" "2: *.DSP" "3: KORVA DSP"

expect_lines "$(run version "$plugin")" version \
  "FileVersion 0.1.0.0" "FileFlags 0x28" "FileOS 0x4" "FileType 0x2" "Translation 0411 04B0" \
  'FileDescription = "SUSIE ﾌﾟﾗｸﾞｲﾝ  KORVA DSPﾛｰﾀﾞ"' 'ProductName = "korvaDSP SUSIE規格 ﾌﾟﾗｸﾞｲﾝ"' \
  'ﾋﾞﾙﾄﾞ = "8"'

expect_lines "$(run supported "$plugin" "$work/DATA/PICS/FOO.DSP")" supported "IsSupported 1"
expect_lines "$(run supported "$plugin" "$work/DATA/PICS/NONE.DSP")" "supported, not listed" \
  "IsSupported 0"

expect_lines "$(run size "$plugin" "$work/DATA/PICS/FOO.DSP")" size \
  "GetPictureInfo 0" "width 32" "height 16" "colorDepth 4"
expect_lines "$(run size "$plugin" "$work/DATA/PICS/NONE.DSP")" "size, not listed" \
  "GetPictureInfo 3"

expect_lines "$(run picture "$plugin" "$work/DATA/PICS/FOO.DSP" "$work/foo.bmp" --hold 2)" picture \
  "GetPicture 0" "progress calls 2, last 1 of 1" "header block 108 bytes, pixel block 256 bytes"
# BITMAPFILEHEADER (14 bytes), the header block (108), the pixel block (256).
size=$(stat -c %s "$work/foo.bmp" 2>/dev/null || echo 0)
[ "$size" -eq 378 ] || fail "foo.bmp is $size bytes, not 378"
file_header=$(od -An -tx1 -N14 "$work/foo.bmp" | tr -s ' \n' ' ')
[ "$file_header" = " 42 4d 7a 01 00 00 00 00 00 00 7a 00 00 00 " ] ||
  fail "file header is$file_header"
pixels=$(tail -c 256 "$work/foo.bmp" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/ 11//g')
[ "$pixels" = " " ] || fail "pixels other than 0x11:$pixels"

expect_lines "$(run picture "$plugin" "$work/DATA/PICS/NONE.DSP" "$work/none.bmp")" \
  "picture, not listed" "GetPicture 3"
[ ! -e "$work/none.bmp" ] || fail "a bitmap was written for a failed picture"

if run frobnicate "$plugin" >/dev/null 2>&1; then fail "an unknown command was accepted"; fi

[ $failed -eq 0 ] && echo "susie-host: all subcommands answered as expected"
exit $failed

#!/bin/bash
# korvadsp in the user's language: each case below is run in a Japanese
# locale (ja_JP.UTF-8) and in C.UTF-8, and what it says is held to the words
# written here, in both languages. The exit status never depends on the
# language, nor does --json. A run whose LANGUAGE asks for English speaks it.
#   messages_test.sh KORVADSP SAMPLE_DIR
set -euo pipefail

program=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work/empty" "$work/out"
cp -r "$sample" "$work/data"  # pack's data set, a copy
# Data sets whose facts make the reasons: one without Object/CHAR.PAL, one
# whose list gives ZERO no width, and a text file beside the DSP files.
mkdir -p "$work/nopal/DSP" "$work/zero/DSP" "$work/zero/Object"
cp "$sample/DSP.LST" "$work/nopal/"
cp "$sample/DSP/ROBOT.DSP" "$work/nopal/DSP/"
cp "$sample/Object/CHAR.PAL" "$work/zero/Object/"
printf 'ZERO,0,1\r\n' >"$work/zero/DSP.LST"
head -c 128 "$sample/DSP/ROBOT.DSP" >"$work/zero/DSP/ZERO.DSP"
cp -r "$sample" "$work/named"
printf 'not a picture\n' >"$work/named/DSP/NOTES.txt"
mkdir -p "$work/blocked/DSP/ROBOT.1p.png"  # a folder where convert's picture would go
mkdir -p "$work/short/Object"  # a CHAR.PAL of 33 bytes: the 1P bank and one byte
cp "$sample/DSP.LST" "$work/short/"
head -c 33 "$sample/Object/CHAR.PAL" >"$work/short/Object/CHAR.PAL"
# What pack and palette import take: the sample's sprites as convert draws
# them, in both banks, and as a sheet (and the sheet with its first frame
# rotated); its 1P bank as a GIMP palette; 16 colours of red 250, off the
# 5-bit steps (multiples of 8); a data set whose list gives ROBOT (3 x 5
# cells) as 5 x 3, and one whose 1P bank is 16 times black.
"$program" convert "$sample" -o "$work/png" -b both -q
"$program" sheet "$sample" -o "$work/frames.png" >/dev/null
"$program" palette export "$sample" -o "$work/bank.gpl" -b 1p >/dev/null
sed '0,/"rotated": false/s//"rotated": true/' "$work/frames.json" >"$work/rotated.json"
cp -r "$sample" "$work/turned"
printf 'ARROW,1,1\r\nROBOT,5,3\r\n' >"$work/turned/DSP.LST"
for _ in $(seq 16); do echo FA0000; done >"$work/off.hex"
cp -r "$sample" "$work/dark"
{ head -c 32 /dev/zero; tail -c +33 "$sample/Object/CHAR.PAL"; } >"$work/dark/Object/CHAR.PAL"

# status | arguments (one word each, split at spaces) | English | Japanese
# What is said (standard output and error together) must contain the words.
cases=(
  "2|convert|korvadsp: no PATH given|korvadsp: ファイルかフォルダ（PATH）が指定されていません"
  "2|convert|try 'korvadsp convert --help'|使い方は「korvadsp convert --help」で表示されます"
  "2|convert $sample|convert needs -o DIR|convert には -o DIR（書き出し先のフォルダ）が必要です"
  "2|pack x.png|pack needs --into DATAROOT|pack には --into DATAROOT（データのフォルダ）が必要です"
  "2|palette|palette takes export or import|palette には export か import を続けてください"
  "2|convert $sample -o $work/out --forma png|unknown option --forma; did you mean --format?|--forma というオプションはありません。--format のことですか？"
  "2|convert $sample -o $work/out --format gif|takes png or bmp, not \"gif\"|png か bmp を指定してください（「gif」は使えません）"
  "2|frobnicate|unknown command \"frobnicate\" (info, convert, sheet, pack, palette or help)|「frobnicate」というコマンドはありません（info、convert、sheet、pack、palette、help のどれかです）"
  "2|convert - -o $work/out|\"-\" is no file here: name DSP files or data roots|「-」はファイルとして使えません。DSP ファイルかデータのフォルダを指定してください"
  "2|sheet $sample $sample -o $work/s.png|sheet takes one data root, not 2 paths|sheet に指定できるデータのフォルダは 1 つだけです（2 個指定されています）"
  "1|convert $work/empty -o $work/out|korvadsp: $work/empty: no DSP file below this folder|korvadsp: $work/empty: このフォルダの下に DSP ファイルがありません"
  "1|convert $work/empty -o $work/out|0 converted, 0 skipped, 0 failed|変換 0、スキップ 0、失敗 0"
  "1|convert $sample/DSP/NOPE.DSP -o $work/out -n|dry run: 0 would be converted, 0 skipped, 1 failed|試行: 変換するもの 0、スキップ 0、失敗 1"
  "1|sheet $sample/DSP.LST -o $work/s.png|not a folder; sheet takes a data root, the folder of DSP.LST|フォルダではありません。sheet にはデータのフォルダ（DSP.LST のあるフォルダ）を指定してください"
  "1|convert $sample/DSP/NOPE.DSP -o $work/out|korvadsp: $sample/DSP/NOPE.DSP: no such file or folder|korvadsp: $sample/DSP/NOPE.DSP: そのようなファイルもフォルダもありません"
  "0|convert $sample -o $work/out --force -q -b 1p --only DSP/SWATCH.DSP --only NONE|korvadsp: --only NONE: matches no DSP file|korvadsp: --only NONE: 当てはまる DSP ファイルがありません"
  "0|convert $sample -o $work/out -b 1p --only DSP/SWATCH.DSP|skipped $sample/DSP/SWATCH.DSP (1p): $work/out/DSP/SWATCH.1p.png is there already; --force overwrites it|スキップ $sample/DSP/SWATCH.DSP（1p）: $work/out/DSP/SWATCH.1p.png がすでにあります。--force で上書きします"
  "1|info $sample $sample/DSP/NOPE.DSP|5 DSP files: 4 usable, 1 not|DSP ファイル 5 個: 使えるもの 4、使えないもの 1"
  "1|info $sample/DSP/NOPE.DSP|korvadsp: $sample/DSP/NOPE.DSP: no such file or folder|korvadsp: $sample/DSP/NOPE.DSP: そのようなファイルもフォルダもありません"
  "1|pack $work/empty --into $work/data|korvadsp: $work/empty: a folder that holds no PNG file|korvadsp: $work/empty: PNG ファイルのないフォルダです"
  "1|pack $work/empty --into $work/data|korvadsp: nothing written: 1 refused|korvadsp: 何も書き込んでいません（1 個を断りました）"
  "0|convert $sample -o $work/out -b 1p --only DSP/SWATCH.DSP --force --gallery|gallery: $work/out/index.html|一覧のページ: $work/out/index.html"
  "1|info $work/nopal|korvadsp: $work/nopal/DSP/ROBOT.DSP: not taken by its data set: CHAR.PAL missing (Object/CHAR.PAL in the data root $work/nopal)|korvadsp: $work/nopal/DSP/ROBOT.DSP: データが受け付けません: CHAR.PAL がありません（データのフォルダ $work/nopal の Object/CHAR.PAL）"
  "1|convert $work/named/DSP/NOTES.txt -o $work/out -n|korvadsp: $work/named/DSP/NOTES.txt: its name does not end in .DSP, and not listed in DSP.LST|korvadsp: $work/named/DSP/NOTES.txt: 名前が .DSP で終わっていません。また、DSP.LST に載っていません"
  "1|convert $work/zero -o $work/out -n|korvadsp: $work/zero/DSP/ZERO.DSP: not listed in DSP.LST: no line begins with \"ZERO,\", or its width or height in cells is not above 0 (result 3)|korvadsp: $work/zero/DSP/ZERO.DSP: DSP.LST に載っていません: 「ZERO,」で始まる行がないか、その幅か高さ（セルの数）が 0 以下です（結果コード 3）"
  "1|sheet $work/zero -o $work/s.png|korvadsp: $work/zero/DSP/ZERO.DSP: not listed in DSP.LST: no line begins with \"ZERO,\", or its width or height in cells is not above 0 (result 3)|korvadsp: $work/zero/DSP/ZERO.DSP: DSP.LST に載っていません: 「ZERO,」で始まる行がないか、その幅か高さ（セルの数）が 0 以下です（結果コード 3）"
  "0|info -v $sample/DSP/ROBOT.DSP|  DSP file: 1920 bytes, exactly 15 cells x 128 = 1920 bytes|  DSP ファイル: 1920 バイト。ちょうど 15 セル × 128 = 1920 バイトです"
  "0|info -v $sample/DSP/ROBOT.DSP|  CHAR.PAL: 64 bytes; 1P bank complete; 2P bank complete|  CHAR.PAL: 64 バイト。1P のバンクは揃っています。2P のバンクは揃っています"
  "1|info -v $work/zero|  entry: none: not listed in DSP.LST: no line begins with \"ZERO,\", or its width or height in cells is not above 0 (result 3)|  リストの行: なし: DSP.LST に載っていません: 「ZERO,」で始まる行がないか、その幅か高さ（セルの数）が 0 以下です（結果コード 3）"
  "1|convert $sample/DSP/ROBOT.DSP -o $work/out -n --max-pixels 100|korvadsp: $sample/DSP/ROBOT.DSP: 48 x 80 pixels, more than 100 (--max-pixels); give --max-pixels 3840 or more to convert it|korvadsp: $sample/DSP/ROBOT.DSP: 48 × 80 ピクセルで、100（--max-pixels）を超えています。変換するには --max-pixels に 3840 以上を指定してください"
  "1|convert $sample -o $work/blocked --only DSP/ROBOT.DSP --force -q|korvadsp: $sample/DSP/ROBOT.DSP (1p): cannot write $work/blocked/DSP/ROBOT.1p.png|korvadsp: $sample/DSP/ROBOT.DSP (1p): $work/blocked/DSP/ROBOT.1p.png を書き出せません"
  "1|palette export $work/nopal -o $work/p.gpl|korvadsp: $work/nopal: CHAR.PAL missing (Object/CHAR.PAL)|korvadsp: $work/nopal: CHAR.PAL がありません（Object/CHAR.PAL）"
  "1|palette export $work/short -o $work/p.gpl -b 2p|korvadsp: $work/short: CHAR.PAL too short for the 2P bank (33 bytes)|korvadsp: $work/short: CHAR.PAL が短すぎて 2P のバンクに足りません（33 バイト）"
  "0|pack $work/png/DSP/ROBOT.1p.png --into $work/data -n|dry run: $work/png/DSP/ROBOT.1p.png -> DSP/ROBOT.DSP (3 x 5 cells, unchanged)|試行: $work/png/DSP/ROBOT.1p.png -> DSP/ROBOT.DSP（3 × 5 セル、変更なし）"
  "0|pack $work/png/DSP/ROBOT.1p.png --into $work/data -n|dry run: DSP.LST: ROBOT listed already as 3 x 5|試行: DSP.LST: ROBOT はすでに 3 × 5 セルで載っています"
  "0|pack $work/png/DSP/ROBOT.1p.png $work/png/DSP/ROBOT.2p.png --into $work/data -n|dry run: $work/png/DSP/ROBOT.2p.png: the same sprite as $work/png/DSP/ROBOT.1p.png, packed once|試行: $work/png/DSP/ROBOT.2p.png: $work/png/DSP/ROBOT.1p.png と同じスプライトなので、1 回だけ書き込みます"
  "0|pack $work/frames.json --into $work/data -n|dry run: $work/frames.json: frame DSP/GRID.DSP -> DSP/GRID.DSP (4 x 2 cells, unchanged)|試行: $work/frames.json: コマ DSP/GRID.DSP -> DSP/GRID.DSP（4 × 2 セル、変更なし）"
  "0|pack $work/png/DSP/ARROW.1p.png --into $work/data -n --palette-from-png 1p|dry run: Object/CHAR.PAL: 1P bank from $work/png/DSP/ARROW.1p.png, unchanged|試行: Object/CHAR.PAL: 1P のバンク（$work/png/DSP/ARROW.1p.png から）、変更なし"
  "1|pack $work/png/DSP/ROBOT.1p.png --into $work/turned -n|korvadsp: $work/png/DSP/ROBOT.1p.png: DSP.LST lists ROBOT as 5 x 3 cells, the PNG is 3 x 5 cells; --resize-entry rewrites that line|korvadsp: $work/png/DSP/ROBOT.1p.png: DSP.LST では ROBOT が 5 × 3 セルですが、PNG は 3 × 5 セルです。--resize-entry を付けるとその行を書き換えます"
  "0|pack $work/png/DSP/ROBOT.1p.png --into $work/turned -n --resize-entry|dry run: DSP.LST: ROBOT resized from 5 x 3 to 3 x 5 cells: ROBOT,3,5|試行: DSP.LST: ROBOT の大きさを 5 × 3 から 3 × 5 セルに変更: ROBOT,3,5"
  "1|pack $work/rotated.json --into $work/data -n|korvadsp: $work/rotated.json: frame DSP/ARROW.DSP: it is rotated; export the sheet with frames neither rotated nor trimmed|korvadsp: $work/rotated.json: コマ DSP/ARROW.DSP: 回転しています（rotated）。コマを回転もトリミングもせずにシートを書き出してください"
  "1|pack $work/png/DSP/ARROW.1p.png --into $work/dark -n|korvadsp: $work/png/DSP/ARROW.1p.png: colour #F8F8F8 (first at 12,3) is in no entry of the 1P bank; the nearest is entry 0, #000000|korvadsp: $work/png/DSP/ARROW.1p.png: 色 #F8F8F8（最初の位置 12,3）は 1P のバンクのどの色番号にもありません。いちばん近いのは色番号 0 の #000000 です"
  "1|pack $work/png/DSP/ROBOT.2p.png --into $work/short -n|korvadsp: $work/png/DSP/ROBOT.2p.png: CHAR.PAL holds no 2P bank|korvadsp: $work/png/DSP/ROBOT.2p.png: CHAR.PAL に 2P のバンクがありません"
  "1|palette import $work/off.hex --into $work/data -b 1p -n|korvadsp: $work/off.hex: colour 0 (red 250, green 0, blue 0) is not a 5-bit colour: each component must be a multiple of 8 up to 248 (--round rounds to the nearest)|korvadsp: $work/off.hex: 色 0（赤 250、緑 0、青 0）は 5 ビットの色ではありません。どの成分も 248 までの 8 の倍数でなければなりません（--round を付けるといちばん近い色に丸めます）"
  "0|palette import $work/bank.gpl --into $work/data -b 1p -n|dry run: Object/CHAR.PAL: 1P bank from $work/bank.gpl, unchanged|試行: Object/CHAR.PAL: 1P のバンク（$work/bank.gpl から）、変更なし"
  "0|palette import $work/bank.gpl --into $work/empty -b 2p -n --round|dry run: Object/CHAR.PAL (new): 2P bank from $work/bank.gpl (0 colours rounded)|試行: Object/CHAR.PAL（新規）: 2P のバンク（$work/bank.gpl から。0 色を丸めました）"
  "0|sheet $sample -o $work/sheet.png --force|sheet: $work/sheet.png (112 x 112 pixels, 4 frames, 1P colours), its frames in $work/sheet.json|シート: $work/sheet.png（112 × 112 ピクセル、コマ 4 個、1P の色）。コマの情報は $work/sheet.json にあります"
  "0|help convert|  -f,--force                overwrite pictures that are there already|  -f,--force                すでにある画像を上書きします"
  "0|convert --help|writes FOO.1p.EXT and/or FOO.2p.EXT per DSP file FOO into DIR|DSP ファイル FOO ごとに FOO.1p.EXT や FOO.2p.EXT を DIR に書き出します"
  "0|info --help|Usage: korvadsp info [OPTIONS] [PATH...]|使い方: korvadsp info [オプション] [PATH...]"
  "0|--help|Exit status: 0 when nothing failed, 1 when something did|終了ステータス: 何も失敗しなければ 0、失敗したものがあるか"
)

run() {  # locale status arguments...
  local locale=$1 status=$2
  shift 2
  local said code=0
  said=$(LANG=$locale LC_ALL=$locale "$program" "$@" 2>&1) || code=$?
  [ "$code" = "$status" ] || fail "$locale korvadsp $*: exit status $code, not $status: $said"
  printf '%s' "$said"
}

for case in "${cases[@]}"; do
  IFS='|' read -r status arguments english japanese <<<"$case"
  read -ra words <<<"$arguments"
  said=$(run C.UTF-8 "$status" "${words[@]}")
  [[ "$said" == *"$english"* ]] || fail "C.UTF-8 korvadsp $arguments said: $said"
  [[ "$said" != *"$japanese"* ]] || fail "C.UTF-8 korvadsp $arguments spoke Japanese: $said"
  said=$(run ja_JP.UTF-8 "$status" "${words[@]}")
  [[ "$said" == *"$japanese"* ]] || fail "ja_JP.UTF-8 korvadsp $arguments said: $said"
  [[ "$said" != *"$english"* ]] || fail "ja_JP.UTF-8 korvadsp $arguments spoke English: $said"
done

# The window of a drop: what the program is for, and the last line before it
# waits for a key.
said=$(KORVADSP_PAUSE=1 LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$program" </dev/null) || true
[[ "$said" == *"korvadsp.exe にドロップしてください。"* ]] || fail "bare run in Japanese: $said"
[[ "$said" == *"何かキーを押すと、このウィンドウを閉じます。"* ]] || fail "prompt in Japanese: $said"
said=$(KORVADSP_PAUSE=1 LANG=C.UTF-8 LC_ALL=C.UTF-8 "$program" </dev/null) || true
[[ "$said" == *"Press any key to close this window."* ]] || fail "prompt in English: $said"

# LANGUAGE before the locale, as gettext takes it.
said=$(LANGUAGE=en LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$program" convert 2>&1) || true
[[ "$said" == *"korvadsp: no PATH given"* ]] || fail "LANGUAGE=en in a Japanese locale: $said"

# --json stays the same, whatever the language, the words of a failure too.
json() {
  LANG=$1 LC_ALL=$1 "$program" convert "$sample" "$sample/DSP/NOPE.DSP" -o "$work/out" --force -n \
    --json 2>/dev/null
}
[[ "$(json ja_JP.UTF-8)" == *'"no such file or folder"'* ]] || fail "--json in Japanese: $(json ja_JP.UTF-8)"
[ "$(json C.UTF-8)" = "$(json ja_JP.UTF-8)" ] || fail "--json differs between the languages"
# A reason built from a data set's facts, too.
info_json() { LANG=$1 LC_ALL=$1 "$program" info "$work/nopal" --json 2>/dev/null || true; }
[[ "$(info_json ja_JP.UTF-8)" == *"\"trouble\": \"not taken by its data set: CHAR.PAL missing (Object/CHAR.PAL in the data root $work/nopal)\""* ]] ||
  fail "info --json's reason in Japanese: $(info_json ja_JP.UTF-8)"
[ "$(info_json C.UTF-8)" = "$(info_json ja_JP.UTF-8)" ] || fail "info --json differs between the languages"
large_json() {
  LANG=$1 LC_ALL=$1 "$program" convert "$sample/DSP/ROBOT.DSP" -o "$work/out" -n --max-pixels 100 \
    --json 2>/dev/null || true
}
[[ "$(large_json ja_JP.UTF-8)" == *'"trouble": "48 x 80 pixels, more than 100 (--max-pixels); give --max-pixels 3840 or more to convert it"'* ]] ||
  fail "convert --json's reason in Japanese: $(large_json ja_JP.UTF-8)"

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all ${#cases[@]} cases, in both languages"

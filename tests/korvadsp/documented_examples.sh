#!/bin/bash
# Every example of the converter that the docs and the man page show, run as
# written: the lines of README.md, docs/converter.md and docs/editing.md that
# begin with "build/native/korvadsp " in a sh block (a "# ..." note after
# them left out), then the ".B korvadsp ..." lines of the man page's
# EXAMPLES, in that order, from a scratch folder that holds a copy of the
# sample as sample/ and the program as build/native/korvadsp and, on the
# PATH, as korvadsp. Each must exit 0. Then what the examples made is read
# back by tools of others (Python's json module, ImageMagick), and the
# sample's copy must be as it was: every pack and import of an example puts
# back what was taken out.
#   documented_examples.sh BUILD_TREE SOURCE_ROOT IMAGEMAGICK_CONVERT PYTHON
set -euo pipefail

tree=$(realpath "$1")
source=$(realpath "$2")
magick=$3
python=$4
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/build/native" "$work/bin"
ln -s "$tree/korvadsp" "$work/build/native/korvadsp"
ln -s "$tree/korvadsp" "$work/bin/korvadsp"
cp -r "$source/sample" "$work/sample"

markdown_examples() {
  awk '/^ *```sh$/ { block = 1; next } /^ *```/ { block = 0 }
       block { sub(/^ +/, ""); if (index($0, "build/native/korvadsp ") == 1) print }' "$1" |
    sed 's/[[:space:]]\{2,\}#.*$//'
}
man_examples() {  # PAGE [EXAMPLES_HEADING SEE_ALSO_HEADING], of the English page by default
  sed -n "/^\\.SH ${2:-EXAMPLES}/,/^\\.SH ${3:-SEE ALSO}/p" "$1" | sed -n 's/^\.B \(korvadsp .*\)$/\1/p' |
    sed "s/\\\\-/-/g; s/\\\\(aq/'/g"
}

count=0
run_examples() {  # DOCUMENT, then its examples on standard input
  local document=$1 line
  while IFS= read -r line; do
    count=$((count + 1))
    local status=0
    (cd "$work" && PATH="$work/bin:$PATH" bash -c "$line") >"$work/example.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/example.log" >&2; fail "$document: '$line' exited $status"; }
  done
}
for document in README.md docs/converter.md docs/editing.md; do
  run_examples "$document" < <(markdown_examples "$source/$document")
done
man_page=$source/tools/korvadsp/packaging/korvadsp.1.in
run_examples "the man page" < <(man_examples "$man_page")
# The Japanese page shows the same examples, in the same order: these.
diff <(man_examples "$man_page") \
  <(man_examples "$source/tools/korvadsp/packaging/korvadsp.ja.1.in" 例 関連項目) >&2 ||
  fail "the Japanese man page's examples are not the English page's"
[ "$count" -ge 20 ] || fail "only $count examples found"

# The sheet of README.md, as docs/converter.md shows its first frame.
out=$work/out
[ "$("$magick" "$out/sheet.png" -format '%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig] %[type]' info:)" = \
  "4 3 Palette" ] || fail "out/sheet.png is not 4-bit indexed"
arrow=$(grep -F '    "DSP/ARROW.DSP": {"frame"' "$source/docs/converter.md")
grep -qxF "$arrow" "$out/sheet.json" || fail "out/sheet.json has no line $arrow"
read_json='import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(sorted(d["frames"])) if "frames" in d else d["format"] + " " + str(d["dry_run"]))'
[ "$("$python" -c "$read_json" "$out/sheet.json")" = \
  "DSP/ARROW.DSP DSP/GRID.DSP DSP/ROBOT.DSP DSP/SWATCH.DSP" ] || fail "out/sheet.json's frames"
[ "$("$python" -c "$read_json" "$out/mine.json")" = "korvadsp-convert False" ] || fail "out/mine.json"
[ "$("$python" -c "$read_json" "$out/plan.json")" = "korvadsp-convert True" ] || fail "out/plan.json"
[ ! -e "$out/plan" ] || fail "a dry run made out/plan"
[ "$(cd "$out/robots" && find . -type f | sort | paste -sd' ')" = \
  "./DSP/GRID.1p.png ./DSP/ROBOT.1p.png" ] || fail "--only made $(find "$out/robots" -type f)"
[ -f "$out/sheets/sample.json" ] && [ -f "$work/sheet.json" ] || fail "a sheet of an example is missing"
diff -r "$source/sample" "$work/sample" >&2 || fail "the examples left the sample changed"
echo "ok: $count examples ran as written"

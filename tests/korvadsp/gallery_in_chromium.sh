#!/bin/bash
# The gallery in headless Chromium: every picture of the sample, in PNG and in
# BMP, must load at its natural size, also when the last run converted only
# one file. The page itself marks each image
# data-loaded="yes" or "no" once it has loaded; --dump-dom shows the marks.
# Two spoiled copies (a picture of the wrong size, a broken file) must be
# caught, or the check proves nothing.
#   gallery_in_chromium.sh KORVADSP SAMPLE_ROOT
set -euo pipefail

korvadsp=$1
sample=$2

if ! command -v chromium >/dev/null; then
  echo "FAIL: chromium is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)

# Prints the page's DOM once it has loaded.
dump_gallery() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 chromium --headless --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    "${sandbox[@]}" --user-data-dir="$profile" --virtual-time-budget=5000 \
    --dump-dom "file://$1/index.html" 2>"$work/chromium.log"
}

failures=0
expect_marks() {  # folder, what, images expected loaded, images expected not loaded
  local dom yes no total
  dom=$(dump_gallery "$1")
  yes=$({ grep -o 'data-loaded="yes"' || true; } <<<"$dom" | wc -l)
  no=$({ grep -o 'data-loaded="no"' || true; } <<<"$dom" | wc -l)
  total=$(($3 + $4))
  if [ "$yes" -ne "$3" ] || [ "$no" -ne "$4" ]; then
    echo "FAIL: $2: $yes loaded, $no not loaded; expected $3 and $4" >&2
    tail -5 "$work/chromium.log" >&2
    failures=$((failures + 1))
  else
    echo "ok: $2: $yes of $total loaded at their natural size"
  fi
}

pictures=$(find "$sample" -iname '*.dsp' | wc -l)
images=$((2 * pictures))
[ "$pictures" -ge 3 ] || { echo "FAIL: only $pictures DSP files in $sample" >&2; exit 1; }

for format in png bmp; do
  "$korvadsp" convert "$sample" -o "$work/$format" --format "$format" --bank both --gallery --quiet
  expect_marks "$work/$format" "$format gallery" "$images" 0
done


# A picture of another size in place of one, and a file that is no picture.
size_of() { od -An -tx1 -j16 -N8 "$1" | tr -d ' \n'; }  # the PNG's width and height
mapfile -t firsts < <(find "$work/png" -name '*.1p.png' | sort)
first=${firsts[0]}
other=
for candidate in "${firsts[@]:1}"; do
  if [ "$(size_of "$candidate")" != "$(size_of "$first")" ]; then other=$candidate; break; fi
done
[ -n "$other" ] || { echo "FAIL: every sample picture has the same size" >&2; exit 1; }
cp "$other" "$first"
printf 'not a picture' >"${first%.1p.png}.2p.png"
expect_marks "$work/png" "spoiled gallery" $((images - 2)) 2

# One more file converted into the folder: the gallery still shows all of it.
one=$(find "$sample" -iname '*.dsp' | sort | head -1)
"$korvadsp" convert "$sample" -o "$work/again" --bank both --quiet
"$korvadsp" convert "$one" -o "$work/again" --gallery --quiet
expect_marks "$work/again" "gallery after a run of one file" $((images + 1)) 0

[ "$failures" -eq 0 ]

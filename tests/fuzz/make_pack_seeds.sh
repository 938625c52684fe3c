#!/bin/bash
# Writes the seeds of the pack_plan fuzz target into corpus/pack_plan: the
# sample's pictures as convert makes them, and as editors save them again
# (ImageMagick's plain re-save, -strip, PNG8:, a drawn point; Pillow's
# optimize=True, a reordered palette, RGB), each behind an options byte.
#   tests/fuzz/make_pack_seeds.sh build/native/korvadsp
set -euo pipefail
korvadsp=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus/pack_plan
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$korvadsp" convert "$here/../../sample" -o "$scratch/in" --bank both -q
mkdir -p "$corpus" "$scratch/out"
for png in "$scratch"/in/DSP/*.png; do
  name=$(basename "$png" .png)
  cp "$png" "$scratch/out/$name.convert.png"
  convert "$png" "$scratch/out/$name.magick.png"
  convert "$png" -strip "$scratch/out/$name.strip.png"
  convert "$png" "PNG8:$scratch/out/$name.png8.png"
  convert "$png" -fill '#F8F8F8' -draw 'point 3,3' "$scratch/out/$name.point.png"
  /usr/bin/python3 - "$png" "$scratch/out/$name" <<'PYTHON'
import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.save(sys.argv[2] + ".optimize.png", optimize=True)
image.remap_palette(list(range(15, -1, -1))).save(sys.argv[2] + ".reordered.png")
image.convert("RGB").save(sys.argv[2] + ".rgb.png")
PYTHON
done
for png in "$scratch"/out/*.png; do
  name=$(basename "$png" .png)
  # The options byte: 0x00 for the 1P bank, 0x02 for the 2P bank.
  options='\x00'
  case $name in *.2p.*) options='\x02' ;; esac
  { printf "$options"; cat "$png"; } > "$corpus/$name"
done

#!/bin/bash
# Writes the seeds of the pack_plan fuzz target into corpus/pack_plan: the
# sample's pictures as convert makes them, and as editors save them again
# (ImageMagick's plain re-save, -strip, PNG8:, a drawn point; Pillow's
# optimize=True, a reordered palette, RGB), each behind an options byte;
# and convert's 1p PNGs with a chunk damaged or misplaced (a tRNS with a bad
# CRC, too long, before PLTE, after IDAT or twice; a tEXt, a gAMA, PLTE or
# IDAT with a bad CRC; a PLTE longer than the bit depth numbers, with and
# without a tRNS as long), beside the same PNG with a sound tRNS.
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
  [[ $name == *.1p ]] || continue
  /usr/bin/python3 - "$png" "$scratch/out/$name" <<'PYTHON'
import struct, sys, zlib
png = open(sys.argv[1], "rb").read()
chunks, at = [], 8
while at + 12 <= len(png):
    (length,) = struct.unpack(">I", png[at:at + 4])
    chunks.append((png[at + 4:at + 8], png[at + 8:at + 8 + length], True))
    at += 12 + length

def save(suffix, changed):
    out = png[:8]
    for kind, data, sound in changed:
        crc = zlib.crc32(kind + data) ^ (0 if sound else 0xFF000000)
        out += struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)
    open(sys.argv[2] + "." + suffix + ".png", "wb").write(out)

def insert_after(kind, chunk, within=None):
    changed = list(within or chunks)
    at = next(i for i, c in enumerate(changed) if c[0] == kind)
    return changed[:at + 1] + [chunk] + changed[at + 1:]

def spoil(kind):
    return [(k, d, k != kind) for k, d, _ in chunks]

half_seen = (b"tRNS", b"\xff\x80", True)  # entry 1 at alpha 128
save("trns", insert_after(b"PLTE", half_seen))
save("trns-bad-crc", insert_after(b"PLTE", (b"tRNS", b"\xff\x80", False)))
save("trns-long", insert_after(b"PLTE", (b"tRNS", b"\xff\x80" + b"\xff" * 18, True)))
# Four entries more than 4 bits number, and a tRNS for all of them.
long_palette = [(k, d + b"\x10" * 12 if k == b"PLTE" else d, s) for k, d, s in chunks]
save("plte-long", long_palette)
save("plte-long-trns", insert_after(b"PLTE", (b"tRNS", b"\xff\x80" + b"\xff" * 18, True),
                                    long_palette))
save("trns-before-plte", insert_after(b"IHDR", half_seen))
save("trns-after-idat", insert_after(b"IDAT", half_seen))
save("trns-twice", insert_after(b"PLTE", (b"tRNS", b"\xff\xff", True),
                                insert_after(b"PLTE", half_seen)))
save("text-bad-crc",
     insert_after(b"PLTE", (b"tEXt", b"korvadsp source\x001p DSP/NOWHERE.DSP", False)))
save("gama-bad-crc", insert_after(b"PLTE", (b"gAMA", b"\x00\x00\xb1\x8f", False)))
save("plte-bad-crc", spoil(b"PLTE"))
save("idat-bad-crc", spoil(b"IDAT"))
PYTHON
done
for png in "$scratch"/out/*.png; do
  name=$(basename "$png" .png)
  # The options byte: 0x00 for the 1P bank, 0x02 for the 2P bank.
  options='\x00'
  case $name in *.2p.*) options='\x02' ;; esac
  { printf "$options"; cat "$png"; } > "$corpus/$name"
done

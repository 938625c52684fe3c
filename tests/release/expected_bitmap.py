#!/usr/bin/env python3
"""The bitmap file a Susie host writes for one DSP file, worked out from the
data set's bytes alone: BITMAPFILEHEADER, the 108-byte header block
(BITMAPINFOHEADER, the 1P colour table, four zero bytes) and the bottom-up
4-bit pixel block.

    expected_bitmap.py DATA_ROOT NAME OUT.bmp
"""
import struct
import sys


def read(path):
    with open(path, "rb") as file:
        return file.read()


def pattern_entry(root, name):
    for line in read(root + "/DSP.LST").split(b"\n"):
        fields = line.rstrip(b"\r").split(b",")
        if fields[0].upper() == name.upper().encode():
            return int(fields[1]), int(fields[2])
    raise SystemExit(f"{name} is not listed")


def colour_table(palette):
    table = b""
    for i in range(16):
        word = palette[2 * i] * 256 + palette[2 * i + 1]
        blue, green, red = ((word >> 1) & 31) << 3, ((word >> 11) & 31) << 3, ((word >> 6) & 31) << 3
        table += bytes((blue, green, red, 0))
    return table


def main():
    root, name, out = sys.argv[1:4]
    width, height = pattern_entry(root, name)
    dsp = read(f"{root}/DSP/{name}.DSP")
    dsp += bytes(max(0, 128 * width * height - len(dsp)))
    row_bytes = 8 * width
    pixels = bytearray(128 * width * height)
    for cell_row in range(height):
        for cell_column in range(width):
            cell = 128 * (cell_row * width + cell_column)
            for half in range(2):
                for row in range(16):
                    block_row = 16 * height - 1 - (16 * cell_row + row)
                    at = block_row * row_bytes + 8 * cell_column + 4 * half
                    source = cell + 64 * half + 4 * row
                    pixels[at:at + 4] = dsp[source:source + 4]
    header = struct.pack("<IiiHHIIiiII", 40, 16 * width, 16 * height, 1, 4, 0,
                         len(pixels), 0, 0, 0, 0)
    header += colour_table(read(root + "/Object/CHAR.PAL")) + bytes(4)
    offset = 14 + len(header)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(out, "wb") as file:
        file.write(file_header + header + bytes(pixels))


main()

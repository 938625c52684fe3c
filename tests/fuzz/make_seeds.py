#!/usr/bin/env python3
"""Writes the hand-picked seed inputs of the fuzz targets into corpus/<target>/.

The layout of each target's input is described at the top of its
<target>_fuzzer.cpp. Inputs that a fuzzer once crashed on are kept in the
corpus beside these (named crash-*) and are not touched by this script.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


LOOKUP_SJIS, LOOKUP_ETC, LOOKUP_DECOY, LOOKUP_NO_LIST = 0x01, 0x02, 0x04, 0x06
LOOKUP_NO_PALETTE, LOOKUP_EMPTY_PALETTE = 0x08, 0x10
LOOKUP_FAIL_READS, LOOKUP_MEMORY_INPUT, LOOKUP_NO_FOLDER = 0x20, 0x40, 0x80


def info(number, length_index):
    """GetPluginInfo's number (from -2) and an index into the buffer lengths."""
    return ((number + 2) << 4) | length_index


LOOKUP_LONG_FIRST_LINE, LOOKUP_KIBIBYTE_READS = 0x80, 0x40


def long_first_line(edge, kibibyte_reads=False):
    """The list's byte `edge` (0-63) after a long first line becomes the first of a read."""
    return LOOKUP_LONG_FIRST_LINE | (LOOKUP_KIBIBYTE_READS if kibibyte_reads else 0) | edge


def lookup(options, name, content, flag=0, budget=0, plugin_info=info(0, 15), reads=0):
    """reads: the most bytes a raw read gives (0: as asked), or long_first_line()."""
    budget_byte = bytes([budget]) if options & LOOKUP_FAIL_READS else b""
    return (bytes([options, flag]) + budget_byte + bytes([plugin_info, reads]) + name + b"\n" +
            content)

LOOKUP = {
    "listed": lookup(0, b"foo.dsp", b"BAR,1,1\nFOO,4,2\n"),
    "crlf_in_etc": lookup(LOOKUP_ETC, b"Foo.Dsp", b"note\r\nfoo,3,2\r\nFOO,9,9\r\n"),
    "contained_only": lookup(0, b"FOO.DSP", b"XFOO,4,2\nOTHER,12,3\n", flag=6),
    "decoy_not_read": lookup(LOOKUP_DECOY, b"FOO.DSP", b"BAR,1,1\n"),
    "no_palette": lookup(LOOKUP_NO_PALETTE, b"FOO.DSP", b"FOO,4,2\n"),
    "empty_palette": lookup(LOOKUP_EMPTY_PALETTE, b"FOO.BMP", b"FOO,+4, 2 \n"),
    "no_list": lookup(LOOKUP_NO_LIST, b"FOO.DSP", b""),
    "eof_mark": lookup(0, b"FOO.DSP", b"\x1aFOO,4,2\n"),
    "lone_comma": lookup(0, b".DSP", b"A,1,1\n,2,3\n"),
    "no_dot": lookup(0, b"FOO", b"FOO,5\n"),
    "large_numbers": lookup(0, b"FOO.DSP", b"FOO,99999999999,2147483648\n"),
    "negative": lookup(0, b"a.b.DSP", b"A.B,-4,2\n"),
    "cr_only": lookup(0, b"BAR.DSP", b"FOO,4,2\rBAR,1,1\r"),
    "nul_in_line": lookup(0, b"FOO.DSP", b"FOO,4\x00,2\n"),
    "blank_before": lookup(0, b"FOO.DSP", b" FOO,4,2\nFOO ,4,2\n"),
    "up_a_folder": lookup(0, b"..\\x\\FOO.DSP", b"FOO,4,2\n"),
    "sjis_trail_backslash": lookup(LOOKUP_SJIS, b"\x95\x5c.dsp", b"\x95\x5c,2,3\n"),
    "sjis_fullwidth": lookup(LOOKUP_SJIS, b"\x82\x81\x82\x82.dsp", b"\x82\x60\x82\x61,1,2\n"),
    "sjis_lone_lead": lookup(LOOKUP_SJIS, b"A\x81", b"A\x81,1,1\n"),
    # The walk's names: each begins one of the first lines and lies inside another.
    "walk_keys_in_each_other": lookup(0, b"FOO.DSP", b"XFOO,4,2\nFOO,1,2\n12,3,3\nOTHER,12,3\n"),
    "walk_key_inside_a_character": lookup(LOOKUP_SJIS, b"A.DSP",
                                          b"\x83\x41,3,3\nA\x83\x41,1,1\n\x81\x40,2,2\n"),
    "info_credit_cut": lookup(0, b"FOO.DSP", b"FOO,1,1\n", plugin_info=info(1, 11)),
    "info_unknown_number": lookup(0, b"FOO.DSP", b"FOO,1,1\n", plugin_info=info(-1, 3)),
    "info_no_buffer": lookup(0, b"FOO.DSP", b"FOO,1,1\n", plugin_info=info(3, 0)),
    "memory_input": lookup(LOOKUP_MEMORY_INPUT, b"FOO.DSP", b"FOO,4,2\n", flag=0x07),
    "reads_fail_at_once": lookup(LOOKUP_FAIL_READS, b"FOO.DSP", b"FOO,4,2\n", budget=0),
    "reads_fail_in_list": lookup(LOOKUP_FAIL_READS, b"FOO.DSP",
                                 b"note\n" * 40 + b"FOO,4,2\n", budget=30),
    "no_folder": lookup(LOOKUP_NO_FOLDER, b"FOO.DSP", b"FOO,4,2\n"),
    "no_folder_relative": lookup(LOOKUP_NO_FOLDER, b"x\\FOO.DSP", b"FOO,4,2\n"),
    "reads_of_one_byte": lookup(0, b"foo.dsp", b"BAR,1,1\r\nxfoo,\r\nFOO,4,2\r\n", reads=1),
    "reads_of_three_sjis": lookup(LOOKUP_SJIS, b"\x82\x81.dsp",
                                  b"\x95\x5c\x82\x81,\n\x82\x60,3,2\n", reads=3),
    "long_first_line": lookup(0, b"FOO.DSP", b"J\nFOO,2,3\n", reads=long_first_line(0)),
    "long_first_line_short_reads": lookup(LOOKUP_SJIS, b"FOO.DSP", b"\x95FOO,\nFOO,2,3\n",
                                          reads=long_first_line(5, kibibyte_reads=True)),
    "long_entry_line": lookup(0, b"F.DSP", b"F,2," + b"7" * 40 + b"\n",
                              reads=long_first_line(36, kibibyte_reads=True)),
    # Kana lines: the key's bytes where a character's second byte stands, and
    # after characters whose second bytes are lead bytes too.
    "sjis_kana_lines": lookup(LOOKUP_SJIS, b"TARGET.DSP",
                              b"\x83\x5c0000001,4,2\r\n\x83TARGET,1,1\r\n"
                              b"\x83\x81\x83\x81target,3,3\r\n\x83\x81\x83TARGET,\r\n"
                              b"TARGET,2,3\r\n"),
    # A lead byte the last of a read, its second byte the key's first.
    "sjis_lead_byte_ends_a_read": lookup(LOOKUP_SJIS, b"TARGET.DSP",
                                         b"\x83\x5c1,1\r\n\x83TARGET,1,1\r\nTARGET,2,3\r\n",
                                         reads=long_first_line(8)),
}


def text(needle, body, shift_jis=False):
    return bytes([1 if shift_jis else 0, len(needle)]) + needle + body


TEXT = {
    "path": text(b"FOO", b"C:\\DATA.V2\\Foo.Bar.dsp"),
    "numbers": text(b",", b" \t-2147483648,2147483648,+12abc,-,0x10"),
    "empty": text(b"", b""),
    "sjis_path": text(b"\\", b"C:\\\x95\x5c\\\x83\x5c.DSP", shift_jis=True),
    "sjis_cased": text(b"\x82\x60", b"\x82\x81\x82\x9a\x83\xbf\x84\x70abc", shift_jis=True),
    "sjis_lone_lead": text(b"\x81", b"abc\x81", shift_jis=True),
    "sjis_refused": text(b"a", b"ab\x81\x20cd", shift_jis=True),
    "nul_inside": text(b"\x00", b"a\x00b,1\x00.c"),
    "sjis_kana_lines": text(b"TARGET,", b"\x83\x5c1,1\r\n\x83TARGET,\n\x83\x81\x83\x81target,\n",
                            shift_jis=True),
}

(KEY_ONE, KEY_TWO, LIST_IN_ETC, NO_PALETTE, NO_DSP, NO_LIST, INJECT, NO_CALLBACK) = (
    1 << bit for bit in range(8))
W1, W2, W3, W4, W5, W8, W0, WNEG = range(8)
BLANK, PLUS, ZERO, JUNK, LOWER_OR_SECOND = 0x08, 0x10, 0x20, 0x40, 0x80
HEADER_ALLOC, PIXEL_ALLOC, LOCKS, READS = (kind << 6 for kind in range(4))

PALETTE = bytes(range(0x10, 0x50))  # 64 bytes, both banks


LARGE_9, LARGE_64, LARGE_4097, LARGE_JUST_FITS, LARGE_2GIB, LARGE_WIDEST, LARGE_TOO_WIDE = (
    range(1, 8))
IN_MEMORY, SJIS_FOLDER = 0x40, 0x80


def extent(width=0, height=0, flags=0):
    return width | (height << 3) | flags


def picture(options, width, height, dsp, palette=PALETTE, lines=b"", stop_at=255, failure=0,
            sizes=0):
    return (bytes([options, width, height, stop_at, failure, sizes, len(palette)]) + palette +
            bytes([len(lines)]) + lines + dsp)


def cells(count):
    return bytes((i * 7 + 3) & 0xFF for i in range(128 * count))


PICTURE = {
    "one_cell": picture(0, W1, W1, cells(1)),
    "two_by_one": picture(0, W2, W1, cells(2)),
    "short_file": picture(0, W3 | BLANK | JUNK, W2 | PLUS | ZERO, cells(2)[:300]),
    "empty_file": picture(NO_CALLBACK, W4, W4, b""),
    "stop_first": picture(0, W2, W2, cells(4), stop_at=0),
    "stop_last": picture(0, W2, W2, cells(4), stop_at=3),
    "long_file": picture(0, W1, W1, cells(3)),
    "in_etc": picture(LIST_IN_ETC, W5 | LOWER_OR_SECOND, W1 | LOWER_OR_SECOND,
                      cells(5), lines=b"note\r\nPIC;9;9\r\n\r\n"),
    "width_zero": picture(0, W0, W1, cells(1)),
    "height_negative": picture(0, W1, WNEG, cells(1)),
    "eof_mark_before": picture(0, W1, W1, cells(1), lines=b"\x1a"),
    "no_palette": picture(NO_PALETTE | KEY_TWO, W1, W1, cells(1)),
    "no_list": picture(NO_LIST, W1, W1, cells(1)),
    "no_dsp": picture(NO_DSP, W1, W1, b""),
    "bank2_short_palette": picture(KEY_TWO, W1, W1, cells(1), palette=PALETTE[:32]),
    "bank2_63_bytes": picture(KEY_TWO, W2, W1, cells(2), palette=PALETTE[:63]),
    "bank1_again": picture(KEY_ONE, W1, W1, cells(1), palette=PALETTE[:31]),
    "palette_odd_end": picture(0, W1, W1, cells(1), palette=PALETTE[:31]),
    "header_alloc_fails": picture(INJECT, W1, W1, cells(1), failure=HEADER_ALLOC),
    "pixel_alloc_fails": picture(INJECT, W2, W2, cells(4), failure=PIXEL_ALLOC),
    "locks_fail": picture(INJECT, W1, W1, cells(1), failure=LOCKS),
    "read_fails_in_dsp": picture(INJECT, W2, W1, cells(2), failure=READS | 12),
    "read_fails_in_palette": picture(INJECT, W1, W1, cells(1), failure=READS | 1),
    "eight_by_eight": picture(NO_CALLBACK, W8, W8, cells(64)),
    "nine_by_two": picture(0, W1, W2, cells(18), sizes=extent(width=LARGE_9)),
    "sixty_four_square": picture(NO_CALLBACK, W1, W1, cells(3),
                                 sizes=extent(LARGE_64, LARGE_64)),
    "wide_row": picture(0, W1, W1, cells(2), stop_at=200, sizes=extent(width=LARGE_4097)),
    "over_memory": picture(0, W1, W1, cells(1), sizes=extent(LARGE_4097, LARGE_4097)),
    "just_under_2gib": picture(0, W1, W1, cells(1), sizes=extent(width=LARGE_JUST_FITS)),
    "at_2gib": picture(0, W1, W1, cells(1), sizes=extent(width=LARGE_2GIB)),
    "widest": picture(0, W1, W1, cells(1), sizes=extent(LARGE_WIDEST, LARGE_WIDEST)),
    "too_wide": picture(0, W1, W1, cells(1), sizes=extent(height=LARGE_TOO_WIDE)),
    "in_memory": picture(KEY_TWO, W1, W1, cells(1), sizes=extent(flags=IN_MEMORY)),
    "sjis_folder": picture(0, W2, W1, cells(2), lines=b"\x95\x5c;\x81\n",
                           sizes=extent(flags=SJIS_FOLDER)),
    "sjis_folder_lower": picture(KEY_TWO, W1 | LOWER_OR_SECOND, W1, cells(1),
                                 sizes=extent(flags=SJIS_FOLDER)),
}


def list_edit(options, width, height, name, content):
    return bytes([options, width - 1, height - 1]) + name + b"\n" + content


LIST_SJIS, LIST_RESIZE = 0x01, 0x02

LIST_EDIT = {
    "append_crlf": list_edit(0, 4, 2, b"FOO", b"A,1,1\r\nB,2,2\r\n"),
    "resize": list_edit(LIST_RESIZE, 4, 2, b"foo", b"FOO, +1 ,1X ; note\nBAR,1,1\n\x1a"),
    "sjis": list_edit(LIST_SJIS | LIST_RESIZE, 1, 1, b"\x83\x5c",
                      b"\x83\x5c,3,3\r\n\x82\x60,1,1\r\n"),
    "no_height": list_edit(LIST_RESIZE, 2, 2, b"FOO", b"FOO,3"),
    "empty_list": list_edit(0, 2, 2, b"FOO", b""),
    "comma_name": list_edit(0, 2, 2, b"A,B", b"A,B,1,1\n"),
}


PATHS_SJIS, PATHS_FRAGMENTS, PATHS_BELOW, PATHS_RELATIVE = 0x01, 0x02, 0x04, 0x08


def paths(options, first, second=b""):
    return bytes([options]) + first + b"\0" + second


def fragments(*indices):
    """Indices into the paths target's fragments, which count from 1."""
    return bytes(index + 1 for index in indices)


PATHS = {
    "plain": paths(PATHS_SJIS, b"data/DSP/Foo.Bar.dsp", b"data/out"),
    "relative": paths(PATHS_RELATIVE, b"DSP/../x.DSP", b"."),
    "below": paths(PATHS_BELOW | PATHS_SJIS, b"out", b"a/./b/../c.1p.png"),
    "climbs_out": paths(PATHS_BELOW, b"out/x", b"../../y"),
    "above_root": paths(0, b"../..", b"/../a"),
    "trail_backslash": paths(PATHS_SJIS | PATHS_FRAGMENTS, fragments(0, 10, 0, 10, 1, 4)),
    "wave_dash": paths(PATHS_SJIS | PATHS_FRAGMENTS, fragments(0, 11, 0, 12, 13)),
    "latin1": paths(PATHS_FRAGMENTS, fragments(0, 9, 0, 16, 0, 15), fragments(0, 10)),
    "drive_like": paths(PATHS_SJIS | PATHS_FRAGMENTS, fragments(0, 7, 0, 5, 6, 0, 24, 6)),
    "bad_utf8": paths(PATHS_SJIS, b"/\x81/\xff\xfe/\xc0\xaf", b"/a\\b"),
    "empty": paths(PATHS_RELATIVE, b""),
}

GALLERY_1P, GALLERY_2P, GALLERY_AFTER_NAME, GALLERY_SIZES = 0x01, 0x02, 0x04, 0x08


def gallery_picture(flags, name, files=(), width=16, height=16):
    sizes = b""
    if flags & GALLERY_SIZES:
        sizes = (width & 0xFFFFFFFF).to_bytes(4, "little") + (height & 0xFFFFFFFF).to_bytes(4, "little")
    return bytes([flags]) + sizes + name + b"\0" + b"".join(f + b"\0" for f in files)


GALLERY = {
    "two_banks": gallery_picture(GALLERY_1P | GALLERY_2P | GALLERY_AFTER_NAME, b"ROBOT"),
    "markup_name": gallery_picture(GALLERY_1P | GALLERY_SIZES, b"<b>&amp;\"'x</b>",
                                   [b"sub dir/<a>&\"'.1p.png"], 320, 64),
    "utf8_and_bad_bytes": gallery_picture(GALLERY_2P | GALLERY_AFTER_NAME,
                                          b"Caf\xc3\xa9\xff\xe3\x82\xbd\xed\xa0\x80"),
    "hostile_sizes": gallery_picture(GALLERY_1P | GALLERY_2P | GALLERY_SIZES, b"X",
                                     [b"%41", b"a/b?c#d"], -2147483648, 2147483647),
    "no_images": gallery_picture(0, b"") + gallery_picture(GALLERY_1P, b"a", [b""]),
    "no_pictures": b"",
}

WIDE_SJIS, WIDE_ETC, WIDE_NO_LIST, WIDE_NO_PALETTE = 0x01, 0x02, 0x04, 0x08
WIDE_MEMORY_INPUT, WIDE_RAW_UNITS = 0xD0, 0x20


def wide(options, units, content, plugin_info=info(0, 15)):
    """`units` is a str: each character one UTF-16 unit (raw), or a list of
    indices into the target's units."""
    if options & WIDE_RAW_UNITS:
        name = units.encode("utf-16-le", "surrogatepass")
        count = len(name) // 2
    else:
        name = bytes(units)
        count = len(name)
    return bytes([options, plugin_info, count]) + name + content


WIDE = {
    "listed": wide(WIDE_RAW_UNITS, "foo.dsp", b"BAR,1,1\nFOO,1,1\n"),
    "latin1": wide(WIDE_RAW_UNITS, "caf\u00e9.DSP", b"CAF\xc9,2,1\n"),
    "katakana_sjis": wide(WIDE_RAW_UNITS | WIDE_SJIS, "\uff71\uff72.dsp", b"\xb1\xb2,1,3\n"),
    "not_spelled": wide(WIDE_RAW_UNITS | WIDE_SJIS, "\u30a2.dsp", b"Q,1,1\n,1,1\n"),
    "surrogates": wide(WIDE_RAW_UNITS, "\ud83d\ude00\udc00.DSP", b"QQQ,1,1\n"),
    "folder_not_spelled": wide(WIDE_RAW_UNITS | WIDE_ETC, "\u30a2\\..\\FOO.dsp", b"FOO,1,1\n"),
    "extension_not_spelled": wide(WIDE_RAW_UNITS, "FOO.\u30a2", b"FOO,1,1\n"),
    "no_list": wide(WIDE_RAW_UNITS | WIDE_NO_LIST, "\u30a2.DSP", b""),
    "no_palette": wide(WIDE_RAW_UNITS | WIDE_NO_PALETTE, "FOO.DSP", b"FOO,1,1\n"),
    "memory_input": wide(WIDE_RAW_UNITS | WIDE_MEMORY_INPUT, "FOO.DSP", b"FOO,1,1\n"),
    "nul_inside": wide(WIDE_RAW_UNITS, "FOO.DSP\u0000x", b"FOO,1,1\n"),
    "blocks_refused": wide(WIDE_RAW_UNITS, "foo.dsp", b"FOO,4096,4096\n"),
    "indexed_units": wide(0, [0, 1, 1, 3, 4, 5, 6], b"FOO,1,1\n", plugin_info=info(1, 11)),
    "info_unknown_number": wide(0, [0], b"", plugin_info=info(-1, 3)),
    "info_no_buffer": wide(0, [0], b"", plugin_info=info(3, 0)),
}


def sheet_frame(name, x, y, w, h, extra=""):
    return ('"%s": {"frame": {"x": %d, "y": %d, "w": %d, "h": %d}%s}' % (name, x, y, w, h, extra))


def sheet(frames, meta='"image": "sheet.png", "scale": "1", "bank": "1p"'):
    return ('{"frames": {%s}, "meta": {%s}}' % (", ".join(frames), meta)).encode("utf-8")


SHEET_JSON = {
    # As sheet writes the sample: four frames of the hash layout.
    "sample": sheet([sheet_frame("DSP/ARROW.DSP", 0, 0, 16, 16,
                                 ', "rotated": false, "trimmed": false, '
                                 '"spriteSourceSize": {"x": 0, "y": 0, "w": 16, "h": 16}, '
                                 '"sourceSize": {"w": 16, "h": 16}'),
                     sheet_frame("DSP/GRID.DSP", 16, 0, 64, 32),
                     sheet_frame("DSP/ROBOT.DSP", 0, 32, 48, 80),
                     sheet_frame("DSP/SWATCH.DSP", 48, 32, 64, 16)],
                    '"app": "korvadsp", "version": "1.00", "image": "sheet.png", "format": "I4", '
                    '"size": {"w": 112, "h": 112}, "scale": "1", "bank": "1p"'),
    "scaled": sheet([sheet_frame("DSP/A.DSP", 0, 0, 32, 32), sheet_frame("DSP/B.DSP", 34, 0, 31, 32)],
                    '"image": "s.png", "scale": 2, "bank": "2P"'),
    "array": ('{"frames": [{"filename": "DSP/\\u8868.DSP", "frame": {"x": 3, "y": 1, "w": 16, '
              '"h": 16}}, {"filename": "DSP/\\ud83d\\ude00.DSP", "frame": {"x": 0, "y": 0, "w": 1, '
              '"h": 1}}], "meta": {"image": "a/b.png"}}').encode("utf-8"),
    "rotated": sheet([sheet_frame("DSP/A.DSP", 0, 0, 16, 16, ', "rotated": true')]),
    "named_twice": sheet([sheet_frame("DSP/A.DSP", 0, 0, 16, 16),
                          sheet_frame("DSP/A.DSP", 16, 0, 16, 16)]),
    "huge": sheet([sheet_frame("DSP/A.DSP", 2147483647, 0, 2147483647, 1)]),
    "overflowing": sheet([sheet_frame("DSP/A.DSP", 0, 0, 99999999999999999999, 1)]),
    "scale_out_of_range": sheet([sheet_frame("DSP/A.DSP", 0, 0, 16, 16)],
                                '"image": "x.png", "scale": "65"'),
    "not_json": b'{"frames": {"DSP/A.DSP": {"frame": {"x": 0,}}}',
    "bom_and_escapes": b'\xef\xbb\xbf{"frames": {}, "meta": {"image": "\\u0000\\"\\\\\\/x"}}',
    "deep": b"[" * 70 + b"]" * 70,
}


def write(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    write("lookup", LOOKUP)
    write("text", TEXT)
    write("picture", PICTURE)
    write("list_edit", LIST_EDIT)
    write("paths", PATHS)
    write("gallery", GALLERY)
    write("wide_lookup", WIDE)
    write("sheet_json", SHEET_JSON)

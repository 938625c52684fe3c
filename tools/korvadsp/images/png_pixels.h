// The third PNG reader: a file's pixels from its own chunks, with no PNG
// library. The IDAT data is inflated (InflateZlib, inflate.h), each row
// unfiltered, the seven passes of an interlaced file put in place and the
// samples unpacked by bit depth, into the record png_reader.h promises, as
// libpng gives it to png_reader_libpng.cpp: indices as they are, or grey and
// true colour as 8-bit RGBA (grey spread to RGB, low bit depths scaled to
// 0..255, 16-bit samples at their high byte, a pixel of the tRNS colour at
// alpha 0) numbered in raster order.
//
// What libpng refuses in a file that CheckPngChunks passed, this reader
// refuses too: a header libpng does not take (a side of 0 or beyond its
// limit of 1,000,000, a bit depth the colour type has not, a method other
// than 0, an interlace other than Adam7), an indexed image without PLTE, an
// unknown critical chunk, a filter type beyond 4, and pixel data that ends
// before the last row. Pixel data beyond the last row, and IDAT chunks after
// the first run of them, are left unread, as libpng leaves them (with a
// warning nobody sees). Only uncompressed texts are read (tEXt, and iTXt
// without compression), as the Windows reader reads them.
//
// The page's module reads PNGs with it (web/); natively the tests hold it to
// libpng's reader file by file.
#pragma once

#include <string>

#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {

// Of bytes that CheckPngChunks passed, into `png` (which holds the
// warnings already); false with `error` in words.
bool DecodePngFromChunks(const std::string& checked_bytes, PngFile& png, std::string& error);

}  // namespace korvadsp

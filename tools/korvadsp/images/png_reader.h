// Reading the indexed PNG that pack turns back into a DSP file.
//
// Only an indexed PNG (colour type 3, bit depth 1, 2, 4 or 8) carries colour
// indices; every other kind is refused with the reason. Interlaced files
// are read like any other. Each pixel comes out as its index, one a byte,
// whatever the bit depth; the palette as it stands in PLTE; the text chunks
// (tEXt, zTXt, iTXt) by keyword.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/images/palette_files.h"

namespace korvadsp {

struct PngFile {
  IndexedPicture picture;
  int bit_depth = 0;
  std::vector<Colour> palette;
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
};

// Pictures beyond this many pixels are refused before anything is allocated.
constexpr std::int64_t kMostPngPixels = std::int64_t{1} << 28;

// False with `error` in words when the file cannot be read or is not an
// indexed PNG.
bool ReadIndexedPng(const std::string& path, PngFile& png, std::string& error);

}  // namespace korvadsp

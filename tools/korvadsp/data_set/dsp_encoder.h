// A DSP file made from an indexed picture: the exact inverse of the
// plug-in's cell decoder.
//
// The file is W x H cells of 128 bytes, without header, in row-major order
// (the top cell row from left to right, then the next). A cell is its left
// half (pixels 0-7 of each of its 16 rows) and then its right half (pixels
// 8-15); a half is 16 rows of 4 bytes, top row first; each byte holds two
// pixels, the left one in its high nibble. Each pixel is a colour index 0-15.
// The size in cells is not in the file: the pattern list carries it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/dsp_file.h"  // kCellPixels, kCellBytes

namespace korvadsp {

struct IndexedPicture {
  int width = 0;                      // pixels
  int height = 0;                     // pixels
  std::vector<std::uint8_t> indices;  // one per pixel, top row first
};

constexpr int kDspCellPixels = kCellPixels;
constexpr std::int64_t kDspCellBytes = kCellBytes;
// 128 x W x H bytes must fit in the pixel block GetPicture allocates.
constexpr std::int64_t kMostDspCells = kLargestPixelBlockBytes / kDspCellBytes;

// Why the picture cannot become a DSP file, in words; empty when it can.
std::string WhyNotEncodable(const IndexedPicture& picture);
// The same for its size alone.
std::string WhyNotDspSize(int width, int height);

// The file's bytes: 128 x (width / 16) x (height / 16) of them. Only for a
// picture of which WhyNotEncodable says nothing.
std::string EncodeDsp(const IndexedPicture& picture);

// The pixel whose index is the high nibble (or, with `low_nibble`, the low
// one) of byte `offset` of a DSP file `cells_across` cells wide.
void LocateDspPixel(std::int64_t offset, bool low_nibble, int cells_across, int& x, int& y);

}  // namespace korvadsp

// A DSP file has no header: it is a bare run of W x H cells (the sizes come
// from the pattern list), row-major, 128 bytes each. A cell is 16x16 pixels
// at 4 bits: its left half (pixels 0-7 of each row) in bytes 0-63, its right
// half (pixels 8-15) in bytes 64-127, each half 16 rows of 4 bytes, top row
// first. The high nibble of a byte is the left pixel of its pair.
#pragma once

#include <cstdint>
#include <limits>

#include "plugin/data_set.h"  // kCellPixels: the pattern list counts in cells

constexpr std::int64_t kCellBytes = 128;  // 16 x 16 pixels at 4 bits
static_assert(kCellBytes == kCellPixels * kCellPixels / 2);

// The largest pixel block GetPicture allocates: a picture of more bytes is
// refused as out of memory, so no file of more cells is worth writing.
constexpr std::int64_t kLargestPixelBlockBytes = std::numeric_limits<std::int32_t>::max();

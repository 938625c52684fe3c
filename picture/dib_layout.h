// The DIB that GetPicture hands over, as every reader of it takes it: a
// header block of a BITMAPINFOHEADER, the 16-colour table (blue, green, red
// and a zero byte an entry) and 4 zero bytes; and a pixel block of 4-bit
// rows without fill bytes, the picture's bottom row first, the left pixel of
// a byte in its high nibble.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kHeaderBlockBytes = 108;
constexpr std::uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER
constexpr std::size_t kColourTableOffset = kInfoHeaderBytes;
constexpr std::uint16_t kBitsPerPixel = 4;

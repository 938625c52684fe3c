/*
 * Checks a picture handed over as a header block and a pixel block, and writes it to an open
 * stream as BMP or PNG. HasPictureShape guards the size readers and the writers, so header fields
 * and pixel rows are used only once the block sizes agree. The BMP path copies both blocks
 * unchanged, while the PNG path reorders the colour components and the rows.
 */
#include "tools/korvadsp/image_files.h"

#include <cstdint>
#include <cstdio>

#ifndef _WIN32
#include <png.h>
#endif

namespace korvadsp {
namespace {

constexpr std::size_t kColourTableOffset = 40;
constexpr int kColourCount = 16;
constexpr std::uint32_t kFileHeaderBytes = 14;  // BITMAPFILEHEADER

// Low byte first, whatever the machine's own order: 118 in 4 bytes becomes 76 00 00 00 in
// hexadecimal.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

bool HasPictureShape(const Dib& dib) {
  // A header of the wrong length gives 0 here, which ends the test before bytes 14 and 15, the bit
  // count, are read.
  const std::size_t pixel_bytes = PixelBlockBytes(dib.header);
  return pixel_bytes > 0 && (dib.header[14] | dib.header[15] << 8) == 4 &&
         dib.pixels.size() == pixel_bytes;
}

}  // namespace

std::int32_t ReadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 |
                                   static_cast<std::uint32_t>(at[3]) << 24);
}

std::size_t PixelBlockBytes(const std::vector<std::uint8_t>& header) {
  if (header.size() != kHeaderBlockBytes) return 0;
  // 64-bit, so that the product of two 32-bit sizes cannot overflow. Two pixels share a byte: 32
  // by 32 gives 512. A negative height, a top-down DIB, gives 0 and so is refused.
  const std::int64_t width = ReadInt32(&header[4]);
  const std::int64_t height = ReadInt32(&header[8]);
  return width > 0 && height > 0 ? static_cast<std::size_t>(width * height / 2) : 0;
}

int DibWidth(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(&dib.header[4]) : 0; }
int DibHeight(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(&dib.header[8]) : 0; }

bool WriteBmpFile(const Dib& dib, std::FILE* file) {
  if (!HasPictureShape(dib)) return false;
  const auto pixels_at = static_cast<std::uint32_t>(kFileHeaderBytes + dib.header.size());
  std::string file_header = "BM";
  AppendLittleEndian(file_header, pixels_at + static_cast<std::uint32_t>(dib.pixels.size()), 4);
  AppendLittleEndian(file_header, 0, 4);  // two reserved words
  AppendLittleEndian(file_header, pixels_at, 4);

  return std::fwrite(file_header.data(), 1, file_header.size(), file) == file_header.size() &&
         std::fwrite(dib.header.data(), 1, dib.header.size(), file) == dib.header.size() &&
         std::fwrite(dib.pixels.data(), 1, dib.pixels.size(), file) == dib.pixels.size();
}

#ifdef _WIN32

bool WritePngFile(const Dib&, std::FILE*, bool) { return false; }

#else

bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero) {
  if (!HasPictureShape(dib)) return false;
  const int width = DibWidth(dib);
  const int height = DibHeight(dib);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports an error by jumping back to here, so png and info must be set before this point
  // and not changed between it and the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = &dib.header[kColourTableOffset + 4 * i];  // blue, green, red, 0
    palette[i] = {entry[2], entry[1], entry[0]};
  }
  png_set_PLTE(png, info, palette, kColourCount);
  // One alpha value covers entry 0 alone; entries past the end of a tRNS list are opaque.
  png_byte alpha_of_zero = 0;
  if (transparent_zero) png_set_tRNS(png, info, &alpha_of_zero, 1, nullptr);
  png_write_info(png, info);
  // A DIB row and a 4-bit PNG row have the same bytes, high nibble first;
  // only their order differs: the DIB's first row is the picture's bottom row.
  const std::size_t row_bytes = static_cast<std::size_t>(width) / 2;
  for (int y = 0; y < height; ++y) {
    // For 32 by 32, row 0 of the PNG starts at byte 31 * 16 = 496 of the pixels.
    png_write_row(png, &dib.pixels[static_cast<std::size_t>(height - 1 - y) * row_bytes]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushed here so that a failure to write buffered bytes still counts in the result.
  return std::fflush(file) == 0;
}

#endif

}  // namespace korvadsp

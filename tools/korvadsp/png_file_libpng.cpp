// PNG through libpng, natively.
#include <png.h>

#include <cstdint>

#include "tools/korvadsp/image_files.h"

namespace korvadsp {
namespace {

constexpr std::uint32_t kLargestPngSide = 0x7FFFFFFF;  // the format's own limit

}  // namespace

bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero,
                  const std::string& source_text) {
  if (!HasPictureShape(dib)) return false;
  const int width = DibWidth(dib);
  const int height = DibHeight(dib);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // libpng refuses rows wider, or more rows, than a million by default; a
  // picture's size was checked before it was asked for (--max-pixels).
  png_set_user_limits(png, kLargestPngSide, kLargestPngSide);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + kColourTableOffset + 4 * i;  // blue, green, red, 0
    palette[i] = {entry[2], entry[1], entry[0]};
  }
  png_set_PLTE(png, info, palette, kColourCount);
  png_byte alpha_of_zero = 0;
  if (transparent_zero) png_set_tRNS(png, info, &alpha_of_zero, 1, nullptr);
  png_text text{};
  if (!source_text.empty()) {
    text.compression = PNG_ITXT_COMPRESSION_NONE;  // iTXt: the names are UTF-8
    text.key = const_cast<char*>(kSourceKeyword);
    text.text = const_cast<char*>(source_text.c_str());
    text.itxt_length = source_text.size();
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  // A DIB row and a 4-bit PNG row have the same bytes, high nibble first;
  // only their order differs: the DIB's first row is the picture's bottom row.
  // Each row goes straight from the locked block.
  const std::size_t row_bytes = static_cast<std::size_t>(width) / 2;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, dib.pixels() + static_cast<std::size_t>(height - 1 - y) * row_bytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0;
}

bool WriteSwatchPng(const std::vector<Colour>& colours, std::FILE* file) {
  if (colours.empty() || colours.size() > 256) return false;
  const int count = static_cast<int>(colours.size());
  const int width = kSwatchSquare * (count < kSwatchColumns ? count : kSwatchColumns);
  const int height = kSwatchSquare * ((count + kSwatchColumns - 1) / kSwatchColumns);
  std::vector<png_color> palette;
  for (const Colour& colour : colours) palette.push_back({colour.red, colour.green, colour.blue});
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, count <= 16 ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), count);
  png_write_info(png, info);
  png_set_packing(png);  // rows given one index a byte
  for (int y = 0; y < height; ++y) {
    // A square of the row's last colour fills the gap of a short last row.
    for (int x = 0; x < width; ++x) {
      const int index = y / kSwatchSquare * kSwatchColumns + x / kSwatchSquare;
      row[x] = static_cast<png_byte>(index < count ? index : count - 1);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0;
}

}  // namespace korvadsp

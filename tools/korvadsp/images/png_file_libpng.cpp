// PNG through libpng, natively.
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/korvadsp/images/image_files.h"

namespace korvadsp {
namespace {

constexpr std::uint32_t kLargestPngSide = 0x7FFFFFFF;  // the format's own limit

// An indexed PNG as both writers make it; rows come from `row_at`, top row
// first, packed at `bit_depth` or, with `one_index_a_byte`, one index a byte.
struct IndexedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 4;
  std::vector<png_color> palette;
  bool transparent_zero = false;
  bool one_index_a_byte = false;
  PngTexts texts;  // iTXt, UTF-8
};

bool WriteIndexedPng(const IndexedPng& picture, const std::function<const png_byte*(int)>& row_at,
                     std::FILE* file) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), picture.bit_depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  png_byte alpha_of_zero = 0;
  if (picture.transparent_zero) png_set_tRNS(png, info, &alpha_of_zero, 1, nullptr);
  std::vector<png_text> texts(picture.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_ITXT_COMPRESSION_NONE;  // iTXt: the names are UTF-8
    texts[i].key = const_cast<char*>(picture.texts[i].first.c_str());
    texts[i].text = const_cast<char*>(picture.texts[i].second.c_str());
    texts[i].itxt_length = picture.texts[i].second.size();
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  if (picture.one_index_a_byte) png_set_packing(png);
  for (int y = 0; y < picture.height; ++y) png_write_row(png, row_at(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0;
}

}  // namespace

bool WriteIndexedPicturePng(const IndexedPicture& picture, const BankColours& colours,
                            std::FILE* file) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.indices.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return false;
  }
  IndexedPng png;
  png.width = picture.width;
  png.height = picture.height;
  png.one_index_a_byte = true;
  for (const Colour& colour : colours)
    png.palette.push_back({colour.red, colour.green, colour.blue});
  return WriteIndexedPng(
      png, [&](int y) { return &picture.indices[static_cast<std::size_t>(y) * picture.width]; },
      file);
}

bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero,
                  const std::string& source_text, int scale) {
  if (!HasPictureShape(dib) || scale < 1 || scale > kLargestScale) return false;
  ScaledDibRows rows(dib, scale);
  IndexedPng picture;
  picture.width = rows.width();
  picture.height = rows.height();
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + kColourTableOffset + 4 * i;  // blue, green, red, 0
    picture.palette.push_back({entry[2], entry[1], entry[0]});
  }
  picture.transparent_zero = transparent_zero;
  picture.texts = PictureTexts(source_text, scale);
  // A DIB row and a 4-bit PNG row have the same bytes, high nibble first;
  // at scale 1 each row goes straight from the locked block.
  return WriteIndexedPng(
      picture, [&](int y) { return rows.Row(y); }, file);
}

bool WriteSwatchPng(const std::vector<Colour>& colours, std::FILE* file) {
  if (colours.empty() || colours.size() > 256) return false;
  const int count = static_cast<int>(colours.size());
  IndexedPng swatch;
  swatch.width = kSwatchSquare * (count < kSwatchColumns ? count : kSwatchColumns);
  swatch.height = kSwatchSquare * ((count + kSwatchColumns - 1) / kSwatchColumns);
  swatch.bit_depth = count <= 16 ? 4 : 8;
  swatch.one_index_a_byte = true;
  for (const Colour& colour : colours)
    swatch.palette.push_back({colour.red, colour.green, colour.blue});
  std::vector<png_byte> row(static_cast<std::size_t>(swatch.width));
  return WriteIndexedPng(
      swatch,
      [&](int y) {
        // A square of the row's last colour fills the gap of a short last row.
        for (int x = 0; x < swatch.width; ++x) {
          const int index = y / kSwatchSquare * kSwatchColumns + x / kSwatchSquare;
          row[x] = static_cast<png_byte>(index < count ? index : count - 1);
        }
        return row.data();
      },
      file);
}

}  // namespace korvadsp

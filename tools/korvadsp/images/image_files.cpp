/*
 * Turns a 4-bit DIB into a BMP file, rows enlarged by a whole factor, one index per pixel, or a
 * table of 16 colours. HasPictureShape is the gate: unless it holds, the sizes come out as 0 and
 * the conversions fail or return an empty picture. The DIB stores its rows bottom up, two pixels a
 * byte, so ScaledDibRows and IndicesOfDib both reverse the row order. PictureTexts and
 * ScaleOfTexts are a pair: one makes a PNG's text records, the other reads the scale back.
 */
#include "tools/korvadsp/images/image_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace korvadsp {
namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;  // BITMAPFILEHEADER

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

bool HasPictureShape(const Dib& dib) {
  if (dib.header() == nullptr || dib.pixels() == nullptr) return false;
  const std::size_t pixel_bytes = PixelBlockBytes(dib.header());
  // Bytes 14 and 15 are the bits per pixel, low byte first. The block must be exactly as long as
  // the header implies, because the row code indexes it without further checks.
  return pixel_bytes > 0 && (dib.header()[14] | dib.header()[15] << 8) == 4 &&
         dib.pixel_bytes() == pixel_bytes;
}

int DibWidth(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(dib.header() + 4) : 0; }
int DibHeight(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(dib.header() + 8) : 0; }

// The chain of writes stops at the first short one, and the flush brings out errors still held in
// the buffer.
bool WriteBmpFile(const Dib& dib, std::FILE* file) {
  if (!HasPictureShape(dib)) return false;
  const auto pixels_at = static_cast<std::uint32_t>(kFileHeaderBytes + kHeaderBlockBytes);
  std::string file_header = "BM";
  AppendLittleEndian(file_header, pixels_at + static_cast<std::uint32_t>(dib.pixel_bytes()), 4);
  AppendLittleEndian(file_header, 0, 4);  // two reserved words
  AppendLittleEndian(file_header, pixels_at, 4);

  // Straight from the locked blocks.
  return std::fwrite(file_header.data(), 1, file_header.size(), file) == file_header.size() &&
         std::fwrite(dib.header(), 1, kHeaderBlockBytes, file) == kHeaderBlockBytes &&
         std::fwrite(dib.pixels(), 1, dib.pixel_bytes(), file) == dib.pixel_bytes() &&
         std::fflush(file) == 0;
}

PngTexts PictureTexts(const std::string& source_text, int scale) {
  PngTexts texts;
  if (!source_text.empty()) texts.emplace_back(kSourceKeyword, source_text);
  if (scale != 1) texts.emplace_back(kScaleKeyword, std::to_string(scale));
  return texts;
}

int ScaleOfTexts(const PngTexts& texts) {
  for (const auto& [keyword, text] : texts) {
    if (keyword != kScaleKeyword) continue;
    // At most two digits, so stoi can neither throw nor overflow; "17" and "0" get through here
    // and fail the range test.
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    const int scale = std::stoi(text);
    return scale >= 1 && scale <= kLargestScale ? scale : 0;
  }
  return 1;
}

ScaledDibRows::ScaledDibRows(const Dib& dib, int scale)
    : dib_(dib), scale_(scale), width_(DibWidth(dib) * scale), height_(DibHeight(dib) * scale) {
  // At scale 1 Row points into the DIB itself and needs no buffer. The DIB is held by reference
  // and must outlive this object.
  if (scale_ != 1) row_.resize(row_bytes());
}

// With height 100 and scale 2, y 5 comes from picture row 2, which is DIB row 97. Above scale 1
// the next call overwrites the row returned.
const std::uint8_t* ScaledDibRows::Row(int y) {
  // The DIB's first row is the picture's bottom row.
  const int picture_height = DibHeight(dib_);
  const std::size_t dib_row_bytes = static_cast<std::size_t>(DibWidth(dib_)) / 2;
  const std::uint8_t* row =
      dib_.pixels() + static_cast<std::size_t>(picture_height - 1 - y / scale_) * dib_row_bytes;
  if (scale_ == 1) return row;
  // The nibbles are ORed in below, so the previous row must be cleared first.
  std::fill(row_.begin(), row_.end(), 0);
  for (int x = 0; x < width_; ++x) {
    const int from = x / scale_;
    const std::uint8_t index = from % 2 == 0 ? row[from / 2] >> 4 : row[from / 2] & 0x0F;
    row_[static_cast<std::size_t>(x) / 2] |= x % 2 == 0 ? index << 4 : index;
  }
  return row_.data();
}

IndexedPicture IndicesOfDib(const Dib& dib) {
  IndexedPicture picture;
  if (!HasPictureShape(dib)) return picture;
  picture.width = DibWidth(dib);
  picture.height = DibHeight(dib);
  picture.indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // The DIB's first row is the picture's bottom row; a byte holds two
  // pixels, the left one in its high nibble.
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) / 2;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row =
        dib.pixels() + static_cast<std::size_t>(picture.height - 1 - y) * row_bytes;
    std::uint8_t* out = &picture.indices[static_cast<std::size_t>(y) * picture.width];
    for (int x = 0; x < picture.width; ++x)
      out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
  }
  return picture;
}

bool ColoursOfDib(const Dib& dib, BankColours& colours) {
  if (!HasPictureShape(dib)) return false;
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + kColourTableOffset + 4 * i;  // blue, green, red, 0
    colours[i] = {entry[2], entry[1], entry[0]};
  }
  return true;
}

}  // namespace korvadsp

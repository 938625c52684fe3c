#include "thumbnail/thumbnail_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tools/korvadsp/images/image_files.h"  // HasPictureShape, DibWidth, kColourTableOffset

namespace thumbnail {

Scale ChooseScale(int width, int height, int longest) {
  const std::int64_t picture_longest = std::max(width, height);
  Scale scale;
  if (picture_longest <= longest) {
    // A whole factor k with k * side <= longest < (k + 1) * side: at least
    // half of `longest` whenever k is 1 or more.
    scale.enlarge = static_cast<int>(longest / picture_longest);
    scale.width = width * scale.enlarge;
    scale.height = height * scale.enlarge;
  } else {
    // The smallest step that brings the longer side down to `longest`; the
    // last kept pixel of a row may stand for fewer than `step` of them.
    scale.step = static_cast<int>((picture_longest + longest - 1) / longest);
    scale.width = static_cast<int>((width + scale.step - 1) / scale.step);
    scale.height = static_cast<int>((height + scale.step - 1) / scale.step);
  }
  return scale;
}

bool ChooseScaleOf(const korvadsp::Dib& dib, int longest, Scale& scale) {
  if (!korvadsp::HasPictureShape(dib) || longest <= 0) return false;
  const int width = korvadsp::DibWidth(dib);
  const int height = korvadsp::DibHeight(dib);
  if (width <= 0 || height <= 0) return false;
  scale = ChooseScale(width, height, longest);
  return true;
}

void DrawThumbnail(const korvadsp::Dib& dib, const Scale& scale, std::uint32_t* words) {
  std::uint32_t colours[korvadsp::kColourCount];
  for (int i = 0; i < korvadsp::kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + korvadsp::kColourTableOffset + 4 * i;  // B, G, R, 0
    colours[i] = 0xFF000000u | entry[2] << 16 | entry[1] << 8 | entry[0];
  }
  // 4 bits a pixel, the high nibble first; rows bottom-up, without fill
  // bytes (a picture is a whole number of 16-pixel cells wide).
  const std::int64_t width = korvadsp::DibWidth(dib);
  const std::int64_t height = korvadsp::DibHeight(dib);
  const std::size_t row_bytes = static_cast<std::size_t>(width) / 2;
  auto colour_at = [&](const std::uint8_t* row, std::int64_t x) {
    const std::uint8_t pair = row[x / 2];
    return colours[x % 2 == 0 ? pair >> 4 : pair & 0x0F];
  };
  std::uint32_t* out = words;
  for (std::int64_t y = 0; y < scale.height; ++y) {
    // An enlarged row is the row above it again, but for the first of each square.
    if (y % scale.enlarge != 0) {
      std::memcpy(out, out - scale.width, static_cast<std::size_t>(scale.width) * sizeof *out);
      out += scale.width;
      continue;
    }
    const std::int64_t picture_y = y * scale.step / scale.enlarge;
    const std::uint8_t* row = dib.pixels() + (height - 1 - picture_y) * row_bytes;
    if (scale.enlarge > 1) {
      for (std::int64_t x = 0; x < width; ++x) {
        out = std::fill_n(out, scale.enlarge, colour_at(row, x));
      }
    } else {
      for (std::int64_t x = 0; x < scale.width; ++x) *out++ = colour_at(row, x * scale.step);
    }
  }
}

}  // namespace thumbnail

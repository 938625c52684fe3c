/*
 * Converts colour indices into the bytes of a DSP file, and finds the pixel that belongs to a
 * given byte. WhyNotEncodable has to be asked before EncodeDsp, which checks nothing itself and
 * would read past the indices of a picture that is too short. LocateDspPixel undoes the same cell
 * order, so a change to the loops of the one must be matched in the other.
 */
#include "tools/korvadsp/data_set/dsp_encoder.h"

#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr int kHalfPixels = 8;  // pixels of a cell row in one half
constexpr int kRowBytes = 4;    // bytes of those 8 pixels
constexpr int kColourIndices = 16;

}  // namespace

std::string WhyNotDspSize(int width, int height) {
  if (width <= 0 || height <= 0) return TrLater("an empty picture");
  if (width % kDspCellPixels != 0) {
    return Formatted(Tr("a width of %d that is not a multiple of 16"), width);
  }
  if (height % kDspCellPixels != 0) {
    return Formatted(Tr("a height of %d that is not a multiple of 16"), height);
  }
  // Divides before it multiplies, in 64 bits, so large sizes do not overflow: 640 x 480 gives 40 x
  // 30 = 1200 cells.
  const std::int64_t cells =
      static_cast<std::int64_t>(width / kDspCellPixels) * (height / kDspCellPixels);
  if (cells > kMostDspCells) {
    return Formatted(Tr("%lld cells, more than the plug-in takes (%lld)"),
                     static_cast<long long>(cells), static_cast<long long>(kMostDspCells));
  }
  return "";
}

std::string WhyNotEncodable(const IndexedPicture& picture) {
  if (const std::string why = WhyNotDspSize(picture.width, picture.height); !why.empty()) {
    return why;
  }
  if (picture.indices.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return TrLater("fewer pixels than its size says");
  }
  // Stops at the first bad index. In a picture 32 wide, position 35 is reported as 3,1.
  for (std::size_t at = 0; at < picture.indices.size(); ++at) {
    if (picture.indices[at] >= kColourIndices) {
      return Formatted(Tr("an index of %d at %zu,%zu (a DSP file holds colour indices 0 to 15)"),
                       picture.indices[at], at % picture.width, at / picture.width);
    }
  }
  return "";
}

std::string EncodeDsp(const IndexedPicture& picture) {
  const int cells_across = picture.width / kDspCellPixels;
  const int cells_down = picture.height / kDspCellPixels;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kDspCellBytes) * cells_across * cells_down);
  auto index_at = [&](int x, int y) {
    return picture.indices[static_cast<std::size_t>(y) * picture.width + x];
  };
  for (int cell_row = 0; cell_row < cells_down; ++cell_row) {
    for (int cell_column = 0; cell_column < cells_across; ++cell_column) {
      for (int half = 0; half < 2; ++half) {
        const int left = cell_column * kDspCellPixels + half * kHalfPixels;
        for (int row = 0; row < kDspCellPixels; ++row) {
          const int y = cell_row * kDspCellPixels + row;
          for (int pair = 0; pair < kRowBytes; ++pair) {
            const int x = left + 2 * pair;
            // Indices of 3 and 10 become the byte 0x3A. An index above 15 would spill into its
            // neighbour's nibble, which is why WhyNotEncodable refuses it.
            bytes.push_back(static_cast<char>(index_at(x, y) << 4 | index_at(x + 1, y)));
          }
        }
      }
    }
  }
  return bytes;
}

// Needs an offset of at least 0 and a cells_across above 0. With two cells across, offset 196 is
// cell 1, byte 68 within it: half 1, row 1, pair 0, hence x = 16 + 8 = 24 and y = 1, or x = 25 for
// the low nibble.
void LocateDspPixel(std::int64_t offset, bool low_nibble, int cells_across, int& x, int& y) {
  const std::int64_t cell = offset / kDspCellBytes;
  const int within = static_cast<int>(offset % kDspCellBytes);
  const int half = within / (kDspCellPixels * kRowBytes);
  const int row = within % (kDspCellPixels * kRowBytes) / kRowBytes;
  const int pair = within % kRowBytes;
  x = static_cast<int>(cell % cells_across) * kDspCellPixels + half * kHalfPixels + 2 * pair +
      (low_nibble ? 1 : 0);
  y = static_cast<int>(cell / cells_across) * kDspCellPixels + row;
}

}  // namespace korvadsp

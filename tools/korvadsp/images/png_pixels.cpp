/*
 * Turns the checked bytes of a PNG into a picture of palette indices, doing by hand what libpng
 * would do after its CRC checks. DecodePngFromChunks leads: it reads the header, refuses what
 * libpng would refuse or what is too large, gathers the IDAT data and the transparent colour, then
 * hands both to PixelDecoder. That inflates the data, undoes each row's filter and places the
 * pixels pass by pass; indexed samples are stored as they are, other colours go through
 * ColourNumbering. The chunk walk and the fixed header offsets have no bounds checks of their own,
 * so the bytes must have passed CheckPngChunks first.
 */
#include "tools/korvadsp/images/png_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/korvadsp/images/inflate.h"
#include "tools/korvadsp/images/png_chunks.h"

namespace korvadsp {
namespace {

constexpr std::size_t kLengthAndType = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
// Where IHDR's data starts (it is the first chunk: the check saw to it),
// and its fields after width, height, bit depth and colour type.
constexpr std::size_t kHeaderAt = kPngSignatureBytes + kLengthAndType;
// IHDR's data starts at byte 8 + 8 = 16, so these three fields are bytes 26, 27 and 28 of the
// file.
constexpr std::size_t kCompressionMethodAt = kHeaderAt + 10;
constexpr std::size_t kFilterMethodAt = kHeaderAt + 11;
constexpr std::size_t kInterlaceMethodAt = kHeaderAt + 12;
constexpr int kAdam7 = 1;
// libpng's default bound on either side (PNG_USER_WIDTH_MAX, _HEIGHT_MAX).
constexpr std::uint32_t kLibpngMostSide = 1000000;
constexpr char kCriticalBit = 0x20;  // clear in the first letter of a critical chunk

// PNG's five filter types.
constexpr int kFilterNone = 0;
constexpr int kFilterSub = 1;
constexpr int kFilterUp = 2;
constexpr int kFilterAverage = 3;
constexpr int kFilterPaeth = 4;

// Adam7's passes: the first column and row of each, and its steps.
struct Pass {
  int x, y, step_x, step_y;
};
// The order is the order of the passes in the pixel data, so it must not change.
constexpr Pass kAdam7Passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWholePicture = {0, 0, 1, 1};

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would otherwise spread
// its sign over the higher bits. The caller sees to it that four bytes follow `at`.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

// Samples in a pixel. The 0 for an unknown colour type does not reach PixelDecoder, because
// WhyHeaderIsRefused turns such a header away through IsBitDepthOf.
int Channels(int colour_type) {
  switch (colour_type) {
    case kPngGrey:
      return 1;
    case kPngTrueColour:
      return 3;
    case kPngIndexed:
      return 1;
    case kPngGreyAlpha:
      return 2;
    case kPngTrueColourAlpha:
      return 4;
    default:
      return 0;
  }
}

bool IsBitDepthOf(int colour_type, int bit_depth) {
  switch (colour_type) {
    case kPngGrey:
      return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 ||
             bit_depth == 16;
    case kPngIndexed:
      return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    case kPngTrueColour:
    case kPngGreyAlpha:
    case kPngTrueColourAlpha:
      return bit_depth == 8 || bit_depth == 16;
    default:
      return false;
  }
}

// Why libpng would refuse this header, in words; empty when it takes it.
std::string WhyHeaderIsRefused(const std::string& bytes, const PngHeader& header) {
  if (header.width == 0 || header.height == 0) return "its width or height is 0";
  if (header.width > kLibpngMostSide || header.height > kLibpngMostSide) {
    return "a side beyond libpng's limit of " + std::to_string(kLibpngMostSide) + " pixels";
  }
  if (!IsBitDepthOf(header.colour_type, header.bit_depth)) {
    return "bit depth " + std::to_string(header.bit_depth) + " in colour type " +
           std::to_string(header.colour_type);
  }
  if (bytes[kCompressionMethodAt] != 0) return "an unknown compression method";
  if (bytes[kFilterMethodAt] != 0) return "an unknown filter method";
  // Compared unsigned, so that a byte such as 0xFF counts as 255 and is refused, not taken for -1.
  if (static_cast<std::uint8_t>(bytes[kInterlaceMethodAt]) > kAdam7)
    return "an unknown interlace method";
  return "";
}

// What the chunks hold beyond ReadPngChunks' record: the pixel data (the
// first run of IDAT chunks) and a grey or true-colour tRNS.
struct PixelChunks {
  std::string compressed;
  bool has_palette = false;
  bool has_transparent_colour = false;
  std::uint16_t transparent[3] = {0, 0, 0};  // grey, or red, green, blue
  // The first reason found to refuse the file; empty while there is none.
  std::string refusal;
};

// Walks the chunks from the signature to IEND. A refusal is only noted and the walk goes on; the
// caller must look at `refusal` before it uses the rest.
PixelChunks CollectPixelChunks(const std::string& bytes, const PngHeader& header) {
  PixelChunks found;
  bool in_pixels = false;
  bool pixels_done = false;
  for (std::size_t at = kPngSignatureBytes; at + kChunkOverhead <= bytes.size();) {
    const std::uint32_t length = BigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::size_t data_at = at + kLengthAndType;
    if (type == "IEND") break;
    if (type == "IDAT") {
      // Only IDAT chunks that follow one another count: of IDAT, IDAT, tEXt, IDAT the first two
      // are joined and the last is passed over.
      if (!pixels_done) {
        found.compressed.append(bytes, data_at, length);
        in_pixels = true;
      }
    } else {
      if (in_pixels) pixels_done = true;
      in_pixels = false;
      if (type == "PLTE") {
        found.has_palette = true;
      } else if (type == "tRNS" && header.colour_type != kPngIndexed) {
        // The check refuses a tRNS in an image with alpha, so what is not grey here is true colour
        // with three 16-bit samples, 6 bytes in all.
        const int samples = header.colour_type == kPngGrey ? 1 : 3;
        for (int i = 0; i < samples; ++i) {
          found.transparent[i] =
              static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[data_at + 2 * i]) << 8 |
                                         static_cast<std::uint8_t>(bytes[data_at + 2 * i + 1]));
        }
        found.has_transparent_colour = true;
      } else if (type != "IHDR" && (type[0] & kCriticalBit) == 0 && found.refusal.empty()) {
        found.refusal = "an unknown critical chunk, " + type;
      }
    }
    // `at` stands at the length field, so a 13-byte IHDR moves it on by 12 + 13 = 25 bytes to the
    // next chunk.
    at += kChunkOverhead + length;
  }
  if (found.refusal.empty() && found.compressed.empty()) found.refusal = "it has no IDAT chunk";
  return found;
}

// Picks the neighbour nearest to left + up - up_left. The order of the tests settles ties, left
// before up before up_left, and must stay as the format has it. With left 6, up 12 and up_left 10
// the estimate is 8, the distances are 2, 4 and 2, and left wins with 6.
int PaethPredictor(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return left;
  if (to_up <= to_up_left) return up;
  return up_left;
}

// Undoes the row's filter in place, against the row above (all zeros for
// the first row of a pass).
bool Unfilter(int filter, std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
              std::size_t pixel_bytes) {
  // Runs from left to right because `left` must be a byte already restored in this same row;
  // `above` must likewise be restored already. The neighbour is a whole pixel back, or one byte
  // back where pixels are smaller than a byte.
  for (std::size_t i = 0; i < row_bytes; ++i) {
    const int left = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
    const int up = above[i];
    const int up_left = i >= pixel_bytes ? above[i - pixel_bytes] : 0;
    int predicted = 0;
    switch (filter) {
      case kFilterNone:
        predicted = 0;
        break;
      case kFilterSub:
        predicted = left;
        break;
      case kFilterUp:
        predicted = up;
        break;
      case kFilterAverage:
        // The sum is taken as int, so 255 and 254 give 509 / 2 = 254 with nothing lost.
        predicted = (left + up) / 2;
        break;
      case kFilterPaeth:
        predicted = PaethPredictor(left, up, up_left);
        break;
      default:
        // An unknown type shows at the first byte, before anything in the row has changed.
        return false;
    }
    // The sum wraps at 256, as the filters need: 200 + 100 gives 44.
    row[i] = static_cast<std::uint8_t>(row[i] + predicted);
  }
  return true;
}

// Sample `index` of an unfiltered row, at the file's bit depth (16 bits
// whole).
unsigned SampleAt(const std::uint8_t* row, std::size_t index, int bit_depth) {
  if (bit_depth == 16) return static_cast<unsigned>(row[2 * index]) << 8 | row[2 * index + 1];
  if (bit_depth == 8) return row[index];
  // Samples below 8 bits are packed. Sample 5 at 2 bits starts at bit 10, which is byte 1 with a
  // shift of 8 - 2 - 2 = 4.
  const std::size_t bit = index * bit_depth;
  const int shift = 8 - bit_depth - static_cast<int>(bit % 8);  // leftmost sample highest
  return row[bit / 8] >> shift & ((1u << bit_depth) - 1);
}

// A sample at 8 bits, as libpng's expansion and strip give it.
std::uint8_t EightBits(unsigned sample, int bit_depth) {
  // The factors stretch the largest sample to 255: 1 * 0xFF, 3 * 0x55 and 15 * 0x11. Of 16 bits
  // the high byte is kept without rounding, so 0x12FF becomes 0x12.
  switch (bit_depth) {
    case 1:
      return static_cast<std::uint8_t>(sample * 0xFF);
    case 2:
      return static_cast<std::uint8_t>(sample * 0x55);
    case 4:
      return static_cast<std::uint8_t>(sample * 0x11);
    case 16:
      return static_cast<std::uint8_t>(sample >> 8);
    default:
      return static_cast<std::uint8_t>(sample);
  }
}

// The tRNS colour as libpng compares it: within the bit depth (below 16
// bits, only its low bits count).
unsigned TransparentSample(std::uint16_t value, int bit_depth) {
  // At 8 bits a tRNS value of 0x0103 is compared as 3.
  return bit_depth == 16 ? value : value & ((1u << bit_depth) - 1);
}

// Decodes one picture into `png`. It keeps references to the header, the chunks and `png`, so all
// three must outlive it. The constants at the end are worked out from one another and must stay
// declared in the order channels_, pixel_bits_, pixel_bytes_.
class PixelDecoder {
 public:
  PixelDecoder(const PngHeader& header, const PixelChunks& chunks, bool interlaced, PngFile& png)
      : header_(header),
        chunks_(chunks),
        interlaced_(interlaced),
        png_(png),
        channels_(Channels(header.colour_type)),
        pixel_bits_(static_cast<std::size_t>(channels_) * header.bit_depth),
        pixel_bytes_(pixel_bits_ < 8 ? 1 : pixel_bits_ / 8) {}

  // False with `error` in words; `png` may then hold part of a picture.
  bool Decode(std::string& error) {
    const std::size_t passes = interlaced_ ? 7 : 1;
    std::uint64_t wanted = 0;
    for (std::size_t p = 0; p < passes; ++p) {
      // Each row takes one filter byte and its packed pixels. A plain 3 by 2 picture at 4 bits
      // needs 2 * (1 + 2) = 6 bytes. The sum must match what the loop below consumes.
      const PassSize size = SizeOf(PassAt(p));
      if (size.width != 0) wanted += size.height * (1 + RowBytes(size.width));
    }
    std::string data;
    if (!InflateZlib(chunks_.compressed, static_cast<std::size_t>(wanted), data, error)) {
      error = "a damaged PNG (" + error + ")";
      return false;
    }
    // The row loop reads `data` without further bounds checks and relies on this test.
    if (data.size() < wanted) {
      error = "a damaged PNG (its pixel data ends before its last row)";
      return false;
    }
    IndexedPicture& picture = png_.picture;
    picture.indices.assign(static_cast<std::size_t>(header_.width) * header_.height, 0);
    const bool indexed = header_.colour_type == kPngIndexed;
    // Grey and true colour are numbered in raster order: an interlaced
    // file's colours wait until every pass is in place.
    if (!indexed && interlaced_) rgba_.assign(picture.indices.size() * 4, 0);
    ColourNumbering numbering(png_);
    std::size_t at = 0;
    for (std::size_t p = 0; p < passes; ++p) {
      const Pass pass = PassAt(p);
      const PassSize size = SizeOf(pass);
      // An empty pass has no rows in the data, not even filter bytes, so `at` stays where it is.
      if (size.width == 0) continue;
      const std::size_t row_bytes = RowBytes(size.width);
      // Made anew for each pass, since a pass is filtered as a picture of its own and its first
      // row has zeros above it.
      std::vector<std::uint8_t> above(row_bytes, 0);
      for (std::uint64_t r = 0; r < size.height; ++r) {
        const int filter = static_cast<std::uint8_t>(data[at]);
        std::uint8_t* row = reinterpret_cast<std::uint8_t*>(&data[at + 1]);
        if (!Unfilter(filter, row, above.data(), row_bytes, pixel_bytes_)) {
          error = "a damaged PNG (a row of filter type " + std::to_string(filter) + ")";
          return false;
        }
        // In the sixth pass, {1, 0, 2, 2}, row 3 and column 2 land at y = 0 + 3 * 2 = 6 and x = 1
        // + 2 * 2 = 5.
        const std::size_t y = pass.y + r * pass.step_y;
        for (std::uint64_t c = 0; c < size.width; ++c) {
          const std::size_t x = pass.x + c * pass.step_x;
          const std::size_t pixel = y * header_.width + x;
          if (indexed) {
            picture.indices[pixel] = static_cast<std::uint8_t>(SampleAt(row, c, header_.bit_depth));
            continue;
          }
          std::uint8_t rgba[4];
          ColourOf(row, c, rgba);
          if (interlaced_) {
            std::copy(rgba, rgba + 4, &rgba_[4 * pixel]);
          } else if (!numbering.Number(rgba[0], rgba[1], rgba[2], rgba[3],
                                       picture.indices[pixel])) {
            error = numbering.TooManyColours();
            return false;
          }
        }
        // Copied after the filter is undone, because the next row is predicted from restored
        // bytes.
        std::copy(row, row + row_bytes, above.begin());
        at += 1 + row_bytes;
      }
    }
    // rgba_ is filled only for an interlaced picture that is not indexed; for the others it is
    // empty and this loop does nothing.
    for (std::size_t pixel = 0; pixel < rgba_.size() / 4; ++pixel) {
      const std::uint8_t* rgba = &rgba_[4 * pixel];
      if (!numbering.Number(rgba[0], rgba[1], rgba[2], rgba[3], picture.indices[pixel])) {
        error = numbering.TooManyColours();
        return false;
      }
    }
    return true;
  }

 private:
  struct PassSize {
    std::uint64_t width, height;
  };

  Pass PassAt(std::size_t p) const { return interlaced_ ? kAdam7Passes[p] : kWholePicture; }
  PassSize SizeOf(const Pass& pass) const {
    const auto count = [](std::uint64_t side, int first, int step) -> std::uint64_t {
      // Rounds up: 9 columns in steps of 8 from 0 give (9 + 7) / 8 = 2. The test against `first`
      // keeps the unsigned subtraction from wrapping, as for the second pass of a picture 4 wide,
      // which has no columns.
      return side > static_cast<std::uint64_t>(first) ? (side - first + step - 1) / step : 0;
    };
    const PassSize size{count(header_.width, pass.x, pass.step_x),
                        count(header_.height, pass.y, pass.step_y)};
    // A pass without rows gets width 0 too, so Decode needs to test the width alone.
    return size.height == 0 ? PassSize{0, 0} : size;
  }
  // Rounded up to whole bytes, as each row starts on a new byte: 3 pixels of 4 bits take 2 bytes.
  std::size_t RowBytes(std::uint64_t width) const {
    return static_cast<std::size_t>((width * pixel_bits_ + 7) / 8);
  }

  void ColourOf(const std::uint8_t* row, std::size_t column, std::uint8_t rgba[4]) const {
    const int depth = header_.bit_depth;
    const std::size_t first = column * channels_;
    unsigned samples[4];
    for (int i = 0; i < channels_; ++i) samples[i] = SampleAt(row, first + i, depth);
    const bool colour = channels_ >= 3;
    // Grey has one colour sample, which serves for red, green and blue.
    for (int i = 0; i < 3; ++i) rgba[i] = EightBits(samples[colour ? i : 0], depth);
    if (channels_ == 2 || channels_ == 4) {
      rgba[3] = EightBits(samples[channels_ - 1], depth);
      return;
    }
    // Compared at the file's full depth, before the cut to 8 bits, and every sample must match.
    // With a grey tRNS of 0x1234, a sample of 0x1235 stays opaque though both become 0x12.
    bool transparent = chunks_.has_transparent_colour;
    for (int i = 0; i < channels_ && transparent; ++i) {
      transparent = samples[i] == TransparentSample(chunks_.transparent[i], depth);
    }
    rgba[3] = transparent ? 0 : kOpaque;
  }

  const PngHeader& header_;
  const PixelChunks& chunks_;
  const bool interlaced_;
  PngFile& png_;
  const int channels_;
  const std::size_t pixel_bits_;
  const std::size_t pixel_bytes_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace

// The tests run from cheap to costly, so that a refused header or an oversized picture ends here
// before any pixel data is collected or inflated. On false, `png` may already hold the colour
// type, palette and texts.
bool DecodePngFromChunks(const std::string& checked_bytes, PngFile& png, std::string& error) {
  PngHeader header;
  ReadPngChunks(checked_bytes, header, png);
  png.colour_type = header.colour_type;
  if (const std::string why = WhyHeaderIsRefused(checked_bytes, header); !why.empty()) {
    error = "a damaged PNG (" + why + ")";
    return false;
  }
  if (const std::string why = WhyTooLarge(header.width, header.height); !why.empty()) {
    error = why;
    return false;
  }
  const PixelChunks chunks = CollectPixelChunks(checked_bytes, header);
  // The missing palette is reported only when CollectPixelChunks found nothing to refuse, so an
  // unknown critical chunk or missing IDAT is named first.
  if (chunks.refusal.empty() && header.colour_type == kPngIndexed && !chunks.has_palette) {
    error = "a damaged PNG (an indexed image without a PLTE chunk)";
    return false;
  }
  if (!chunks.refusal.empty()) {
    error = "a damaged PNG (" + chunks.refusal + ")";
    return false;
  }
  // A true-colour file may carry a PLTE, but its pixels do not index it. Those entries must go
  // before ColourNumbering is given `png`.
  if (header.colour_type != kPngIndexed) {
    png.palette.clear();
    png.alpha.clear();
  }
  // The casts lose nothing: WhyHeaderIsRefused has held both sides to 1000000.
  png.picture.width = static_cast<int>(header.width);
  png.picture.height = static_cast<int>(header.height);
  const bool interlaced = checked_bytes[kInterlaceMethodAt] == kAdam7;
  PixelDecoder decoder(header, chunks, interlaced, png);
  return decoder.Decode(error);
}

}  // namespace korvadsp

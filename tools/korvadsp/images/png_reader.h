// Reading the PNG that pack turns back into a DSP file, and the swatch that
// palette import reads.
//
// Every pixel comes out as a number into `palette`, one a byte. An indexed
// PNG (colour type 3, bit depth 1, 2, 4 or 8) keeps its own indices and its
// PLTE as libpng keeps it (no more entries than the bit depth numbers), with
// each entry's alpha from tRNS. A grey or true-colour PNG is numbered by its
// distinct colours, in the order they first occur; every pixel of alpha 0 is
// one colour, (0, 0, 0) at alpha 0, whatever its other samples. 16-bit
// samples keep their high byte. Interlaced files are read like any other. The
// text chunks (tEXt, zTXt, iTXt) come by keyword.
//
// Before either reader sees the file, its chunks go through one check
// (CheckPngChunks in png_chunks.h): a chunk that claims more bytes than the
// file holds, a critical chunk with a bad CRC and a tRNS that libpng would
// not apply are refused, as a damaged file; an ancillary chunk with a bad CRC
// is left out, with a warning. Both readers so read the same bytes.
//
// Natively libpng reads the checked bytes (png_reader_libpng.cpp); on Windows
// the chunks are read by png_chunks.cpp and the pixels come from the
// system's decoder (png_reader_wic.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/images/palette_files.h"

namespace korvadsp {

// PNG's colour types.
constexpr int kPngGrey = 0;
constexpr int kPngTrueColour = 2;
constexpr int kPngIndexed = 3;
constexpr int kPngGreyAlpha = 4;
constexpr int kPngTrueColourAlpha = 6;

constexpr std::uint8_t kOpaque = 255;
// A grey or true-colour picture of more distinct colours is refused: no
// bank of 16 can show it.
constexpr std::size_t kMostNumberedColours = 256;

struct PngFile {
  IndexedPicture picture;  // each pixel's number in `palette`
  int colour_type = -1;
  std::vector<Colour> palette;
  std::vector<std::uint8_t> alpha;                         // one per palette entry
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
  // What was left out of the file, in words ("its tEXt chunk is damaged (bad
  // CRC) and was ignored"), for the user.
  std::vector<std::string> warnings;
};

// Pictures beyond this many pixels are refused before anything is allocated.
constexpr std::int64_t kMostPngPixels = std::int64_t{1} << 28;

// False with `error` in words when the file cannot be read, is not a regular
// file, or is not a PNG this reader takes.
bool ReadPng(const std::string& path, PngFile& png, std::string& error);

// --- What both readers share ---------------------------------------------------

// The reader's own part: the picture, palette and texts of bytes that
// CheckPngChunks passed, into `png` (which holds the warnings already).
// libpng natively, WIC on Windows.
bool DecodeCheckedPng(const std::string& checked_bytes, PngFile& png, std::string& error);

// The refusal of a picture too large, in words; empty when it is not.
std::string WhyTooLarge(std::uint64_t width, std::uint64_t height);

// Numbers the colours of a grey or true-colour picture as they come.
class ColourNumbering {
 public:
  explicit ColourNumbering(PngFile& png) : png_(png) {}
  // The pixel's number; false when the picture has more distinct colours
  // than kMostNumberedColours.
  bool Number(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
              std::uint8_t& number);
  std::string TooManyColours() const;

 private:
  PngFile& png_;
  int last_ = -1;
};

}  // namespace korvadsp

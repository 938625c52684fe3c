/*
 * Loads a file, has its chunks checked and passes the checked bytes to the DecodeCheckedPng of the
 * build. The libpng and WIC decoders call back here: WhyTooLarge before they size their buffers,
 * ColourNumbering for pictures without indices of their own. The numbering grows the palette and
 * alpha of the PngFile it was given, in step.
 */
#include "tools/korvadsp/images/png_reader.h"

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/images/png_chunks.h"

namespace korvadsp {

bool ReadPng(const std::string& path, PngFile& png, std::string& error) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes, error)) return false;
  // Cleared before the check, which puts its warnings there; a file that cannot be read leaves the
  // caller's record alone.
  png = PngFile();
  if (!CheckPngChunks(bytes, png.warnings, error)) return false;
  return DecodeCheckedPng(bytes, png, error);
}

std::string WhyTooLarge(std::uint64_t width, std::uint64_t height) {
  // The sides are bounded apart from the product because they become ints: 3,000,000,000 x 0 is no
  // pixels, yet does not fit.
  if (width * height <= static_cast<std::uint64_t>(kMostPngPixels) && width <= 0x7FFFFFFF &&
      height <= 0x7FFFFFFF) {
    return "";
  }
  return "too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (at most " + std::to_string(kMostPngPixels) + ")";
}

bool ColourNumbering::Number(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             std::uint8_t alpha, std::uint8_t& number) {
  // Whatever a transparent pixel's other samples say, it shows nothing.
  if (alpha == 0) red = green = blue = 0;
  const Colour colour{red, green, blue};
  // Neighbouring pixels mostly share a colour: the last one is tried first.
  if (last_ >= 0 && png_.palette[last_] == colour && png_.alpha[last_] == alpha) {
    number = static_cast<std::uint8_t>(last_);
    return true;
  }
  for (std::size_t i = 0; i < png_.palette.size(); ++i) {
    if (png_.palette[i] == colour && png_.alpha[i] == alpha) {
      last_ = static_cast<int>(i);
      number = static_cast<std::uint8_t>(i);
      return true;
    }
  }
  // Known colours were found above, so a full palette refuses only a 257th distinct one, and
  // numbers stay within 0..255.
  if (png_.palette.size() == kMostNumberedColours) return false;
  png_.palette.push_back(colour);
  png_.alpha.push_back(alpha);
  last_ = static_cast<int>(png_.palette.size() - 1);
  number = static_cast<std::uint8_t>(last_);
  return true;
}

std::string ColourNumbering::TooManyColours() const {
  return "more than " + std::to_string(kMostNumberedColours) +
         " colours: index it to at most 16 colours of the bank first (in GIMP: Image > Mode > "
         "Indexed)";
}

}  // namespace korvadsp

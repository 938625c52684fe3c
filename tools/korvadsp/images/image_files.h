// The files korvadsp writes from a picture the plug-in handed over.
//
//   BMP  the two blocks exactly as handed over, behind a BITMAPFILEHEADER
//   PNG  4-bit indexed, the 16 colours as its palette, so every colour index
//        survives; colour index 0 may be made transparent (tRNS); an iTXt
//        chunk "korvadsp source" names the DSP file and the bank, so that
//        pack can put the picture back: "1p DSP/FOO.DSP", the bank, a space,
//        and the DSP file's path below its data root with "/" between names,
//        in UTF-8; a picture drawn larger (convert --scale N, each pixel a
//        block of N x N) carries an iTXt chunk "korvadsp scale", N in digits,
//        by which pack takes it back at its own size
//   swatch   an indexed PNG of a palette: each colour a 16 x 16 square, 16
//        to a row
//   sheet    a 4-bit indexed PNG of many pictures laid out in one
//        (commands/sprite_sheet.h), a bank's 16 colours as its palette
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/palette_files.h"

namespace korvadsp {

using ::kColourTableOffset;  // in the header block: picture/dib_layout.h
constexpr int kColourCount = 16;

// A 4-bit DIB whose pixel block fits its header.
bool HasPictureShape(const Dib& dib);
// Sizes from the header block; 0 when the block is not a 4-bit DIB.
int DibWidth(const Dib& dib);
int DibHeight(const Dib& dib);

// Write into an open file; its owner closes it.
bool WriteBmpFile(const Dib& dib, std::FILE* file);
// 4-bit indexed: natively through libpng (png_file_libpng.cpp), on Windows
// through the Windows Imaging Component (png_file_wic.cpp). `scale` 1 to
// kLargestScale.
bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero,
                  const std::string& source_text = "", int scale = 1);

using PngTexts = std::vector<std::pair<std::string, std::string>>;  // keyword, text
// What a picture's PNG says of itself: the source record, when there is
// one, and the scale, when it is not 1.
PngTexts PictureTexts(const std::string& source_text, int scale);
// The scale a PNG's texts give (1 without one); 0 when the text is there and
// no whole number from 1 to kLargestScale.
int ScaleOfTexts(const PngTexts& texts);

// The rows of a DIB's picture drawn `scale` times its size, each pixel a
// block of scale x scale, top row first, two pixels a byte as a 4-bit PNG
// row has them: at scale 1 the DIB's own rows.
class ScaledDibRows {
 public:
  ScaledDibRows(const Dib& dib, int scale);
  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t row_bytes() const { return static_cast<std::size_t>(width_) / 2; }
  const std::uint8_t* Row(int y);

 private:
  const Dib& dib_;
  int scale_;
  int width_;
  int height_;
  std::vector<std::uint8_t> row_;
};
bool WriteSwatchPng(const std::vector<Colour>& colours, std::FILE* file);
// A picture of colour indices 0-15 as a 4-bit indexed PNG with `colours` as
// its palette.
bool WriteIndexedPicturePng(const IndexedPicture& picture, const BankColours& colours,
                            std::FILE* file);

// The DIB's colour indices, top row first, one a pixel; none when it is not
// a 4-bit DIB.
IndexedPicture IndicesOfDib(const Dib& dib);
// The DIB's 16 colours; false when it is not a 4-bit DIB.
bool ColoursOfDib(const Dib& dib, BankColours& colours);

constexpr const char* kSourceKeyword = "korvadsp source";
constexpr const char* kScaleKeyword = "korvadsp scale";
constexpr int kLargestScale = 16;  // a picture's (convert --scale)
// A sprite sheet's (commands/sprite_sheet.h): each pixel at most this many
// pixels across, the frames at most this many apart.
constexpr int kLargestSheetScale = 64;
constexpr int kLargestSheetPadding = 1024;
constexpr int kSwatchSquare = 16;  // pixels
constexpr int kSwatchColumns = 16;

}  // namespace korvadsp

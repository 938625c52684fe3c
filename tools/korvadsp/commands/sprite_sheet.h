// A sprite sheet: the pictures of a data set in one 4-bit indexed PNG whose
// palette is a bank's 16 colours, and beside it FILE.json, which names each
// picture's place in the "hash" layout that sprite tools (TexturePacker,
// Aseprite, Phaser and the like) write and read:
//
//   {
//     "frames": {
//       "DSP/ARROW.DSP": {"frame": {"x": 0, "y": 0, "w": 32, "h": 32}, "rotated": false,
//                         "trimmed": false, "spriteSourceSize": {"x": 0, "y": 0, "w": 32,
//                         "h": 32}, "sourceSize": {"w": 32, "h": 32}},
//       ...
//     },
//     "meta": {"app": "korvadsp", "version": "1.00", "image": "sheet.png", "format": "I4",
//              "size": {"w": 112, "h": 80}, "scale": "1", "bank": "1p"}
//   }
//
// A frame is named by its DSP file's path below the data root, "/" between
// names, in UTF-8; its picture is the plug-in's, each pixel `scale` x `scale`
// pixels of the sheet. "format" I4 says 4-bit indexed; "bank" which bank's
// colours the sheet holds, so that pack takes them as that bank's entries.
//
// Layout: the frames in their order, `columns` to a row (by default the
// fewest for a square grid: the smallest n with n x n >= their count), left
// to right from the sheet's top left corner; each row as high as its highest
// frame, each frame at the top of its row; `padding` pixels of colour index 0
// between two frames of a row and between two rows, none at the edges.
//
// Read back (pack), the frames may also come as an array of objects with a
// "filename" (the "array" layout); a frame that is rotated or trimmed is
// refused, and so is a scaled frame whose every block of scale x scale
// pixels is not of one colour: an editor's change that the scale cannot
// carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/hosts/plugin.h"
#include "tools/korvadsp/images/image_files.h"

namespace korvadsp {

constexpr const char* kSheetJsonExtension = ".json";
constexpr const char* kSheetFormat = "I4";

// A frame's place in the sheet, in the sheet's pixels.
struct SheetFrame {
  std::string name;  // UTF-8: "DSP/ROBOT.DSP"
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct SheetLayout {
  std::vector<SheetFrame> frames;
  std::int64_t width = 0;  // the sheet's, in pixels
  std::int64_t height = 0;
};

// The places of pictures of these sizes (in the picture's own pixels, above
// 0), in order; `columns` 0 for the default. The frames are named later.
struct PictureSize {
  int width;
  int height;
};
SheetLayout LayOutSheet(const std::vector<PictureSize>& pictures, int columns, int padding,
                        int scale);

// The sheet's JSON, as above.
struct SheetFacts {
  std::string image;  // the PNG's file name, UTF-8
  int scale = 1;
  Bank bank = Bank::k1P;
};
std::string MakeSheetJson(const SheetLayout& layout, const SheetFacts& facts);

// A sheet's JSON read back.
struct SheetRead {
  std::vector<SheetFrame> frames;
  std::string image;  // UTF-8, as the JSON gives it
  int scale = 1;
  bool names_bank = false;
  Bank bank = Bank::k1P;
};
// False with `error` in words when the text is no sheet of the hash or the
// array layout: no JSON, no frames, a frame without an integer x, y, w, h
// (w and h above 0), rotated or trimmed, two frames of one name, no
// meta.image, a scale that is not a whole number from 1 to
// kLargestSheetScale, a bank other than 1p or 2p.
bool ReadSheetJson(const std::string& text, SheetRead& sheet, std::string& error);

// Draws a picture into its frame: each pixel a block of scale x scale.
void DrawFrame(const IndexedPicture& picture, const SheetFrame& frame, int scale,
               IndexedPicture& sheet);
// The picture of a frame (named in the error unless its name is empty), each
// block of scale x scale pixels one pixel;
// false with `error` in words when the frame does not lie within the sheet,
// its size is no multiple of the scale, or a block is not of one colour.
bool CutFrame(const IndexedPicture& sheet, const SheetFrame& frame, int scale,
              IndexedPicture& picture, std::string& error);

}  // namespace korvadsp

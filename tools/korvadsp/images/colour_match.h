// Which entry of a bank each colour of a PNG is, so that an editor that
// reorders, trims or rewrites the palette still packs the picture it shows.
//
// Each colour that occurs in the picture is looked for among the bank's 16
// colours by value. A colour off the bank's 5-bit steps (a component that is
// not a multiple of 8 up to 248) counts as its nearest step only when
// rounding is asked for. A colour of alpha 0 is entry 0, the one that convert
// makes transparent; one partly transparent is refused. So a PNG whose
// palette is the bank itself keeps every index as it is.
//
// Where the bank holds a colour at more than one entry, the colour alone
// cannot say which, and the picture's numbers may not either (a true-colour
// re-save has none, an editor may merge equal palette entries). So each
// pixel keeps the entry the DSP file there holds at it, when that file is of
// the picture's size and its entry is one of them: an unedited picture packs
// back byte for byte. A pixel new to the file (no file yet, one of another
// size, or another entry there) takes the PNG's own index when that is one
// of them, else the lowest; a note says how many pixels took which.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/korvadsp/images/palette_files.h"
#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {

// Where each of a picture's numbers first occurs (pixel offset, top row
// first); -1 for a number not used.
using FirstUses = std::array<std::int64_t, 256>;
FirstUses FindFirstUses(const IndexedPicture& picture);

struct ColourMatch {
  std::string why;  // empty when every colour used is an entry of the bank
  // A PNG number's bank entry at a pixel new to the DSP file.
  std::array<std::uint8_t, 256> entry_of{};
  // The entries that hold a PNG number's colour, one bit each (bit 0 for
  // entry 0); more than one where the bank holds the colour more than once.
  std::array<std::uint16_t, 256> entries_of{};
  bool keeps_indices = true;  // every number used is its own entry
  // For the notes.
  BankColours bank{};
  std::string bank_name;
  bool indexed = false;  // the PNG's numbers are its own indices
};

// `bank_name` ("1P") for the words.
ColourMatch MatchColoursToBank(const PngFile& png, const FirstUses& uses, const BankColours& bank,
                               const char* bank_name, bool round);

// The picture's numbers replaced by their bank entries, each pixel of a
// colour the bank holds more than once keeping the entry that
// `current_dsp_bytes` (the DSP file there now; empty when there is none)
// holds at it. The notes say, for each such colour, how many pixels kept
// the file's entry and which entry the new ones took.
std::vector<std::string> ApplyColourMatch(const ColourMatch& match,
                                          const std::string& current_dsp_bytes,
                                          IndexedPicture& picture);

// Whether two banks' matches give every pixel of the (unmatched) picture
// the same entry, against the same DSP file.
bool MatchesAgreeAtEveryPixel(const ColourMatch& first, const ColourMatch& second,
                              const IndexedPicture& picture, const std::string& current_dsp_bytes);

// "#F80000"
std::string HexColour(const Colour& colour);

}  // namespace korvadsp

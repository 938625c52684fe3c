// Which entry of a bank each colour of a PNG is, so that an editor that
// reorders, trims or rewrites the palette still packs the picture it shows.
//
// Each colour that occurs in the picture is looked for among the bank's 16
// colours by value. A colour off the bank's 5-bit steps (a component that is
// not a multiple of 8 up to 248) counts as its nearest step only when
// rounding is asked for. A colour of alpha 0 is entry 0, the one that convert
// makes transparent; one partly transparent is refused. Where the bank holds
// a colour more than once, a PNG index keeps its own number when that entry
// is one of them, else the lowest is taken, and a note says so. So a PNG
// whose palette is the bank itself keeps every index as it is.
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
  std::string why;                           // empty when every colour used is an entry of the bank
  std::array<std::uint8_t, 256> entry_of{};  // a PNG number's bank entry
  bool keeps_indices = true;                 // every number used is its own entry
  std::vector<std::string> notes;
};

// `bank_name` ("1P") for the words.
ColourMatch MatchColoursToBank(const PngFile& png, const FirstUses& uses, const BankColours& bank,
                               const char* bank_name, bool round);

// The picture's numbers replaced by their bank entries.
void ApplyColourMatch(const ColourMatch& match, IndexedPicture& picture);

// "#F80000"
std::string HexColour(const Colour& colour);

}  // namespace korvadsp

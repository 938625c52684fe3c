#include "tools/korvadsp/images/colour_match.h"

#include <cstdio>

namespace korvadsp {
namespace {

int SquaredDistance(const Colour& a, const Colour& b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

std::string Place(const IndexedPicture& picture, std::int64_t offset) {
  return std::to_string(offset % picture.width) + "," + std::to_string(offset / picture.width);
}

}  // namespace

std::string HexColour(const Colour& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

FirstUses FindFirstUses(const IndexedPicture& picture) {
  FirstUses uses;
  uses.fill(-1);
  for (std::size_t at = 0; at < picture.indices.size(); ++at) {
    std::int64_t& first = uses[picture.indices[at]];
    if (first < 0) first = static_cast<std::int64_t>(at);
  }
  return uses;
}

ColourMatch MatchColoursToBank(const PngFile& png, const FirstUses& uses, const BankColours& bank,
                               const char* bank_name, bool round) {
  ColourMatch match;
  for (int number = 0; number < 256; ++number) {
    if (uses[number] < 0) continue;
    const std::string where = " (first at " + Place(png.picture, uses[number]) + ")";
    if (number >= static_cast<int>(png.palette.size())) {
      match.why = "index " + std::to_string(number) + where + " has no colour in its palette of " +
                  std::to_string(png.palette.size());
      return match;
    }
    const Colour colour = png.palette[number];
    const std::uint8_t alpha =
        number < static_cast<int>(png.alpha.size()) ? png.alpha[number] : kOpaque;
    if (alpha == 0) {
      match.entry_of[number] = 0;
      match.keeps_indices = match.keeps_indices && number == 0;
      continue;
    }
    if (alpha != kOpaque) {
      match.why = "colour " + HexColour(colour) + " at alpha " + std::to_string(alpha) + where +
                  " is partly transparent; a DSP pixel is opaque, or entry 0 when fully "
                  "transparent";
      return match;
    }
    const bool on_steps = IsFiveBitColour(colour);
    const Colour wanted = on_steps || !round ? colour : RoundColourToFiveBits(colour);
    std::vector<int> entries;
    for (int entry = 0; entry < kBankColours; ++entry) {
      if (bank[entry] == wanted) entries.push_back(entry);
    }
    if (entries.empty()) {
      int nearest = 0;
      for (int entry = 1; entry < kBankColours; ++entry) {
        if (SquaredDistance(bank[entry], colour) < SquaredDistance(bank[nearest], colour))
          nearest = entry;
      }
      match.why = "colour " + HexColour(colour) + where + " is in no entry of the " + bank_name +
                  " bank; the nearest is entry " + std::to_string(nearest) + ", " +
                  HexColour(bank[nearest]);
      if (!on_steps && !round && bank[nearest] == RoundColourToFiveBits(colour))
        match.why += " (its nearest 5-bit step: --round takes it)";
      return match;
    }
    int chosen = entries.front();
    for (const int entry : entries) {
      if (entry == number) chosen = entry;
    }
    if (entries.size() > 1 && chosen != number) {
      std::string list;
      for (const int entry : entries) list += (list.empty() ? "" : " and ") + std::to_string(entry);
      match.notes.push_back("colour " + HexColour(wanted) + " of index " + std::to_string(number) +
                            " is entries " + list + " of the " + bank_name + " bank; entry " +
                            std::to_string(chosen) + " taken");
    }
    match.entry_of[number] = static_cast<std::uint8_t>(chosen);
    match.keeps_indices = match.keeps_indices && chosen == number;
  }
  return match;
}

void ApplyColourMatch(const ColourMatch& match, IndexedPicture& picture) {
  for (std::uint8_t& index : picture.indices) index = match.entry_of[index];
}

}  // namespace korvadsp

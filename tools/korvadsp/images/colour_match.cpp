/*
 * Ties each colour number used in a PNG to the bank entries of that colour, then rewrites the
 * picture's numbers as entries. FindFirstUses supplies the numbers to look at, MatchColoursToBank
 * fills the tables, and ApplyColourMatch uses them. Comparing two matches needs the picture's
 * original numbers, so it has to come before ApplyColourMatch overwrites them. Applying and
 * comparing both choose through EntryAt, so they cannot disagree about a pixel. A match with a
 * non-empty `why` was abandoned partway and its tables are incomplete.
 */
#include "tools/korvadsp/images/colour_match.h"

#include <cstdio>

#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

// Outside the 0 to 15 that a nibble can hold, so it never equals an entry.
constexpr int kNoEntry = -1;  // no DSP file of the picture's size there

// Left squared because only the order of distances matters, and that needs no root.
int SquaredDistance(const Colour& a, const Colour& b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// Column, then row, both from 0: offset 70 in a picture 32 wide gives "6,2".
std::string Place(const IndexedPicture& picture, std::int64_t offset) {
  return std::to_string(offset % picture.width) + "," + std::to_string(offset / picture.width);
}

// Subtracting 1 and masking clears the lowest set bit, so something remains only when there were
// two or more. Entries 1 and 4 are 0x0012, which leaves 0x0010; a single entry, or none for an
// unused number, leaves 0.
bool IsDoubled(std::uint16_t entries) { return (entries & (entries - 1)) != 0; }

bool HoldsADoubledColour(const ColourMatch& match) {
  for (const std::uint16_t entries : match.entries_of) {
    if (IsDoubled(entries)) return true;
  }
  return false;
}

// Calls visit(at, held) once for every pixel, `at` its offset in the picture
// (top row first) and `held` the entry that `current_dsp_bytes` holds there,
// kNoEntry when those bytes are not a DSP file of the picture's size. The
// walk goes through the file's bytes, so that the cell layout stays
// LocateDspPixel's alone. It stops when visit returns false; visit may
// change the pixel it is given, as none is given twice.
template <typename Visit>
void VisitPixels(const IndexedPicture& picture, const std::string& current_dsp_bytes, Visit visit) {
  // All three must hold before offsets are turned into pixels: visitors index picture.indices with
  // the result, so its length has to fit the stated size too. The cast comes first so that the
  // whole product is worked out in 64 bits.
  const bool same_size =
      WhyNotDspSize(picture.width, picture.height).empty() &&
      picture.indices.size() == static_cast<std::size_t>(picture.width) * picture.height &&
      current_dsp_bytes.size() == static_cast<std::uint64_t>(kDspCellBytes) *
                                      (picture.width / kDspCellPixels) *
                                      (picture.height / kDspCellPixels);
  if (!same_size) {
    for (std::size_t at = 0; at < picture.indices.size(); ++at) {
      if (!visit(at, kNoEntry)) return;
    }
    return;
  }
  const int cells_across = picture.width / kDspCellPixels;
  for (std::size_t offset = 0; offset < current_dsp_bytes.size(); ++offset) {
    const auto byte = static_cast<std::uint8_t>(current_dsp_bytes[offset]);
    // Two entries to a byte, the high nibble first: 0x3A gives 3, then 10.
    for (const bool low_nibble : {false, true}) {
      int x = 0, y = 0;
      LocateDspPixel(static_cast<std::int64_t>(offset), low_nibble, cells_across, x, y);
      const int held = low_nibble ? byte & 0x0F : byte >> 4;
      if (!visit(static_cast<std::size_t>(y) * picture.width + x, held)) return;
    }
  }
}

// The entry of a pixel of PNG number `number` where the DSP file holds
// `held`.
std::uint8_t EntryAt(const ColourMatch& match, std::uint8_t number, int held) {
  // The test for kNoEntry comes before the shift, as a shift by -1 is undefined. With entries 1
  // and 4 (0x0012) and 1 as the first choice, a held 4 stays 4, while a held 2 or no file gives 1.
  // A colour with a single entry comes out the same whatever is held.
  const bool held_is_one = held != kNoEntry && (match.entries_of[number] >> held & 1) != 0;
  return held_is_one ? static_cast<std::uint8_t>(held) : match.entry_of[number];
}

// "1 new pixel", "3 new pixels"
std::string Pixels(std::int64_t count, const std::string& kind) {
  return std::to_string(count) + " " + kind + (kind.empty() ? "" : " ") +
         (count == 1 ? "pixel" : "pixels");
}

}  // namespace

std::string HexColour(const Colour& colour) {
  char text[8];
  // Seven characters and the terminating zero fill the buffer exactly.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

FirstUses FindFirstUses(const IndexedPicture& picture) {
  FirstUses uses;
  uses.fill(-1);
  for (std::size_t at = 0; at < picture.indices.size(); ++at) {
    std::int64_t& first = uses[picture.indices[at]];
    // Offsets rise, so the first one stored is the lowest and later uses leave it alone.
    if (first < 0) first = static_cast<std::int64_t>(at);
  }
  return uses;
}

// Works through the numbers in rising order and returns at the first that cannot be matched, with
// `why` naming the colour and where it first occurs. Numbers after that one are not looked at.
ColourMatch MatchColoursToBank(const PngFile& png, const FirstUses& uses, const BankColours& bank,
                               const char* bank_name, bool round) {
  ColourMatch match;
  match.bank = bank;
  match.bank_name = bank_name;
  match.indexed = png.colour_type == kPngIndexed;
  for (int number = 0; number < 256; ++number) {
    // A palette colour that no pixel uses cannot cause a refusal; its entries stay 0.
    if (uses[number] < 0) continue;
    const std::string where = Place(png.picture, uses[number]);
    if (number >= static_cast<int>(png.palette.size())) {
      match.why = Formatted(Tr("index %d (first at %s) has no colour in its palette of %zu"),
                            number, where.c_str(), png.palette.size());
      return match;
    }
    const Colour colour = png.palette[number];
    // The alpha list may be shorter than the palette; colours past its end are opaque.
    const std::uint8_t alpha =
        number < static_cast<int>(png.alpha.size()) ? png.alpha[number] : kOpaque;
    if (alpha == 0) {
      // The colour value is ignored here. The 1 is the bit for entry 0 alone, so the pixel goes to
      // entry 0 even if the bank repeats that colour elsewhere.
      match.entry_of[number] = 0;
      match.entries_of[number] = 1;
      match.keeps_indices = match.keeps_indices && number == 0;
      continue;
    }
    if (alpha != kOpaque) {
      match.why = Formatted(Tr("colour %s at alpha %d (first at %s) is partly transparent; a DSP "
                               "pixel is opaque, or entry 0 when fully transparent"),
                            HexColour(colour).c_str(), alpha, where.c_str());
      return match;
    }
    const bool on_steps = IsFiveBitColour(colour);
    const Colour wanted = on_steps || !round ? colour : RoundColourToFiveBits(colour);
    std::uint16_t entries = 0;
    for (int entry = 0; entry < kBankColours; ++entry) {
      if (bank[entry] == wanted) entries = static_cast<std::uint16_t>(entries | 1u << entry);
    }
    if (entries == 0) {
      int nearest = 0;
      for (int entry = 1; entry < kBankColours; ++entry) {
        // Measured from the PNG's own colour, not a rounded one; on a tie the lower entry stays.
        if (SquaredDistance(bank[entry], colour) < SquaredDistance(bank[nearest], colour))
          nearest = entry;
      }
      // The words suggest --round only when it is not already on and rounding would turn this
      // colour into exactly the nearest entry.
      const bool round_takes_it =
          !on_steps && !round && bank[nearest] == RoundColourToFiveBits(colour);
      match.why = Formatted(round_takes_it
                                ? Tr("colour %s (first at %s) is in no entry of the %s bank; the "
                                     "nearest is entry %d, %s (its nearest 5-bit step: --round "
                                     "takes it)")
                                : Tr("colour %s (first at %s) is in no entry of the %s bank; the "
                                     "nearest is entry %d, %s"),
                            HexColour(colour).c_str(), where.c_str(), bank_name, nearest,
                            HexColour(bank[nearest]).c_str());
      return match;
    }
    // For a pixel new to the DSP file: an indexed PNG's own index where
    // that is one of the entries, else the lowest.
    int chosen = 0;
    while ((entries >> chosen & 1) == 0) ++chosen;
    // At least one bit is set by now, so the search above ends. The bound on `number` keeps the
    // shift within the 16 bits. With entries 1 and 4, index 4 of an indexed PNG stays 4, while
    // index 7 or a true-colour number takes 1.
    if (match.indexed && number < kBankColours && (entries >> number & 1) != 0) chosen = number;
    match.entry_of[number] = static_cast<std::uint8_t>(chosen);
    match.entries_of[number] = entries;
    match.keeps_indices = match.keeps_indices && chosen == number;
  }
  return match;
}

std::vector<std::string> ApplyColourMatch(const ColourMatch& match,
                                          const std::string& current_dsp_bytes,
                                          IndexedPicture& picture) {
  if (!HoldsADoubledColour(match)) {
    // No number has a second entry to choose from, so the DSP file cannot change the result and is
    // not read.
    for (std::uint8_t& index : picture.indices) index = match.entry_of[index];
    return {};
  }
  // Of each number whose colour is doubled: its pixels that kept the DSP
  // file's entry (and of those, the ones not at their own index), and
  // those new to it.
  std::array<std::int64_t, 256> kept{};
  std::array<std::int64_t, 256> kept_elsewhere{};
  std::array<std::int64_t, 256> fresh{};
  VisitPixels(picture, current_dsp_bytes, [&](std::size_t at, int held) {
    std::uint8_t& index = picture.indices[at];
    // Copied before the pixel is overwritten, since the tables and the counts go by the PNG's
    // number.
    const std::uint8_t number = index;
    index = EntryAt(match, number, held);
    if (IsDoubled(match.entries_of[number])) {
      // EntryAt returns the held entry only when it is one of the colour's own, and otherwise an
      // entry that differs from it. Equality therefore means exactly that the pixel kept the
      // file's entry.
      ++(index == held ? kept : fresh)[number];
      if (index == held && index != number) ++kept_elsewhere[number];
    }
    return true;
  });
  std::vector<std::string> notes;
  for (int number = 0; number < 256; ++number) {
    const int first_choice = match.entry_of[number];
    // An indexed PNG whose every pixel stays at its own index needs no word.
    const bool stays =
        kept_elsewhere[number] == 0 && (fresh[number] == 0 || first_choice == number);
    // Both counts are 0 for numbers that are unused or have a single entry, so those get no note.
    if (kept[number] + fresh[number] == 0 || (match.indexed && stays)) continue;
    std::string list;
    for (int entry = 0; entry < kBankColours; ++entry) {
      if ((match.entries_of[number] >> entry & 1) != 0)
        list += (list.empty() ? "" : " and ") + std::to_string(entry);
    }
    // Gives the bank's colour, which differs from the PNG's when rounding was used. A full note
    // reads "colour #F80000 is entries 1 and 4 of the 1P bank: 5 pixels keep the entry the DSP
    // file holds there; 1 new pixel takes entry 1, the lowest".
    std::string note = "colour " + HexColour(match.bank[first_choice]) +
                       (match.indexed ? " of index " + std::to_string(number) : "") +
                       " is entries " + list + " of the " + match.bank_name + " bank: ";
    if (kept[number] > 0) {
      note += Pixels(kept[number], "") + (kept[number] == 1 ? " keeps" : " keep") +
              " the entry the DSP file holds there";
      if (match.indexed && kept_elsewhere[number] > 0) {
        note += " (" + std::to_string(kept_elsewhere[number]) + " of them not their index " +
                std::to_string(number) + ")";
      }
    }
    if (fresh[number] > 0) {
      note += std::string(kept[number] > 0 ? "; " : "") + Pixels(fresh[number], "new") +
              (fresh[number] == 1 ? " takes" : " take") + " entry " + std::to_string(first_choice) +
              (match.indexed && first_choice == number ? ", its index in the PNG" : ", the lowest");
    }
    notes.push_back(note);
  }
  return notes;
}

bool MatchesAgreeAtEveryPixel(const ColourMatch& first, const ColourMatch& second,
                              const IndexedPicture& picture, const std::string& current_dsp_bytes) {
  const bool either_doubled = HoldsADoubledColour(first) || HoldsADoubledColour(second);
  bool agree = true;
  // The file matters only if a match has a choice to make. If one bank has the colour at 1 and 4
  // and the other at 4 alone, a held 4 gives 4 from both, but a held 1 gives 1 and 4, and the walk
  // stops there.
  VisitPixels(picture, either_doubled ? current_dsp_bytes : std::string(),
              [&](std::size_t at, int held) {
                const std::uint8_t number = picture.indices[at];
                agree = EntryAt(first, number, held) == EntryAt(second, number, held);
                return agree;
              });
  return agree;
}

}  // namespace korvadsp

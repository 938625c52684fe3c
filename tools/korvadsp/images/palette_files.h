// The two colour banks of CHAR.PAL, and the palette files people edit them in.
//
// CHAR.PAL: bank 1P at byte 0, bank 2P at byte 32, 16 big-endian colour
// words each: bits 15-11 green, 10-6 red, 5-1 blue, bit 0 unused. The
// plug-in shows each 5-bit field shifted left by three, so a colour that
// goes in and comes back unchanged has components that are multiples of 8
// up to 248. Writing a bank keeps bit 0 of every word, the other bank and
// every byte from offset 64 on.
//
// Palette files, told apart by the file name's extension:
//
//   .gpl  GIMP palette: "GIMP Palette", "Name: ...", "Columns: 16", then one
//         colour a line, "R G B<tab>name", components 0-255; "#" notes
//   .pal  JASC-PAL (Paint Shop Pro): "JASC-PAL", "0100", the colour count,
//         then "R G B" a line; CR LF line ends
//   .png  an indexed PNG swatch: the colours as its palette, each shown as a
//         16 x 16 square, 16 to a row, a row per bank
//
// A file of 16 colours is one bank; one of 32 (an export of both banks)
// holds the 1P bank first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/palette.h"  // kColourCount, kPaletteEntryBytes, kBankBytes
#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

constexpr int kBankColours = kColourCount;
constexpr std::size_t kPaletteWordBytes = kPaletteEntryBytes;
constexpr std::size_t kPaletteBankBytes = kBankBytes;
using BankColours = std::array<Colour, kBankColours>;

// The colours the plug-in shows for a bank, by its own rule (ConvertBank);
// false where the plug-in shows none: CHAR.PAL ends before the bank's 16th
// entry.
bool ReadBank(const std::string& palette_file, Bank bank, BankColours& colours);

// Why a colour cannot be stored unchanged, in words; empty when every
// component is a multiple of 8 up to 248.
std::string WhyNotFiveBit(const BankColours& colours);
// Each component to the nearest 5-bit step (a multiple of 8 up to 248);
// gives how many colours moved.
int RoundToFiveBits(BankColours& colours);
Colour RoundColourToFiveBits(const Colour& colour);
bool IsFiveBitColour(const Colour& colour);

// CHAR.PAL with one bank replaced, of five-bit colours. A file too short for
// the bank is first lengthened with zero bytes, but for the second byte of
// an entry that the file cut short: that is the one the plug-in showed, so
// no colour of the other bank changes.
std::string PutBank(const std::string& palette_file, Bank bank, const BankColours& colours);

// Palette files by their extension: .gpl (GIMP), .pal (JASC-PAL), .act
// (an Adobe colour table), .hex (one RRGGBB a line, as palette sites
// publish them), .png (a swatch, images/image_files.h).
enum class PaletteFormat { kUnknown, kGimp, kJasc, kAdobe, kHex, kPng };
PaletteFormat PaletteFormatOf(const std::string& file_name);
// "the name must end in .gpl, .pal, .act, .hex or .png"
std::string WhyNotAPaletteFileName();

std::string MakeGimpPalette(const std::string& name, const std::vector<Colour>& colours,
                            const std::vector<std::string>& colour_names);
std::string MakeJascPalette(const std::vector<Colour>& colours);
// An Adobe colour table: 256 colours of three bytes, those past ours 0, then
// the count of colours used and the transparent index (0xFFFF, none), each
// big-endian: 772 bytes. At most 256 colours.
std::string MakeAdobePalette(const std::vector<Colour>& colours);
// "rrggbb" a line, lower case, each line ended by LF.
std::string MakeHexPalette(const std::vector<Colour>& colours);
// False with `error` in words when the text is not such a palette.
bool ReadGimpPalette(const std::string& text, std::vector<Colour>& colours, std::string& error);
bool ReadJascPalette(const std::string& text, std::vector<Colour>& colours, std::string& error);
// 772 bytes: the colours the count gives; 768 bytes (no count): all 256.
bool ReadAdobePalette(const std::string& bytes, std::vector<Colour>& colours, std::string& error);
// RRGGBB a line, either case, with or without a leading "#"; blank lines
// and CR before LF are passed over.
bool ReadHexPalette(const std::string& text, std::vector<Colour>& colours, std::string& error);

// The bank's 16 colours out of a file's: all 16, or the bank's half of 32.
bool TakeBankColours(const std::vector<Colour>& colours, Bank bank, BankColours& bank_colours,
                     std::string& error);

}  // namespace korvadsp

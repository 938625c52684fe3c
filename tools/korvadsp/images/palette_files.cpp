/*
 * Converts colours between CHAR.PAL's packed words, 8-bit components and the GIMP, JASC, Adobe and
 * hex palette files. On the way in, a Read function gives a list of colours, TakeBankColours picks
 * one bank's 16 from it, and PutBank packs them into the file's bytes. On the way out, ReadBank
 * gives the colours and a Make function writes them. PutBank drops the low three bits of each
 * component without a word, so colours should first pass WhyNotFiveBit or go through
 * RoundToFiveBits.
 */
#include "tools/korvadsp/images/palette_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "picture/palette.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr int kFieldShift = 3;           // a 5-bit field shown as 8 bits
constexpr int kLargestComponent = 0xF8;  // 31 << 3
constexpr int kComponentStep = 1 << kFieldShift;
constexpr const char* kGimpMagic = "GIMP Palette";
constexpr const char* kJascMagic = "JASC-PAL";
constexpr const char* kJascVersion = "0100";
constexpr std::size_t kAdobeColours = 256;
constexpr std::size_t kAdobeTableBytes = 3 * kAdobeColours;

std::size_t BankOffset(Bank bank) { return bank == Bank::k1P ? 0 : kPaletteBankBytes; }

// Red 248, green 0, blue 8 over an old word with bit 0 set gives 31 << 6 | 1 << 1 | 1, which is
// 0x07C3. The shifts down discard whatever lies below a multiple of 8.
std::uint16_t ColourWord(const Colour& colour, std::uint16_t old_word) {
  return static_cast<std::uint16_t>((colour.green >> kFieldShift) << 11 |
                                    (colour.red >> kFieldShift) << 6 |
                                    (colour.blue >> kFieldShift) << 1 | (old_word & 1));
}

bool IsFiveBit(int component) {
  return component % kComponentStep == 0 && component <= kLargestComponent;
}

int RoundComponent(int component) {
  // Halves go up: 11 becomes 8 and 12 becomes 16. From 252 on the sum reaches 256, which does not
  // fit 5 bits, hence the cap at 248.
  const int rounded = (component + kComponentStep / 2) / kComponentStep * kComponentStep;
  return rounded > kLargestComponent ? kLargestComponent : rounded;
}

// Blank lines are kept, so that an index plus 1 is the line number the readers' error messages
// give.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Three components 0-255 at the start of `line`, separated by white space;
// what follows them is `rest`.
bool ReadComponents(const std::string& line, Colour& colour, std::string& rest) {
  std::istringstream in(line);
  // Read as int, since streaming into a uint8_t would take single characters, and so that the
  // range test can see values such as -1 or 256.
  int red = -1, green = -1, blue = -1;
  if (!(in >> red >> green >> blue)) return false;
  if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return false;
  colour = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue)};
  // When the line ends right after blue, the stream is already at its end and getline leaves
  // `rest` as it was, so callers pass in an empty string.
  std::getline(in, rest);
  return true;
}

bool IsBlank(const std::string& line) {
  for (const char ch : line) {
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can have.
    if (!std::isspace(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

}  // namespace

bool ReadBank(const std::string& palette_file, Bank bank, BankColours& colours) {
  const std::size_t at = BankOffset(bank);
  // Only the bytes the file really has for this bank: a file of 40 bytes gives bank 2P 8 of its
  // 32, and one that ends before the bank gives 0. ConvertBank then decides whether that is
  // enough; if not, `colours` is left untouched.
  const std::size_t count =
      palette_file.size() > at ? std::min(palette_file.size() - at, kPaletteBankBytes) : 0;
  ColourTable table;
  if (!ConvertBank(reinterpret_cast<const std::uint8_t*>(palette_file.data()) + at, count, table))
    return false;
  for (int i = 0; i < kBankColours; ++i) colours[i] = {table[i].red, table[i].green, table[i].blue};
  return true;
}

std::string WhyNotFiveBit(const BankColours& colours) {
  // Stops at the first colour that does not fit, so the message names one colour, counted from 0,
  // even when several are off.
  for (int i = 0; i < kBankColours; ++i) {
    const Colour& colour = colours[i];
    if (!IsFiveBit(colour.red) || !IsFiveBit(colour.green) || !IsFiveBit(colour.blue)) {
      return Formatted(Tr("colour %d (red %d, green %d, blue %d) is not a 5-bit colour: each "
                          "component must be a multiple of 8 up to 248 (--round rounds to the "
                          "nearest)"),
                       i, colour.red, colour.green, colour.blue);
    }
  }
  return "";
}

Colour RoundColourToFiveBits(const Colour& colour) {
  return {static_cast<std::uint8_t>(RoundComponent(colour.red)),
          static_cast<std::uint8_t>(RoundComponent(colour.green)),
          static_cast<std::uint8_t>(RoundComponent(colour.blue))};
}

bool IsFiveBitColour(const Colour& colour) {
  return IsFiveBit(colour.red) && IsFiveBit(colour.green) && IsFiveBit(colour.blue);
}

int RoundToFiveBits(BankColours& colours) {
  int moved = 0;
  for (Colour& colour : colours) {
    const Colour rounded = RoundColourToFiveBits(colour);
    // Counts colours, not components: one with all three components rounded adds 1.
    if (!(rounded == colour)) ++moved;
    colour = rounded;
  }
  return moved;
}

std::string PutBank(const std::string& palette_file, Bank bank, const BankColours& colours) {
  std::string bytes = palette_file;
  const std::size_t at = BankOffset(bank);
  // Only a file too short for this bank grows. With 21 bytes and bank 2P, byte 20 is the first
  // half of entry 10, so byte 19 is repeated as its second half before zeros fill up to 64. With
  // 33 bytes the cut entry is the first of its bank and has no entry before it there to copy from.
  if (bytes.size() < at + kPaletteBankBytes) {
    // A file that ends inside an entry shows that entry with the second
    // byte of the entry before it: lengthened, it must show the same.
    if (bytes.size() % kPaletteWordBytes == 1 && bytes.size() > kPaletteWordBytes &&
        bytes.size() % kPaletteBankBytes != 1)
      bytes.push_back(bytes[bytes.size() - kPaletteWordBytes]);
    bytes.resize(at + kPaletteBankBytes, '\0');
  }
  for (int i = 0; i < kBankColours; ++i) {
    char* word = &bytes[at + kPaletteWordBytes * i];
    // Each byte goes through uint8_t, or a negative char would spread its sign over the other half
    // of the word. The old word is needed only for its bit 0, which ColourWord carries over.
    const auto old_word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(word[0]) << 8 |
                                                     static_cast<std::uint8_t>(word[1]));
    const std::uint16_t new_word = ColourWord(colours[i], old_word);
    word[0] = static_cast<char>(new_word >> 8);
    word[1] = static_cast<char>(new_word & 0xFF);
  }
  return bytes;
}

PaletteFormat PaletteFormatOf(const std::string& file_name) {
  // The extension runs from the last dot of the whole string, compared in upper case: "a.b.gpl" is
  // a GIMP palette, while "x.gpl/foo" yields ".GPL/FOO" and is unknown.
  const std::size_t dot = file_name.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : Upper(file_name.substr(dot));
  if (extension == ".GPL") return PaletteFormat::kGimp;
  if (extension == ".PAL") return PaletteFormat::kJasc;
  if (extension == ".ACT") return PaletteFormat::kAdobe;
  if (extension == ".HEX") return PaletteFormat::kHex;
  if (extension == ".PNG") return PaletteFormat::kPng;
  return PaletteFormat::kUnknown;
}

// Must name the same extensions that PaletteFormatOf recognises.
std::string WhyNotAPaletteFileName() {
  return "the name must end in .gpl, .pal, .act, .hex or .png";
}

std::string MakeGimpPalette(const std::string& name, const std::vector<Colour>& colours,
                            const std::vector<std::string>& colour_names) {
  std::string text = std::string(kGimpMagic) + "\nName: " + name + "\nColumns: 16\n#\n";
  char line[64];
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::snprintf(line, sizeof line, "%3d %3d %3d\t", colours[i].red, colours[i].green,
                  colours[i].blue);
    // `colour_names` may be shorter than `colours`; the colours past its end are called
    // "Untitled".
    text += line + (i < colour_names.size() ? colour_names[i] : "Untitled") + "\n";
  }
  return text;
}

std::string MakeJascPalette(const std::vector<Colour>& colours) {
  // ReadJascPalette demands these first two lines exactly and trusts the count on the third for
  // how many colours to read.
  std::string text = std::string(kJascMagic) + "\r\n" + kJascVersion + "\r\n" +
                     std::to_string(colours.size()) + "\r\n";
  for (const Colour& colour : colours) {
    text += std::to_string(colour.red) + " " + std::to_string(colour.green) + " " +
            std::to_string(colour.blue) + "\r\n";
  }
  return text;
}

std::string MakeAdobePalette(const std::vector<Colour>& colours) {
  std::string bytes(kAdobeTableBytes, '\0');
  for (std::size_t i = 0; i < colours.size() && i < kAdobeColours; ++i) {
    bytes[3 * i] = static_cast<char>(colours[i].red);
    bytes[3 * i + 1] = static_cast<char>(colours[i].green);
    bytes[3 * i + 2] = static_cast<char>(colours[i].blue);
  }
  // Capped like the loop above, so the count matches the entries written. It takes two bytes
  // because a full table counts 256, stored as 01 00; 16 colours are 00 10.
  const std::size_t count = std::min(colours.size(), kAdobeColours);
  bytes += static_cast<char>(count >> 8);
  bytes += static_cast<char>(count & 0xFF);
  bytes += "\xFF\xFF";  // no transparent index
  return bytes;
}

std::string MakeHexPalette(const std::vector<Colour>& colours) {
  std::string text;
  // Six digits and the closing zero; a component is at most 255 and so never needs more than two
  // digits.
  char line[8];
  for (const Colour& colour : colours) {
    std::snprintf(line, sizeof line, "%02x%02x%02x", colour.red, colour.green, colour.blue);
    text += std::string(line) + "\n";
  }
  return text;
}

bool ReadAdobePalette(const std::string& bytes, std::vector<Colour>& colours, std::string& error) {
  // The length is the only mark of this format, as it has no signature. The last two of the 772
  // bytes, the transparent index, are not read.
  if (bytes.size() != kAdobeTableBytes && bytes.size() != kAdobeTableBytes + 4) {
    error = "not an Adobe colour table: it holds " + std::to_string(bytes.size()) +
            " bytes, not 768 or 772";
    return false;
  }
  std::size_t count = kAdobeColours;
  if (bytes.size() > kAdobeTableBytes) {
    count = static_cast<std::uint8_t>(bytes[kAdobeTableBytes]) << 8 |
            static_cast<std::uint8_t>(bytes[kAdobeTableBytes + 1]);
    if (count == 0 || count > kAdobeColours) {
      error = "not an Adobe colour table: it counts " + std::to_string(count) +
              " colours, not 1 to 256";
      return false;
    }
  }
  // Cleared only once every check has passed, so a refused table leaves the caller's list alone.
  // The text readers clear first and can leave the colours before the bad line behind when they
  // fail.
  colours.clear();
  for (std::size_t i = 0; i < count; ++i) {
    colours.push_back({static_cast<std::uint8_t>(bytes[3 * i]),
                       static_cast<std::uint8_t>(bytes[3 * i + 1]),
                       static_cast<std::uint8_t>(bytes[3 * i + 2])});
  }
  return true;
}

bool ReadHexPalette(const std::string& text, std::vector<Colour>& colours, std::string& error) {
  const std::vector<std::string> lines = SplitLines(text);
  colours.clear();
  for (std::size_t number = 0; number < lines.size(); ++number) {
    std::string line = lines[number];
    // This test also keeps line[0] below from looking into an empty line.
    if (IsBlank(line)) continue;
    if (line[0] == '#') line.erase(0, 1);
    // Exactly six digits after at most one "#": a space before or after the colour is refused, and
    // so is a "#" on its own.
    if (line.size() != 6 || line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      error = "line " + std::to_string(number + 1) + " is not a colour (RRGGBB in hexadecimal)";
      return false;
    }
    // The line is known to be six hex digits, so strtoul cannot fail. 1280ff splits into 0x12,
    // 0x80 and 0xFF, the casts cutting off the higher bits.
    const unsigned long value = std::strtoul(line.c_str(), nullptr, 16);
    colours.push_back({static_cast<std::uint8_t>(value >> 16),
                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  if (colours.empty()) {
    error = "no colour in it (RRGGBB a line)";
    return false;
  }
  return true;
}

bool ReadGimpPalette(const std::string& text, std::vector<Colour>& colours, std::string& error) {
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty() || lines[0].rfind(kGimpMagic, 0) != 0) {
    error = "not a GIMP palette: its first line is not \"GIMP Palette\"";
    return false;
  }
  colours.clear();
  for (std::size_t number = 1; number < lines.size(); ++number) {
    const std::string& line = lines[number];
    // Notes and the two known header lines are passed over wherever they stand; any other line
    // must begin with a colour.
    if (IsBlank(line) || line[0] == '#' || line.rfind("Name:", 0) == 0 ||
        line.rfind("Columns:", 0) == 0) {
      continue;
    }
    Colour colour;
    std::string name;
    if (!ReadComponents(line, colour, name)) {
      error = "line " + std::to_string(number + 1) + " is not a colour (R G B, each 0 to 255)";
      return false;
    }
    colours.push_back(colour);
  }
  // A palette without colours is accepted here, unlike in the hex reader; TakeBankColours refuses
  // it by its count of 0.
  return true;
}

bool ReadJascPalette(const std::string& text, std::vector<Colour>& colours, std::string& error) {
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.size() < 3 || lines[0] != kJascMagic || lines[1] != kJascVersion) {
    error = "not a JASC-PAL palette: it does not begin with the lines JASC-PAL and 0100";
    return false;
  }
  char* end = nullptr;
  const long count = std::strtol(lines[2].c_str(), &end, 10);
  // `end` still at the start means there was no number. White space may follow the count, nothing
  // else, and a number too large for a long comes back as a limit value that fails the range test.
  if (end == lines[2].c_str() || !IsBlank(end) || count < 0 || count > 256) {
    error = "line 3 is not a colour count from 0 to 256";
    return false;
  }
  colours.clear();
  for (long i = 0; i < count; ++i) {
    // The colours begin on the file's fourth line, index 3. Lines after the announced number are
    // not looked at.
    const std::size_t number = 3 + static_cast<std::size_t>(i);
    Colour colour;
    std::string rest;
    // The index is tested first, so a file with too few lines ends in the error and not in a read
    // past the list. Text after blue is refused here, where the GIMP reader takes it as a name.
    if (number >= lines.size() || !ReadComponents(lines[number], colour, rest) || !IsBlank(rest)) {
      error = "line " + std::to_string(number + 1) + " is not a colour (R G B, each 0 to 255); " +
              std::to_string(count) + " were announced";
      return false;
    }
    colours.push_back(colour);
  }
  return true;
}

bool TakeBankColours(const std::vector<Colour>& colours, Bank bank, BankColours& bank_colours,
                     std::string& error) {
  std::size_t first = 0;
  // In a list of 32, colour 3 of bank 2P is entry 19; a list of 16 serves whichever bank is asked
  // for.
  if (colours.size() == 2 * kBankColours) {
    first = bank == Bank::k1P ? 0 : kBankColours;
  } else if (colours.size() != kBankColours) {
    error = "it holds " + std::to_string(colours.size()) +
            " colours; a bank takes 16 (or 32 for both banks, 1P first)";
    return false;
  }
  for (int i = 0; i < kBankColours; ++i) bank_colours[i] = colours[first + i];
  return true;
}

}  // namespace korvadsp

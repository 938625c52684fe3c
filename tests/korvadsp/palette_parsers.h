// Readers of GIMP, JASC-PAL, Adobe colour table and .hex palettes of the tests' own, strict about
// the layouts korvadsp writes: a second parser beside the tool's.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/korvadsp/images/palette_files.h"

namespace test_palettes {

using korvadsp::Colour;

// Reads the three header lines in fixed order, then one colour a line. Names are appended and
// never cleared, so names[i] belongs to colour i only if the caller passes an empty vector.
inline std::vector<Colour> ParseGpl(const std::string& text, std::vector<std::string>& names) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "GIMP Palette");
  std::getline(in, line);
  EXPECT_EQ(line.rfind("Name: ", 0), 0u);
  std::getline(in, line);
  EXPECT_EQ(line, "Columns: 16");
  std::vector<Colour> colours;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int r, g, b;
    char name[64] = {};
    // The width 63 leaves room for the closing NUL in name, and %[^\n] keeps spaces inside a name.
    // A result of 4 needs a name of at least one character.
    EXPECT_EQ(std::sscanf(line.c_str(), "%d %d %d\t%63[^\n]", &r, &g, &b, name), 4) << line;
    colours.push_back(
        {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
    names.push_back(name);
  }
  return colours;
}

inline std::vector<Colour> ParseJasc(const std::string& text) {
  std::vector<std::string> lines;
  // Splits at CR LF alone: a bare LF stays inside its line, and an unterminated tail fails the
  // expectation and is dropped.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::vector<Colour> colours;
  // The header is three lines; indexing them in a shorter file would run past the vector.
  if (lines.size() < 3) return colours;
  EXPECT_EQ(lines[0], "JASC-PAL");
  EXPECT_EQ(lines[1], "0100");
  // With 16 colours the file has 19 lines, and 19 - 3 must equal the stated count.
  EXPECT_EQ(std::stoul(lines[2]), lines.size() - 3);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    unsigned r, g, b;
    EXPECT_EQ(std::sscanf(lines[i].c_str(), "%u %u %u", &r, &g, &b), 3) << lines[i];
    colours.push_back(
        {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
  }
  return colours;
}

// An Adobe colour table as korvadsp writes it: 768 bytes of colours, the
// count and 0xFFFF.
inline std::vector<Colour> ParseAct(const std::string& bytes) {
  std::vector<Colour> colours;
  EXPECT_EQ(bytes.size(), 772u);
  // EXPECT_EQ does not stop the function, so this return guards the fixed offsets below.
  if (bytes.size() != 772) return colours;
  // High byte first: 01 00 is 256, 00 10 is 16. The casts keep bytes from 0x80 up from turning
  // negative where char is signed.
  const unsigned count =
      static_cast<unsigned char>(bytes[768]) * 256u + static_cast<unsigned char>(bytes[769]);
  EXPECT_EQ(bytes.substr(770), "\xFF\xFF");
  for (unsigned i = 0; i < 256; ++i) {
    const Colour colour{static_cast<std::uint8_t>(bytes[3 * i]),
                        static_cast<std::uint8_t>(bytes[3 * i + 1]),
                        static_cast<std::uint8_t>(bytes[3 * i + 2])};
    if (i < count) {
      colours.push_back(colour);
    } else {
      // The extra parentheses keep the commas in the braces from splitting the macro's argument.
      EXPECT_TRUE((colour == Colour{0, 0, 0})) << "colour " << i << " past the count";
    }
  }
  return colours;
}

// "rrggbb\n" a colour.
inline std::vector<Colour> ParseHex(const std::string& text) {
  std::vector<Colour> colours;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    unsigned r, g, b;
    EXPECT_EQ(line.size(), 6u) << line;
    // Each %2x takes at most two digits, so "ff8000" gives 255, 128, 0. It accepts capitals and
    // ignores anything after the sixth digit, hence the separate checks of length and case.
    EXPECT_EQ(std::sscanf(line.c_str(), "%2x%2x%2x", &r, &g, &b), 3) << line;
    EXPECT_EQ(line.find_first_of("ABCDEF"), std::string::npos) << "lower case: " << line;
    colours.push_back(
        {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
  }
  // getline returns a last line alike with or without its newline, so the ending is checked on the
  // text itself.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return colours;
}

}  // namespace test_palettes

// What a converted picture must hold, worked out from the data set's bytes
// alone, pixel by pixel, by the format's offset rule: pixel (X, Y) of a W x H
// cell picture is nibble (X even: high, odd: low) of file byte
//   128 * ((Y / 16) * W + X / 16) + 64 * ((X % 16) / 8) + 4 * (Y % 16) + (X % 8) / 2
// and colour i of a bank is the big-endian word at 32 * bank + 2 * i of
// CHAR.PAL, whose bits give the colour as the table kBitWorth says.
//
// Shared by the native tests and the Windows test under Wine, so both builds
// are held to the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

struct Picture {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::array<Rgb, 16> colours{};
  std::vector<std::uint8_t> indices;  // top row first

  std::uint8_t At(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
};

inline std::uint8_t ByteAt(const std::string& bytes, std::size_t offset) {
  return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
}

// What each bit of a palette word adds to the colour, from bit 15 down to
// bit 1, worked out by hand from the layout (green 15-11, red 10-6, blue 5-1,
// each field's top bit worth 128). Bit 0 adds nothing.
struct BitWorth {
  std::uint8_t Rgb::*component;
  std::uint8_t amount;
};
constexpr BitWorth kBitWorth[15] = {
    {&Rgb::green, 128}, {&Rgb::green, 64}, {&Rgb::green, 32}, {&Rgb::green, 16}, {&Rgb::green, 8},
    {&Rgb::red, 128},   {&Rgb::red, 64},   {&Rgb::red, 32},   {&Rgb::red, 16},   {&Rgb::red, 8},
    {&Rgb::blue, 128},  {&Rgb::blue, 64},  {&Rgb::blue, 32},  {&Rgb::blue, 16},  {&Rgb::blue, 8},
};

// The colour of the word whose bytes are `first` and `second`, bit by bit.
inline Rgb ColourOfWord(std::uint8_t first, std::uint8_t second) {
  Rgb colour{0, 0, 0};
  for (int bit = 0; bit < 15; ++bit) {
    const std::uint8_t byte = bit < 8 ? first : second;
    if ((byte & (0x80 >> (bit % 8))) != 0) {
      colour.*kBitWorth[bit].component += kBitWorth[bit].amount;
    }
  }
  return colour;
}

// `bank` 0 (1P) or 1 (2P); the palette must hold the whole bank.
inline Picture MakePicture(const std::string& dsp, const std::string& palette, int cells_across,
                           int cells_down, int bank) {
  Picture picture;
  picture.width = 16 * cells_across;
  picture.height = 16 * cells_down;
  for (int i = 0; i < 16; ++i) {
    picture.colours[i] =
        ColourOfWord(ByteAt(palette, 32 * bank + 2 * i), ByteAt(palette, 32 * bank + 2 * i + 1));
  }
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t offset = 128 * ((y / 16) * cells_across + x / 16) + 64 * ((x % 16) / 8) +
                                 4 * (y % 16) + (x % 8) / 2;
      const std::uint8_t byte = ByteAt(dsp, offset);
      picture.indices.push_back(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
  }
  return picture;
}

inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A BITMAPFILEHEADER, then the plug-in's 108-byte header block (the
// BITMAPINFOHEADER, 16 colours, 4 zero bytes), then the bottom-up rows.
inline std::string MakeBmpFile(const Picture& picture) {
  const std::uint32_t pixel_bytes = picture.width / 2 * picture.height;
  std::string file = "BM";
  PutLittleEndian(file, 14 + 108 + pixel_bytes, 4);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, 14 + 108, 4);
  PutLittleEndian(file, 40, 4);
  PutLittleEndian(file, picture.width, 4);
  PutLittleEndian(file, picture.height, 4);
  PutLittleEndian(file, 1, 2);
  PutLittleEndian(file, 4, 2);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, pixel_bytes, 4);
  file.append(16, '\0');  // pixels per metre across and down, colours used, important
  for (const Rgb& colour : picture.colours) {
    file.push_back(static_cast<char>(colour.blue));
    file.push_back(static_cast<char>(colour.green));
    file.push_back(static_cast<char>(colour.red));
    file.push_back('\0');
  }
  PutLittleEndian(file, 0, 4);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; x += 2) {
      file.push_back(static_cast<char>(picture.At(x, y) << 4 | picture.At(x + 1, y)));
    }
  }
  return file;
}

// Bytes that are the same on every run, different per seed.
inline std::string PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  std::string bytes;
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 16));
  }
  return bytes;
}

// A palette word and the colour it stands for, worked out by hand.
struct WorkedColour {
  std::uint16_t word;
  Rgb colour;  // red, green, blue
};

// Two banks whose 32 colours all differ: the 1P bank's 16 words, then the
// 2P bank's.
constexpr WorkedColour kTwoBankColours[32] = {
    {0x017E, {0x28, 0x00, 0xF8}}, {0x3CBC, {0x90, 0x38, 0xF0}}, {0x77FA, {0xF8, 0x70, 0xE8}},
    {0xAB38, {0x60, 0xA8, 0xE0}}, {0xE676, {0xC8, 0xE0, 0xD8}}, {0x19B4, {0x30, 0x18, 0xD0}},
    {0x54F2, {0x98, 0x50, 0xC8}}, {0x8830, {0x00, 0x88, 0xC0}}, {0xC36E, {0x68, 0xC0, 0xB8}},
    {0xFEAC, {0xD0, 0xF8, 0xB0}}, {0x31EA, {0x38, 0x30, 0xA8}}, {0x6D28, {0xA0, 0x68, 0xA0}},
    {0xA066, {0x08, 0xA0, 0x98}}, {0xDBA4, {0x70, 0xD8, 0x90}}, {0x16E2, {0xD8, 0x10, 0x88}},
    {0x4A20, {0x40, 0x48, 0x80}}, {0x855E, {0xA8, 0x80, 0x78}}, {0xB89C, {0x10, 0xB8, 0x70}},
    {0xF3DA, {0x78, 0xF0, 0x68}}, {0x2F18, {0xE0, 0x28, 0x60}}, {0x6256, {0x48, 0x60, 0x58}},
    {0x9D94, {0xB0, 0x98, 0x50}}, {0xD0D2, {0x18, 0xD0, 0x48}}, {0x0C10, {0x80, 0x08, 0x40}},
    {0x474E, {0xE8, 0x40, 0x38}}, {0x7A8C, {0x50, 0x78, 0x30}}, {0xB5CA, {0xB8, 0xB0, 0x28}},
    {0xE908, {0x20, 0xE8, 0x20}}, {0x2446, {0x88, 0x20, 0x18}}, {0x5F84, {0xF0, 0x58, 0x10}},
    {0x92C2, {0x58, 0x90, 0x08}}, {0xCE00, {0xC0, 0xC8, 0x00}},
};

// CHAR.PAL's 64 bytes of kTwoBankColours: each word big-endian.
inline std::string TwoBankPalette() {
  std::string bytes;
  for (const WorkedColour& entry : kTwoBankColours) {
    bytes.push_back(static_cast<char>(entry.word >> 8));
    bytes.push_back(static_cast<char>(entry.word & 0xFF));
  }
  return bytes;
}

struct ListEntry {
  std::string name;
  int cells_across;
  int cells_down;
};

// NAME,W,H lines; nothing else is expected in the lists the tests read.
inline std::vector<ListEntry> ReadSimpleList(const std::string& text) {
  std::vector<ListEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find(',');
    const std::size_t second = line.find(',', first + 1);
    if (first != std::string::npos && second != std::string::npos) {
      entries.push_back({line.substr(0, first), std::stoi(line.substr(first + 1)),
                         std::stoi(line.substr(second + 1))});
    }
    at = end + 1;
  }
  return entries;
}

}  // namespace reference

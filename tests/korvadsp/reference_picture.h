// What a converted picture must hold, worked out from the data set's bytes
// alone, pixel by pixel, by the format's offset rule: pixel (X, Y) of a W x H
// cell picture is nibble (X even: high, odd: low) of file byte
//   128 * ((Y / 16) * W + X / 16) + 64 * ((X % 16) / 8) + 4 * (Y % 16) + (X % 8) / 2
// and colour i of a bank is the big-endian word at 32 * bank + 2 * i of
// CHAR.PAL (green 15-11, red 10-6, blue 5-1, each shifted left by 3).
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

// `bank` 0 (1P) or 1 (2P); the palette must hold the whole bank.
inline Picture MakePicture(const std::string& dsp, const std::string& palette, int cells_across,
                           int cells_down, int bank) {
  Picture picture;
  picture.width = 16 * cells_across;
  picture.height = 16 * cells_down;
  for (int i = 0; i < 16; ++i) {
    const unsigned word =
        ByteAt(palette, 32 * bank + 2 * i) << 8 | ByteAt(palette, 32 * bank + 2 * i + 1);
    picture.colours[i] = {static_cast<std::uint8_t>(((word >> 6) & 0x1F) << 3),
                          static_cast<std::uint8_t>(((word >> 11) & 0x1F) << 3),
                          static_cast<std::uint8_t>(((word >> 1) & 0x1F) << 3)};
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

// Two banks whose 32 colours all differ.
inline std::string TwoBankPalette() {
  std::string bytes;
  for (int i = 0; i < 32; ++i) {
    const unsigned green = (i * 7) % 32, red = (i * 13 + 5) % 32, blue = 31 - i;
    const unsigned word = green << 11 | red << 6 | blue << 1;
    bytes.push_back(static_cast<char>(word >> 8));
    bytes.push_back(static_cast<char>(word & 0xFF));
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

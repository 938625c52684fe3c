// What both benchmarks share, natively and under Wine: the bytes of their
// data sets, and the floors' own work once the files are read (find the
// line, scatter the cells), so the two measure the same thing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench_data {

constexpr int kCellBytes = 128;

inline std::string PaletteBytes() {
  std::string palette;
  for (int i = 0; i < 64; ++i) palette.push_back(static_cast<char>(i * 4));
  return palette;
}

inline std::string DspBytes(int cells) {
  std::string bytes(static_cast<std::size_t>(kCellBytes) * cells, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  return bytes;
}

// N lines, the last of them the entry of TARGET.DSP. The others begin with
// OTHER, or with the katakana "so" (a double-byte character in Shift-JIS)
// when `kana`.
inline std::string ListWithTargetLast(int lines, bool kana = false) {
  std::string list;
  list.reserve(static_cast<std::size_t>(lines) * 17);
  char line[32];
  for (int i = 0; i + 1 < lines; ++i) {
    std::snprintf(line, sizeof line, kana ? "\x83\x5C%07d,4,2\r\n" : "OTHER%07d,4,2\r\n", i);
    list += line;
  }
  return list + "TARGET,1,1\r\n";
}

// The line that begins with `key`, found line by line with memchr; null
// when there is none.
inline const char* FindLine(const std::vector<char>& list, const std::string& key) {
  const char* at = list.data();
  const char* end = at + list.size();
  while (at < end) {
    if (static_cast<std::size_t>(end - at) >= key.size() &&
        std::memcmp(at, key.data(), key.size()) == 0) {
      return at;
    }
    const void* line_feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (line_feed == nullptr) break;
    at = static_cast<const char*>(line_feed) + 1;
  }
  return nullptr;
}

// The cells of a W x H picture, bottom-up, 4 bytes at a time.
inline void ScatterCells(const char* file, int width, int height, unsigned char* pixels) {
  const std::size_t row_bytes = 8u * width;
  const std::size_t last_row = 16u * height - 1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c, file += kCellBytes) {
      unsigned char* top = pixels + (last_row - 16u * r) * row_bytes + 8u * c;
      for (int j = 0; j < 16; ++j) {
        std::memcpy(top - j * row_bytes, file + 4 * j, 4);
        std::memcpy(top - j * row_bytes + 4, file + 64 + 4 * j, 4);
      }
    }
  }
}

}  // namespace bench_data

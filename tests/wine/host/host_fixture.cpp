/*
 * Writes small picture data sets to disk, works out what the plug-in should make of them, and
 * reads back what it did make. PictureDataSet lays down palette, list and DSP file from fixed
 * bytes; ExpectedIndex and ExpectedColour then turn the same bytes into colours without calling
 * the plug-in. BlockBytes copies a returned block out, and InfoHeaderOf builds on that copy. The
 * remaining helpers convert paths and manage files with UTF-16 names, which WideFiles deletes when
 * it goes out of scope.
 */
#include "host_fixture.h"

#include <cstring>

PictureDataSet::PictureDataSet(int width_cells, int height_cells, const std::string& dsp_bytes)
    : width(width_cells),
      height(height_cells),
      palette(PaletteBytes()),
      dsp(dsp_bytes),
      path(data.PathOf(std::string(kPictureFolder) + "FOO.DSP")) {
  data.Write(kPaletteFile, palette);
  // FOO stands second, so a lookup that just took the first line would get BAR's single cell.
  data.Write(kRootList,
             "BAR,1,1\r\nFOO," + std::to_string(width) + "," + std::to_string(height) + "\r\n");
  data.Write(std::string(kPictureFolder) + "FOO.DSP", dsp);
}

std::string PaletteBytes() {
  return std::string(
      "\x35\x80\xCB\x16\x61\xAC\xF7\x42\x8D\xD8\x23\x6E\xB9\x04\x4F\x9A"
      "\xE5\x30\x7B\xC6\x11\x5C\xA7\xF2\x3D\x88\xD3\x1E\x69\xB4\xFF\x4A"  // 1P
      "\x95\xE0\x2B\x76\xC1\x0C\x57\xA2\xED\x38\x83\xCE\x19\x64\xAF\xFA"
      "\x45\x90\xDB\x26\x71\xBC\x07\x52\x9D\xE8\x33\x7E\xC9\x14\x5F\xAA",  // 2P
      64);
}

// The state starts from the same value on each call, so a shorter run is the beginning of a longer
// one. The unsigned arithmetic wraps at 32 bits, and the top byte is taken because the low bits of
// such a generator repeat soonest.
std::string PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::uint32_t state = 0x2545F491;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// bank must be 0 or 1 and index 0 to 15; neither is checked.
RGBQUAD ExpectedColour(int bank, int index) {
  // PaletteBytes()'s words worked out by hand: 0x3580 is green 00110, red
  // 10110, blue 00000 (bit 0 unused), each 5-bit field worth 8 a step.
  // Four colours a line, as blue, green, red, 0.
  // clang-format off
  static const RGBQUAD kColours[2][16] = {
      {{0x00, 0x30, 0xB0, 0}, {0x58, 0xC8, 0x60, 0}, {0xB0, 0x60, 0x30, 0}, {0x08, 0xF0, 0xE8, 0},
       {0x60, 0x88, 0xB8, 0}, {0xB8, 0x20, 0x68, 0}, {0x10, 0xB8, 0x20, 0}, {0x68, 0x48, 0xF0, 0},
       {0xC0, 0xE0, 0xA0, 0}, {0x18, 0x78, 0x78, 0}, {0x70, 0x10, 0x28, 0}, {0xC8, 0xA0, 0xF8, 0},
       {0x20, 0x38, 0xB0, 0}, {0x78, 0xD0, 0x60, 0}, {0xD0, 0x68, 0x30, 0}, {0x28, 0xF8, 0xE8, 0}},
      {{0x80, 0x90, 0xB8, 0}, {0xD8, 0x28, 0x68, 0}, {0x30, 0xC0, 0x20, 0}, {0x88, 0x50, 0xF0, 0},
       {0xE0, 0xE8, 0xA0, 0}, {0x38, 0x80, 0x78, 0}, {0x90, 0x18, 0x28, 0}, {0xE8, 0xA8, 0xF8, 0},
       {0x40, 0x40, 0xB0, 0}, {0x98, 0xD8, 0x60, 0}, {0xF0, 0x70, 0x30, 0}, {0x48, 0x00, 0xE8, 0},
       {0xA0, 0x98, 0xB8, 0}, {0xF8, 0x30, 0x68, 0}, {0x50, 0xC8, 0x20, 0}, {0xA8, 0x58, 0xF0, 0}},
  };
  // clang-format on
  return kColours[bank][index];
}

int ExpectedIndex(const std::string& dsp, int width, int x, int y) {
  // A cell is 128 bytes: a left and a right half of 64, each 16 rows of 4 bytes. With width 3,
  // pixel (29, 18) is in cell 4, right half, row 2, byte 2: 512 + 64 + 8 + 2 = 586, and the odd x
  // picks the low nibble.
  const std::size_t at =
      128 * ((y / 16) * width + (x / 16)) + 64 * ((x % 16) / 8) + 4 * (y % 16) + (x % 8) / 2;
  if (at >= dsp.size()) return 0;
  const int byte = static_cast<std::uint8_t>(dsp[at]);
  return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

int BlockIndex(const std::vector<std::uint8_t>& block, int width, int height, int x, int y) {
  // A row takes 8 * width bytes, already a multiple of 4, so there is no padding. With 3 by 2
  // cells, pixel (5, 0) is in the last stored row: 31 * 24 + 2 = 746. A block that is too short
  // makes at() throw.
  const std::size_t at = static_cast<std::size_t>(16 * height - 1 - y) * 8 * width + x / 2;
  return x % 2 == 0 ? block.at(at) >> 4 : block.at(at) & 0x0F;
}

std::vector<std::uint8_t> BlockBytes(HLOCAL block) {
  const auto* bytes = static_cast<const std::uint8_t*>(LocalLock(block));
  if (bytes == nullptr) return {};
  std::vector<std::uint8_t> copy(bytes, bytes + LocalSize(block));
  LocalUnlock(block);
  return copy;
}

int PluginTest::GetPicture(const std::string& path, PictureBlocks& blocks) const {
  // The handles in blocks are overwritten, not freed, so each call needs a fresh PictureBlocks.
  return plugin_.GetPicture(path.c_str(), 0, 0, &blocks.header, &blocks.pixels, nullptr, 0);
}

BITMAPINFOHEADER InfoHeaderOf(HLOCAL header) {
  const std::vector<std::uint8_t> bytes = BlockBytes(header);
  BITMAPINFOHEADER info{};
  if (bytes.size() >= sizeof info) std::memcpy(&info, bytes.data(), sizeof info);
  return info;
}

std::string ShortPathOf(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  // On success the length leaves out the terminator; for a buffer that is too small it is the size
  // needed, and on failure 0. Both of the latter give an empty string.
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::vector<char> ReadFileHead(const std::string& path) {
  std::vector<char> head(kHeadBytes, '\0');
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // EXPECT, because ASSERT can't be used in a function that returns a value. After a failure the
  // caller gets 2048 zeros.
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << wine_test::Hex(path);
  DWORD got = 0;
  if (file != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(ReadFile(file, head.data(), kHeadBytes, &got, nullptr));
    CloseHandle(file);
  }
  return head;
}

int __stdcall CountProgress(int, int, LONG_PTR data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

std::wstring Widen(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  // One unit per byte is reserved, then cut to the count returned: the two bytes 0x95 0x5C become
  // one character in code page 932. Empty input makes the call return 0, which leaves the string
  // empty.
  wide.resize(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  std::string ansi(wide.size() * 2, '\0');
  ansi.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0],
                                  static_cast<int>(ansi.size()), nullptr, nullptr));
  return ansi;
}

WideFiles::~WideFiles() {
  // Files go first because RemoveDirectoryW takes only empty folders, and the reverse order
  // reaches inner folders before the outer ones.
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileW(file->c_str());
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    RemoveDirectoryW(folder->c_str());
  }
}

std::wstring WideFiles::Write(const std::wstring& relative, const std::string& bytes) {
  std::wstring path = root_;
  for (std::size_t from = 0;;) {
    const std::size_t separator = relative.find(L'\\', from);
    if (separator == std::wstring::npos) break;
    path = root_ + L"\\" + relative.substr(0, separator);
    // Only folders made here are recorded, so those that already existed are left for their owner
    // to remove.
    if (CreateDirectoryW(path.c_str(), nullptr)) folders_.push_back(path);
    from = separator + 1;
  }
  path = PathOf(relative);
  // CREATE_NEW fails on an existing name, so a file of the data set is neither overwritten nor
  // recorded for deletion.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot make " << wine_test::Hex(Narrow(path));
  if (file == INVALID_HANDLE_VALUE) return path;
  files_.push_back(path);
  DWORD written = 0;
  if (!bytes.empty()) {
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  CloseHandle(file);
  return path;
}

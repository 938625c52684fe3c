#include "host_fixture.h"

#include <cstring>

PictureDataSet::PictureDataSet(int width_cells, int height_cells, const std::string& dsp_bytes)
    : width(width_cells),
      height(height_cells),
      palette(PaletteBytes()),
      dsp(dsp_bytes),
      path(data.PathOf(std::string(kPictureFolder) + "FOO.DSP")) {
  data.Write(kPaletteFile, palette);
  data.Write(kRootList,
             "BAR,1,1\r\nFOO," + std::to_string(width) + "," + std::to_string(height) + "\r\n");
  data.Write(std::string(kPictureFolder) + "FOO.DSP", dsp);
}

std::string PaletteBytes() {
  std::string bytes(64, '\0');
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<char>(0x35 + 0x4B * i);
  return bytes;
}

std::string PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::uint32_t state = 0x2545F491;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

RGBQUAD ExpectedColour(const std::string& palette, int bank, int index) {
  // The word is big-endian: green in bits 15-11, red 10-6, blue 5-1, each
  // 5-bit field shifted up by three.
  const std::size_t at = 32 * bank + 2 * index;
  const unsigned word =
      static_cast<std::uint8_t>(palette[at]) * 256u + static_cast<std::uint8_t>(palette[at + 1]);
  RGBQUAD colour{};
  colour.rgbBlue = static_cast<BYTE>(((word >> 1) & 0x1F) << 3);
  colour.rgbGreen = static_cast<BYTE>(((word >> 11) & 0x1F) << 3);
  colour.rgbRed = static_cast<BYTE>(((word >> 6) & 0x1F) << 3);
  return colour;
}

int ExpectedIndex(const std::string& dsp, int width, int x, int y) {
  const std::size_t at =
      128 * ((y / 16) * width + (x / 16)) + 64 * ((x % 16) / 8) + 4 * (y % 16) + (x % 8) / 2;
  if (at >= dsp.size()) return 0;
  const int byte = static_cast<std::uint8_t>(dsp[at]);
  return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

int BlockIndex(const std::vector<std::uint8_t>& block, int width, int height, int x, int y) {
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
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::vector<char> ReadFileHead(const std::string& path) {
  std::vector<char> head(kHeadBytes, '\0');
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    if (CreateDirectoryW(path.c_str(), nullptr)) folders_.push_back(path);
    from = separator + 1;
  }
  path = PathOf(relative);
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

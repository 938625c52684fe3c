/*
 * Runs the plug-in tests: main stores the plug-in's path, then each test loads the plug-in in
 * SetUp and unloads it in TearDown. DataSet builds real files in a temporary folder of its own and
 * removes them when destroyed, HeldFile keeps one file open, and CallLookupExports runs the
 * exports on a path and probes the set after each call. A DataSet has to outlive the HeldFile
 * objects on its files, since an open file can keep the folder from being removed.
 */
#include "wine_support.h"

#include <cstdio>

namespace wine_test {
namespace {

std::string g_plugin_path;

// Splits a relative path at its backslashes, walking it character by
// character in the ANSI code page: a 0x5C that ends a double-byte character
// is part of the name.
std::vector<std::string> SplitAnsiPath(const std::string& relative) {
  // One empty name to start with keeps back() valid from the first byte. In code page 932, the
  // bytes 83 5C stay together in one name because 83 is a lead byte; a lead byte at the very end
  // is kept as a plain byte.
  std::vector<std::string> names(1);
  for (std::size_t at = 0; at < relative.size(); ++at) {
    const char byte = relative[at];
    if (IsDBCSLeadByte(static_cast<BYTE>(byte)) && at + 1 < relative.size()) {
      names.back() += byte;
      names.back() += relative[++at];
    } else if (byte == '\\') {
      names.emplace_back();
    } else {
      names.back() += byte;
    }
  }
  return names;
}

struct StopRequest {
  int stop_at_cell;
  int reported;
};

int __stdcall CountAndMaybeStop(int nNum, int /*nDenom*/, LONG lData) {
  auto* request = reinterpret_cast<StopRequest*>(lData);
  ++request->reported;
  return nNum + 1 >= request->stop_at_cell ? 1 : 0;
}

void NoteFilesNotFree(const DataSet& set, const std::string& held, const char* after,
                      std::vector<std::string>& left_open) {
  for (const std::string& file : FilesNotFree(set, held)) {
    left_open.push_back(std::string(after) + ": " + Hex(file));
  }
}

}  // namespace

const std::string& PluginPath() { return g_plugin_path; }

void SetPluginPath(const char* path) {
  g_plugin_path = path;
  if (!g_plugin_path.empty() && g_plugin_path[0] == '/') {
    // Wine maps drive Z: to the Unix root by default, so /opt/x.spi becomes Z:\opt\x.spi. A path
    // without a leading slash is kept as given.
    g_plugin_path.insert(0, "Z:");
    for (char& byte : g_plugin_path) {
      if (byte == '/') byte = '\\';
    }
  }
}

void PluginTest::SetUp() {
  // A failure here skips the test body, but GoogleTest still runs TearDown.
  ASSERT_TRUE(susie::LoadPlugin(PluginPath().c_str(), plugin_))
      << "cannot load the plug-in from " << PluginPath();
}

void PluginTest::TearDown() { susie::UnloadPlugin(plugin_); }

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      text += static_cast<char>(value);
    } else {
      std::snprintf(digits, sizeof digits, "%02X", value);
      text += std::string("<") + digits + ">";
    }
  }
  return text;
}

DataSet::DataSet() {
  static int count = 0;
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both fall
  // back to the root of C:.
  std::string base = length > 0 && length < sizeof temp ? std::string(temp, length) : "C:\\";
  if (base.back() == '\\') base.pop_back();
  char name[64];
  std::snprintf(name, sizeof name, "\\korva-platform-%lu-%d",
                static_cast<unsigned long>(GetCurrentProcessId()), ++count);
  root_ = base + name;
  if (!CreateDirectoryA(root_.c_str(), nullptr)) {
    ADD_FAILURE() << "cannot make the data set's folder " << root_;
  }
}

DataSet::~DataSet() {
  // RemoveDirectoryA takes only empty folders, so files go first and then folders in reverse order
  // of creation, children before parents. A file that could not be deleted surfaces below as a
  // root that cannot be removed.
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileA(file->c_str());
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    RemoveDirectoryA(folder->c_str());
  }
  if (!RemoveDirectoryA(root_.c_str())) {
    ADD_FAILURE() << "data set left behind: " << Hex(root_);
  }
}

std::string DataSet::Add(const std::string& relative, const std::string& bytes) {
  const std::vector<std::string> names = SplitAnsiPath(relative);
  std::string path = root_;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    path += "\\" + names[i];
    // Only folders made by this call are recorded, so two files sharing a folder list it once.
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      folders_.push_back(path);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make the folder " << Hex(path);
    }
  }
  path += "\\" + names.back();
  // CREATE_NEW refuses a name that exists already, also in another letter case, instead of
  // overwriting the earlier file.
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make the file " << Hex(path) << " (error " << GetLastError() << ")";
    return path;
  }
  files_.push_back(path);
  DWORD written = 0;
  if (!bytes.empty()) {
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  CloseHandle(file);
  EXPECT_EQ(written, bytes.size()) << Hex(path);
  return path;
}

HeldFile::HeldFile(const std::string& path, DWORD share_mode)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, share_mode, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
  if (held()) CloseHandle(handle_);
}

std::vector<std::string> FilesNotFree(const DataSet& set, const std::string& except) {
  std::vector<std::string> not_free;
  for (const std::string& path : set.files()) {
    if (path == except) continue;
    // Asking for no sharing conflicts with a reader or writer elsewhere, even one that shares
    // everything. A file that has vanished is listed as well, since OPEN_EXISTING fails for it.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      not_free.push_back(path);
    } else {
      CloseHandle(file);
    }
  }
  return not_free;
}

std::string PaletteBytes() {
  std::string bytes;
  for (int bank = 0; bank < 2; ++bank) {
    for (int i = 0; i < 16; ++i) {
      // Entry 1 gives the bytes 08 42 in bank 0 and F7 BC in bank 1.
      const unsigned word = 0x0842u * static_cast<unsigned>(i) ^ (bank != 0 ? 0xFFFEu : 0u);
      bytes += static_cast<char>(word >> 8);
      bytes += static_cast<char>(word & 0xFF);
    }
  }
  return bytes;
}

std::string DspBytes(int cells) {
  std::string bytes(static_cast<std::size_t>(cells) * 128, '\0');
  // Byte 256 is 00 again, so the cells at 0 and 2 hold the same bytes.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k & 0xFF);
  return bytes;
}

Outcome CallLookupExports(const susie::Plugin& plugin, const std::string& path,
                          const DataSet& set, const std::string& held, int stop_after_cells) {
  Outcome outcome;
  outcome.supported = plugin.IsSupported(path.c_str(), 0);
  NoteFilesNotFree(set, held, "IsSupported", outcome.left_open);

  outcome.info_result = plugin.GetPictureInfo(path.c_str(), 0, 0, &outcome.info);
  NoteFilesNotFree(set, held, "GetPictureInfo", outcome.left_open);

  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  StopRequest request{stop_after_cells, 0};
  outcome.picture_result =
      plugin.GetPicture(path.c_str(), 0, 0, &header, &pixels,
                        stop_after_cells > 0 ? CountAndMaybeStop : nullptr,
                        reinterpret_cast<LONG>(&request));
  NoteFilesNotFree(set, held, "GetPicture", outcome.left_open);
  outcome.cells_reported = request.reported;
  if (outcome.picture_result == 0 || outcome.picture_result == 1) {
    // The sizes are copied out while the block is locked, because it is freed just below.
    if (const auto* bitmap = static_cast<const BITMAPINFOHEADER*>(LocalLock(header))) {
      outcome.bitmap_width = bitmap->biWidth;
      outcome.bitmap_height = bitmap->biHeight;
      LocalUnlock(header);
    }
    LocalFree(pixels);
    LocalFree(header);
  }
  return outcome;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

}  // namespace wine_test

// The plug-in's path comes after GoogleTest's own options.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [gtest options] PATH_OF_KORVADSP_SPI\n", argv[0]);
    return 2;
  }
  // The path must be stored before RUN_ALL_TESTS, as SetUp reads it for each test.
  wine_test::SetPluginPath(argv[1]);
  return RUN_ALL_TESTS();
}

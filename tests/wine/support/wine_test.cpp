#include "wine_test.h"

#include <algorithm>
#include <cstdio>

#include "tests/wine/support/remove_tree.h"
#include "tools/susie_host/wine_path.h"

namespace wine_test {
namespace {

std::string g_plugin_path;
std::vector<std::string> g_program_arguments;

// Splits a relative path at its backslashes, walking it character by
// character in the ANSI code page: a 0x5C that ends a double-byte character
// is part of the name.
std::vector<std::string> SplitAnsiPath(const std::string& relative) {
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

}  // namespace

const std::string& PluginPath() { return g_plugin_path; }

const std::vector<std::string>& ProgramArguments() { return g_program_arguments; }

void HoldKeys(const std::vector<int>& keys) { ASSERT_TRUE(susie::HoldKeys(keys)); }

void PluginTest::SetUp() {
  HoldKeys({});
  ASSERT_TRUE(susie::LoadPlugin(PluginPath().c_str(), plugin_))
      << "cannot load the plug-in from " << PluginPath();
}

void PluginTest::TearDown() {
  HoldKeys({});
  susie::UnloadPlugin(plugin_);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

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
  std::string base = length > 0 && length < sizeof temp ? std::string(temp, length) : "C:\\";
  if (base.back() == '\\') base.pop_back();
  // A name that is its own 8.3 name: Wine makes short aliases by a hash of
  // the long name, so two long-named siblings in the temporary folder can
  // share an alias, and a short path through that alias then leads into the
  // other test's folder.
  char name[64];
  std::snprintf(name, sizeof name, "\\K%07lX.%03d",
                static_cast<unsigned long>(GetCurrentProcessId()), ++count);
  root_ = base + name;
  // Only a folder left by an earlier run that did not get to clean up: Wine
  // hands out the same process ids from run to run.
  RemoveTree(root_);
  if (!CreateDirectoryA(root_.c_str(), nullptr)) {
    ADD_FAILURE() << "cannot make the data set's folder " << root_;
  }
}

DataSet::~DataSet() {
  // A program under test has ended, but Wine may let go of the files it held
  // a moment later: a few tries, a tenth of a second apart.
  constexpr int kTries = 20;
  DWORD error = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileA(file->c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      RemoveDirectoryA(folder->c_str());
    }
    if (RemoveDirectoryA(root_.c_str())) return;
    error = GetLastError();
    Sleep(100);
  }
  std::string left;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((root_ + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") left += " " + Hex(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  ADD_FAILURE() << "data set left behind: " << Hex(root_) << " (error " << error
                << "), holding:" << left;
}

std::string DataSet::Write(const std::string& relative, const std::string& bytes) {
  const std::vector<std::string> names = SplitAnsiPath(relative);
  std::string path = root_;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    path += "\\" + names[i];
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      folders_.push_back(path);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make the folder " << Hex(path);
    }
  }
  path += "\\" + names.back();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make the file " << Hex(path) << " (error " << GetLastError() << ")";
    return path;
  }
  files_.push_back(path);
  DWORD written = 0;
  const bool wrote =
      bytes.empty() ||
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
  CloseHandle(file);
  EXPECT_TRUE(wrote && written == bytes.size()) << "short write to " << Hex(path);
  return path;
}

void DataSet::Remove(const std::string& relative) {
  const std::string path = PathOf(relative);
  DeleteFileA(path.c_str());
  files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

void DataSet::AdoptFilesMadeElsewhere() {
  // Parents before children, as Write records them: the destructor goes backwards.
  std::vector<std::string> pending = {root_};
  for (std::size_t next = 0; next < pending.size(); ++next) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((pending[next] + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = pending[next] + "\\" + name;
      std::vector<std::string>& known =
          found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders_ : files_;
      if (std::find(known.begin(), known.end(), path) == known.end()) known.push_back(path);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) pending.push_back(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
}

HeldFile::HeldFile(const std::string& path, DWORD share_mode)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, share_mode, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
  if (held()) CloseHandle(handle_);
}

}  // namespace wine_test

// The plug-in's path may come before or after GoogleTest's own options,
// which InitGoogleTest takes out.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [gtest options] KORVADSP.SPI [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  wine_test::g_plugin_path = susie::ToWindowsPath(argv[1]);
  wine_test::g_program_arguments.assign(argv + 2, argv + argc);
  return RUN_ALL_TESTS();
}

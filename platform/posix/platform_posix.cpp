// The platform layer on Linux: a stand-in that behaves as the plug-in expects
// Windows to behave, so the core can be tested, fuzzed and used natively.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/code_page_data.h"
#include "platform/posix/stand_in.h"
#include "platform/posix/stand_in_hooks.h"

namespace platform {
namespace stand_in {
namespace {

bool NamesShiftJis(const char* locale) {
  if (locale == nullptr) return false;
  for (const char* name : {"sjis", "shift_jis", "shift-jis", "cp932"}) {
    const std::size_t length = std::strlen(name);
    for (const char* at = locale; *at != '\0'; ++at) {
      if (strncasecmp(at, name, length) == 0) return true;
    }
  }
  return false;
}

CodePage CodePageOfLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return NamesShiftJis(value) ? CodePage::kShiftJis : CodePage::kSingleByte;
    }
  }
  return CodePage::kSingleByte;
}

std::atomic<CodePage> g_code_page{CodePageOfLocale()};
std::atomic<FolderAlias> g_folder_alias{nullptr};
thread_local std::array<bool, 256> t_keys_held{};

struct Block {
  std::vector<unsigned char> bytes;
  int lock_count = 0;
};
std::mutex g_blocks_mutex;
std::set<Block*> g_live_blocks;  // under g_blocks_mutex

// Under g_blocks_mutex.
Block* LiveBlock(LocalHandle handle) {
  auto* block = static_cast<Block*>(handle);
  return g_live_blocks.count(block) != 0 ? block : nullptr;
}

}  // namespace

Hooks g_hooks{};

void SelectCodePage(CodePage code_page) { g_code_page.store(code_page); }
void SetFolderAlias(FolderAlias resolve) { g_folder_alias.store(resolve); }

void SetKeyHeld(int virtual_key, bool held) { t_keys_held.at(virtual_key & 0xFF) = held; }
void ReleaseAllKeys() { t_keys_held.fill(false); }

bool InspectBlock(LocalHandle handle, BlockState& state) {
  const std::lock_guard<std::mutex> lock(g_blocks_mutex);
  const Block* block = LiveBlock(handle);
  if (block == nullptr) return false;
  state = {block->bytes.size(), block->lock_count, block->bytes.data()};
  return true;
}

std::size_t LiveBlockCount() {
  const std::lock_guard<std::mutex> lock(g_blocks_mutex);
  return g_live_blocks.size();
}

}  // namespace stand_in

using stand_in::CodePage;
using stand_in::g_hooks;

// --- Code page ------------------------------------------------------------------

namespace {

const stand_in::CodePageData& DataOf(CodePage code_page) {
  switch (code_page) {
    case CodePage::kShiftJis:
      return stand_in::ShiftJisData();
    case CodePage::kWestern:
      return stand_in::WesternData();
    case CodePage::kSingleByte:
      break;
  }
  return stand_in::SingleByteData();
}

const stand_in::CodePageData& CurrentData() { return DataOf(stand_in::g_code_page.load()); }

}  // namespace

bool IsLeadByte(unsigned char byte) { return stand_in::IsLeadByteIn(CurrentData(), byte); }

bool UpperCaseCharacter(unsigned char* character, std::size_t length) {
  return stand_in::UpperCaseCharacterIn(CurrentData(), character, length);
}

namespace {

// The tables of every code page, each asked once while the program loads
// (one thread then), so that a change of code page is one atomic store.
struct AllCodePagesTables {
  CodePageTables single_byte;
  CodePageTables shift_jis;
  CodePageTables western;
};
CodePageTables TablesOf(CodePage code_page) {
  const CodePage loaded = stand_in::g_code_page.exchange(code_page);
  const CodePageTables tables = AskCodePageTables();
  stand_in::g_code_page.store(loaded);
  return tables;
}
const AllCodePagesTables g_tables = {TablesOf(CodePage::kSingleByte), TablesOf(CodePage::kShiftJis),
                                     TablesOf(CodePage::kWestern)};

}  // namespace

const CodePageTables& CurrentCodePageTables() {
  switch (stand_in::g_code_page.load()) {
    case CodePage::kShiftJis:
      return g_tables.shift_jis;
    case CodePage::kWestern:
      return g_tables.western;
    case CodePage::kSingleByte:
      break;
  }
  return g_tables.single_byte;
}

// The stand-in spells only the characters its tables give a single byte
// (ASCII, and the bytes from 0x80 that are characters by themselves);
// everything else has no form there.
bool ConvertToAnsiExactly(const std::u16string& utf16, std::string& ansi) {
  const stand_in::CodePageData& data = CurrentData();
  ansi.clear();
  for (const char16_t unit : utf16) {
    unsigned char byte;
    if (!stand_in::ByteOfUnitIn(data, unit, byte)) {
      ansi.clear();
      return false;
    }
    ansi.push_back(static_cast<char>(byte));
  }
  return true;
}

// --- Keyboard and user interface --------------------------------------------

bool IsKeyHeld(int virtual_key) {
  if (g_hooks.key_queried != nullptr) g_hooks.key_queried(virtual_key);
  return stand_in::t_keys_held.at(virtual_key & 0xFF);
}

namespace {

// A text of the code page as a terminal of the user's locale shows it: a
// Shift-JIS locale's terminal takes the bytes as they are, any other is
// taken for UTF-8. Bytes that do not decode stay as they are.
std::string ShownOnTerminal(const char* text) {
  const CodePage code_page = stand_in::g_code_page.load();
  if (code_page == CodePage::kSingleByte || stand_in::CodePageOfLocale() == code_page) return text;
  const char* const names[] = {code_page == CodePage::kShiftJis ? "CP932" : "CP1252",
                               code_page == CodePage::kShiftJis ? "SHIFT_JIS" : "WINDOWS-1252"};
  for (const char* name : names) {
    const iconv_t conversion = iconv_open("UTF-8", name);
    if (conversion == reinterpret_cast<iconv_t>(-1)) continue;
    std::string input = text;
    std::string output(4 * input.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    const bool whole = iconv(conversion, &in, &in_left, &out, &out_left) != std::size_t(-1);
    iconv_close(conversion);
    if (!whole) break;
    output.resize(output.size() - out_left);
    return output;
  }
  return text;
}

}  // namespace

void ShowMessageBox(const char* text, const char* caption) {
  std::fprintf(stderr, "[%s] %s\n", ShownOnTerminal(caption).c_str(),
               ShownOnTerminal(text).c_str());
  if (g_hooks.message_shown != nullptr) g_hooks.message_shown(text, caption);
}

// --- Movable local-memory blocks --------------------------------------------

LocalHandle AllocateZeroedBlock(std::uint32_t bytes) {
  if (g_hooks.refuses_allocation != nullptr && g_hooks.refuses_allocation(bytes)) return nullptr;
  // As LocalAlloc does, a block that cannot be had is a null handle.
  auto* block = new (std::nothrow) stand_in::Block;
  if (block == nullptr) return nullptr;
  try {
    block->bytes.assign(bytes, 0);
    const std::lock_guard<std::mutex> lock(stand_in::g_blocks_mutex);
    stand_in::g_live_blocks.insert(block);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  return block;
}

void* LockBlock(LocalHandle handle) {
  if (g_hooks.refuses_lock != nullptr && g_hooks.refuses_lock()) return nullptr;
  const std::lock_guard<std::mutex> lock(stand_in::g_blocks_mutex);
  stand_in::Block* block = stand_in::LiveBlock(handle);
  if (block == nullptr) return nullptr;
  ++block->lock_count;
  return block->bytes.data();
}

void UnlockBlock(LocalHandle handle) {
  const std::lock_guard<std::mutex> lock(stand_in::g_blocks_mutex);
  stand_in::Block* block = stand_in::LiveBlock(handle);
  if (block != nullptr && block->lock_count > 0) --block->lock_count;
}

void FreeBlock(LocalHandle handle) {
  stand_in::Block* block = nullptr;
  {
    const std::lock_guard<std::mutex> lock(stand_in::g_blocks_mutex);
    block = stand_in::LiveBlock(handle);
    if (block == nullptr) return;
    stand_in::g_live_blocks.erase(block);
  }
  delete block;
}

// --- Raw files ----------------------------------------------------------------

namespace {

// The entry of `directory` whose name matches `name` without regard to
// letter case, as a Windows file system matches names.
std::string FindEntryIgnoringCase(const std::string& directory, const std::string& name) {
  struct stat status;
  const std::string exact = directory + name;
  if (lstat(exact.c_str(), &status) == 0) return name;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string found = name;
  while (const dirent* entry = readdir(listing)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

// UTF-16 as the UTF-8 that Linux file names are in; a lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string utf8;
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    char32_t code = utf16[at];
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
        utf16[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++at] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return utf8;
}

// Turns a Windows-style path into a POSIX one: each backslash that is a
// character by itself separates names (a 0x5C inside a double-byte character
// of the code page does not; UTF-8 has none), a host's name for a folder
// (SetFolderAlias) stands for that folder's names on disk, "." and ".." steps
// are resolved by name as Windows resolves them, and every other name is
// matched without regard to letter case, or, without `ignoring_case`, taken
// as it stands.
std::string ResolveWindowsPath(const std::string& path, bool in_code_page, bool ignoring_case) {
  struct Name {
    std::string text;
    bool exact;  // a name on disk that the host gave
  };
  std::vector<Name> names;
  std::string name;
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  const stand_in::FolderAlias folder_alias = stand_in::g_folder_alias.load();
  bool first_name = true;
  bool after_alias = false;
  std::string pinned_ansi;
  std::string pinned_disk;
  auto end_name = [&] {
    if (name.empty()) return;
    std::string disk_folder;
    if (first_name && absolute && folder_alias != nullptr &&
        folder_alias(name, disk_folder, pinned_ansi, pinned_disk)) {
      std::size_t start = 0;
      while (start < disk_folder.size()) {
        std::size_t end = disk_folder.find('/', start);
        if (end == std::string::npos) end = disk_folder.size();
        if (end > start) names.push_back({disk_folder.substr(start, end - start), true});
        start = end + 1;
      }
      after_alias = true;
    } else if (after_alias && name == pinned_ansi) {
      names.push_back({pinned_disk, true});
      after_alias = false;
    } else if (name == "..") {
      if (!names.empty()) names.pop_back();
      after_alias = false;
    } else if (name != ".") {
      names.push_back({name, false});
      after_alias = false;
    }
    first_name = false;
    name.clear();
  };
  for (std::size_t at = 0; at < path.size(); ++at) {
    const auto byte = static_cast<unsigned char>(path[at]);
    if (in_code_page && IsLeadByte(byte) && at + 1 < path.size()) {
      name += path.substr(at, 2);
      ++at;
    } else if (byte == '\\' || byte == '/') {
      end_name();
    } else {
      name.push_back(static_cast<char>(byte));
    }
  }
  end_name();

  std::string resolved = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool search = ignoring_case && !names[i].exact;
    resolved += search ? FindEntryIgnoringCase(resolved, names[i].text) : names[i].text;
    if (i + 1 < names.size()) resolved += "/";
  }
  return resolved;
}

}  // namespace

RawFile OpenRawFile(const FilePath& path) {
  const bool in_code_page = !path.is_utf16();
  const std::string windows_path = in_code_page ? path.ansi() : Utf16ToUtf8(path.utf16());
  // Opened without blocking, so that a FIFO without a writer (or a device)
  // answers at once; only a regular file counts as opened, as on Windows
  // only a disk file does.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // Names in their exact case need no search of their folders.
  const std::string exact = ResolveWindowsPath(windows_path, in_code_page, false);
  if (exact.empty()) return kNoRawFile;
  int descriptor = open(exact.c_str(), kFlags);
  if (descriptor < 0 && errno == ENOENT) {
    const std::string resolved = ResolveWindowsPath(windows_path, in_code_page, true);
    if (resolved.empty()) return kNoRawFile;
    descriptor = open(resolved.c_str(), kFlags);
  }
  if (descriptor < 0) return kNoRawFile;
  struct stat status;
  // No sharing: a lock that another opener holds makes this open fail.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0 ||
      flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    close(descriptor);
    return kNoRawFile;
  }
  if (g_hooks.opened_or_closed != nullptr) g_hooks.opened_or_closed(+1);
  return descriptor;
}

std::int64_t ReadRawFile(RawFile file, void* destination, std::size_t count) {
  if (g_hooks.allows_read != nullptr) {
    const std::int64_t allowed = g_hooks.allows_read(count);
    if (allowed < 0) return -1;
    count = static_cast<std::size_t>(allowed);
  }
  ssize_t got;
  do {
    got = read(static_cast<int>(file), destination, count);
  } while (got < 0 && errno == EINTR);
  if (g_hooks.has_read != nullptr) g_hooks.has_read(got);
  return got;
}

bool SeekRawFile(RawFile file, std::uint64_t offset) {
  return lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void CloseRawFile(RawFile file) {
  close(static_cast<int>(file));
  if (g_hooks.opened_or_closed != nullptr) g_hooks.opened_or_closed(-1);
}

// --- Long names -------------------------------------------------------------------

// Natively every path is its own long path, as on a file system without
// short aliases, unless the test controls answer for it.
bool LookUpLongPath(const FilePath& path, FilePath& long_path) {
  bool known = true;
  if (g_hooks.answers_long_path != nullptr && g_hooks.answers_long_path(path, known, long_path)) {
    return known;
  }
  long_path = path;
  return true;
}

}  // namespace platform

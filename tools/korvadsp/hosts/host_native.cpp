// korvadsp natively: the plug-in's exports are linked in and run over the
// POSIX stand-in, which plays the Windows host's part (keys, blocks).
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/posix/stand_in.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "plugin/susie.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {
namespace {

// The signal that stopped the run; 0 while none has. Atomic, not only
// volatile: convert's workers read it on their threads while a signal
// handler may store it. Lock-free, so a handler may store it.
std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteInterrupt(int signal_number) { g_interrupted = signal_number; }

int SUSIE_API ForwardProgress(int cell, int last_cell, HostData sink) {
  return reinterpret_cast<ProgressSink*>(sink)->ReportCell(cell, last_cell) ? 0 : 1;
}

int g_code_page = 932;

// The iconv name of an encoding.
std::string CharsetOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kLocal: {
      static const std::string local = [] {
        std::string codeset = "UTF-8";
        if (const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
          codeset = nl_langinfo_l(CODESET, user);
          freelocale(user);
        }
        // The C locale's "ASCII" is no statement about names on disk, which are
        // UTF-8 by convention.
        return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ? std::string("UTF-8") : codeset;
      }();
      return local;
    }
    case Encoding::kCodePage:
#if defined(__EMSCRIPTEN__)
      // The browser build's C library (musl) knows code page 932 as Shift_JIS.
      if (g_code_page == 932) return "SHIFT_JIS";
#endif
      return g_code_page == 65001 ? "UTF-8" : "CP" + std::to_string(g_code_page);
    case Encoding::kUtf8:
      break;
  }
  return "UTF-8";
}

// An iconv conversion, opened once for each pair of encodings and thread:
// opening one loads its tables, which per name took most of a run's time.
class Conversion {
 public:
  Conversion(const std::string& from, const std::string& to)
      : descriptor_(iconv_open(to.c_str(), from.c_str())) {}
  ~Conversion() {
    if (usable()) iconv_close(descriptor_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t descriptor() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

Conversion& ConversionOf(const std::string& from, const std::string& to) {
  thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Conversion>> opened;
  std::unique_ptr<Conversion>& conversion = opened[{from, to}];
  if (conversion == nullptr) conversion = std::make_unique<Conversion>(from, to);
  return *conversion;
}

bool Convert(const std::string& text, const std::string& from, const std::string& to,
             std::string& converted) {
  converted.clear();
  if (text.empty()) return true;
  const Conversion& conversion = ConversionOf(from, to);
  if (!conversion.usable()) return false;
  const iconv_t descriptor = conversion.descriptor();
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the state a new text starts in
  std::string input = text;
  char* in = &input[0];
  std::size_t in_left = input.size();
  std::string output(4 * input.size() + 16, '\0');
  char* out = &output[0];
  std::size_t out_left = output.size();
  // Without //TRANSLIT iconv refuses a character that has no exact form.
  const std::size_t result = iconv(descriptor, &in, &in_left, &out, &out_left);
  const bool whole =
      result != static_cast<std::size_t>(-1) && in_left == 0 &&
      iconv(descriptor, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1);
  if (!whole) return false;
  output.resize(output.size() - out_left);
  converted = output;
  return true;
}

NamesOnDisk g_names_on_disk = NamesOnDisk::kAuto;

bool IsValidIn(const std::string& text, const std::string& charset) {
  std::string ignored;
  return Convert(text, charset, "UTF-32LE", ignored);
}

// Whether every byte 0x80-0xFF is a character by itself in the code page.
bool IsSingleByteCodePage() {
  const Conversion conversion(CharsetOf(Encoding::kCodePage), "UTF-8");
  if (!conversion.usable()) return false;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    // A lead byte alone is an incomplete character; an unassigned byte is
    // refused too, and is harmless as a character by itself.
    iconv(conversion.descriptor(), nullptr, nullptr, nullptr, nullptr);
    char input = static_cast<char>(byte);
    char* in = &input;
    std::size_t in_left = 1;
    char buffer[8];
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(conversion.descriptor(), &in, &in_left, &out, &out_left);
    if (result == static_cast<std::size_t>(-1) && errno == EINVAL) return false;
  }
  return true;
}

}  // namespace

bool IsCodePageLeadByte(unsigned char byte) { return platform::IsLeadByte(byte); }

bool IsRawName(const std::string& local_name) {
  switch (g_names_on_disk) {
    case NamesOnDisk::kCodePage:
      return true;
    case NamesOnDisk::kLocale:
      return false;
    case NamesOnDisk::kAuto:
      break;
  }
  return !IsValidIn(local_name, CharsetOf(Encoding::kLocal)) &&
         IsValidIn(local_name, CharsetOf(Encoding::kCodePage));
}

namespace {

// iconv from an encoding to itself passes what it should refuse (a UTF-8
// surrogate, say): the text is checked on the way to UTF-32 instead.
bool ConvertChecked(const std::string& text, const std::string& from, const std::string& to,
                    std::string& converted) {
  if (from != to) return Convert(text, from, to, converted);
  if (!IsValidIn(text, from)) return false;
  converted = text;
  return true;
}

// A local path or name as UTF-8: each name by its own encoding, the code
// page's for a raw name.
bool LocalPathToUtf8(const std::string& text, std::string& converted) {
  converted.clear();
  // A text all in the locale's encoding holds no raw name (unless every name
  // is raw): one conversion, none at all for UTF-8, where every line said
  // (ShownText) and every name shown comes this way.
  const std::string locale = CharsetOf(Encoding::kLocal);
  if (g_names_on_disk != NamesOnDisk::kCodePage && IsValidIn(text, locale)) {
    if (locale != "UTF-8") return Convert(text, locale, "UTF-8", converted);
    converted = text;
    return true;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    const std::string charset =
        IsRawName(name) ? CharsetOf(Encoding::kCodePage) : CharsetOf(Encoding::kLocal);
    std::string part;
    if (!ConvertChecked(name, charset, "UTF-8", part)) return false;
    converted += part;
    if (end < text.size()) converted += '/';
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ConvertText(const std::string& text, Encoding from, Encoding to, std::string& converted) {
  if (from == Encoding::kLocal && to == Encoding::kUtf8) return LocalPathToUtf8(text, converted);
  // A raw name is the code page's bytes already; a code page's text is
  // shown decoded.
  const bool raw = from == Encoding::kLocal && IsRawName(text);
  const std::string from_charset = raw ? CharsetOf(Encoding::kCodePage) : CharsetOf(from);
  const std::string to_charset = to == Encoding::kLocal && g_names_on_disk == NamesOnDisk::kCodePage
                                     ? CharsetOf(Encoding::kCodePage)
                                     : CharsetOf(to);
  // A name that is not valid in its own encoding converts to nothing.
  return ConvertChecked(text, from_charset, to_charset, converted);
}

int CodePageNumber() { return g_code_page; }

void SelectNamesOnDisk(NamesOnDisk names) { g_names_on_disk = names; }

bool SelectCodePage(int number, std::string& error) {
  if (number == 0) number = 932;
  const int before = g_code_page;
  g_code_page = number;
  const iconv_t probe = iconv_open("UTF-8", CharsetOf(Encoding::kCodePage).c_str());
  if (probe == reinterpret_cast<iconv_t>(-1)) {
    g_code_page = before;
    error = "code page " + std::to_string(number) + " is not known here";
    return false;
  }
  iconv_close(probe);
  namespace stand_in = platform::stand_in;
  if (number == 932) {
    stand_in::SelectCodePage(stand_in::CodePage::kShiftJis);
  } else if (number == 1252) {
    stand_in::SelectCodePage(stand_in::CodePage::kWestern);
  } else if (number == 65001 || IsSingleByteCodePage()) {
    // UTF-8 never puts a backslash or a dot inside a character: byte by byte
    // serves the plug-in's walks. Only a-z have case then, as Windows has it
    // for UTF-8, whose single bytes from 0x80 are no characters.
    stand_in::SelectCodePage(stand_in::CodePage::kSingleByte);
  } else {
    g_code_page = before;
    error = "code page " + std::to_string(number) +
            " is double-byte: the native build plays 932 and single-byte code pages only";
    return false;
  }
  return true;
}

std::string ShortFolderPath(const std::string&) { return ""; }

// --- The plug-in's paths ----------------------------------------------------------

namespace {

// Each DSP file goes to the plug-in as "\:N\NAME": ":N" names its folder on
// disk and NAME is its own name in the code page, which alone the plug-in
// reads (its list key). The folder's names are the system's bytes, whatever
// their encoding; steps up from the folder ("\:N\..\DSP.LST") lead to
// the data root by name.
struct StandInFile {
  std::string disk_folder;
  std::string ansi_name;
  std::string disk_name;
};

class StandInFiles {
 public:
  std::string PathOf(const std::string& disk_folder, const std::string& disk_name,
                     const std::string& ansi_name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = disk_folder + '/' + disk_name + '\0' + ansi_name;
    auto known = index_.find(key);
    if (known == index_.end()) {
      known = index_.emplace(key, files_.size()).first;
      files_.push_back({disk_folder, ansi_name, disk_name});
    }
    return "\\" + std::string(1, kMark) + std::to_string(known->second) + "\\" + ansi_name;
  }

  bool Resolve(const std::string& name, StandInFile& file) {
    if (name.size() < 2 || name[0] != kMark) return false;
    std::size_t number = 0;
    for (std::size_t at = 1; at < name.size(); ++at) {
      if (name[at] < '0' || name[at] > '9' || number > kMostFiles) return false;
      number = number * 10 + static_cast<std::size_t>(name[at] - '0');
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (number >= files_.size()) return false;
    file = files_[number];
    return true;
  }

 private:
  static constexpr char kMark = ':';  // begins no name the plug-in gets from a host on Windows
  // Beyond it one more digit would overflow.
  static constexpr std::size_t kMostFiles = std::numeric_limits<std::size_t>::max() / 10;
  std::mutex mutex_;
  std::vector<StandInFile> files_;                      // under mutex_
  std::unordered_map<std::string, std::size_t> index_;  // under mutex_
};

StandInFiles& TheStandInFiles() {
  static StandInFiles files;
  return files;
}

bool ResolveStandInFolder(const std::string& name, std::string& disk_folder, std::string& ansi_name,
                          std::string& disk_name) {
  StandInFile file;
  if (!TheStandInFiles().Resolve(name, file)) return false;
  disk_folder = file.disk_folder;
  ansi_name = file.ansi_name;
  disk_name = file.disk_name;
  return true;
}

const bool g_folder_alias_set = [] {
  platform::stand_in::SetFolderAlias(ResolveStandInFolder);
  return true;
}();

}  // namespace

bool PluginReachesAnyFolder() { return true; }

std::string StandInPathOf(const std::string& folder, const std::string& file_name,
                          const std::string& ansi_name) {
  static_cast<void>(g_folder_alias_set);
  return TheStandInFiles().PathOf(folder, file_name, ansi_name);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return path.empty() ? std::string(here) : std::string(here) + "/" + path;
}

const std::uint8_t* LockHandedBlock(void* block, std::size_t bytes) {
  platform::stand_in::BlockState state;
  if (block == nullptr || !platform::stand_in::InspectBlock(block, state) || state.bytes < bytes)
    return nullptr;
  return static_cast<const std::uint8_t*>(platform::LockBlock(block));
}

void FreeHandedBlock(void* block, bool locked) {
  if (locked) platform::UnlockBlock(block);
  platform::FreeBlock(block);
}

bool LoadPlugin(const std::string&, std::string&) { return true; }
void UnloadPlugin() {}
std::string DefaultPluginFile() { return "linked in"; }
bool PluginTakesLocalPaths() { return false; }

std::string PluginInformation(int number) {
  char text[256];
  const int length = ::GetPluginInfo(number, text, sizeof text);
  return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

bool IsSupported(const std::string& plugin_path) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  return ::IsSupported(plugin_path.c_str(), 0) == 1;
}

namespace {

// GetPictureInfo's record as the tool takes it: the size in pixels on 0.
template <typename Call>
int ReportSize(Call&& get_picture_info, int& width, int& height) {
  PictureInfo info{};
  const int result = get_picture_info(&info);
  if (result == kSuccess) {
    width = info.width;
    height = info.height;
  }
  return result;
}

// GetPicture with the key of `bank` held, its blocks taken over by `dib`.
template <typename Call>
int TakePicture(Call&& get_picture, Bank bank, ProgressSink* sink, Dib& dib) {
  namespace keys = platform::stand_in;
  keys::ReleaseAllKeys();
  keys::SetKeyHeld(bank == Bank::k1P ? platform::kKeyOne : platform::kKeyTwo, true);
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  const int result = get_picture(&header, &pixels, sink != nullptr ? ForwardProgress : nullptr,
                                 reinterpret_cast<HostData>(sink));
  keys::ReleaseAllKeys();
  dib.TakeOver(result, header, pixels);
  return result;
}

}  // namespace

int GetPictureInfo(const std::string& plugin_path, int& width, int& height) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  return ReportSize(
      [&](PictureInfo* info) { return ::GetPictureInfo(plugin_path.c_str(), 0, 0, info); }, width,
      height);
}

int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  return TakePicture(
      [&](LocalHandle* header, LocalHandle* pixels, ProgressCallback progress, HostData data) {
        return ::GetPicture(plugin_path.c_str(), 0, 0, header, pixels, progress, data);
      },
      bank, sink, dib);
}

// --- The walk -------------------------------------------------------------------

namespace {

// A file changed this recently may change again without a change of its
// times: they move in steps, a tick of the clock on most file systems, two
// seconds on FAT (which keeps whole seconds, as ext3 and HFS+ do).
constexpr std::int64_t kSettledAfterNanoseconds = 100'000'000;
constexpr std::int64_t kSettledAfterNanosecondsInWholeSeconds = 2'000'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// How a list file stands for the walk: its stamp (what tells it from any
// other file and from itself before a change: its path, device and inode,
// size and both times), empty when it is no regular file or changed too
// recently to be vouched for.
struct ListFileStamp {
  bool is_file = false;
  std::string stamp;
};

// The file `name` of `folder`, found as the plug-in's platform finds it
// (without regard to letter case).
ListFileStamp StampOf(const std::string& folder, const std::string& name) {
  const std::string path = Join(folder, FindNameIgnoringCase(folder, name));
  // Zeroed: a file system that keeps whole seconds alone (the page's, in
  // memory) may leave the nanoseconds unwritten.
  struct stat status {};
  ListFileStamp file;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return file;
  file.is_file = true;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const bool whole_seconds = status.st_mtim.tv_nsec == 0 && status.st_ctim.tv_nsec == 0;
  const std::int64_t settled_after =
      whole_seconds ? kSettledAfterNanosecondsInWholeSeconds : kSettledAfterNanoseconds;
  for (const struct timespec& time : {status.st_mtim, status.st_ctim}) {
    const std::int64_t since = Nanoseconds(now) - Nanoseconds(time);
    if (since < settled_after && since > -settled_after) return file;
  }
  file.stamp = path + '\n' + std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) +
               ' ' + std::to_string(status.st_size) + ' ' +
               std::to_string(Nanoseconds(status.st_mtim)) + ' ' +
               std::to_string(Nanoseconds(status.st_ctim));
  return file;
}

// The list in ETC is looked at only where the data root holds none: where
// the plug-in opens the one in ETC while the root's is there (another
// program holds it), the walk finds no stamp and reads the list again.
void StampLists(ListWalk& walk, const std::string& dsp_path) {
  const std::string root = DataRootOf(dsp_path);
  ListFileStamp at_root = StampOf(root, "DSP.LST");
  ListFileStamp in_etc;
  if (!at_root.is_file) in_etc = StampOf(Join(root, FindNameIgnoringCase(root, "ETC")), "DSP.LST");
  walk.SetListStamps(std::move(at_root.stamp), std::move(in_etc.stamp));
}

}  // namespace

struct PluginWalk::State {
  ListWalk walk;
};

PluginWalk::PluginWalk(const std::vector<std::string>& plugin_paths)
    : state_(std::make_unique<State>()) {
  for (const std::string& path : plugin_paths) state_->walk.Expect(SplitDspPath(path));
}

PluginWalk::~PluginWalk() = default;

bool PluginWalk::IsSupported(const WalkFile& file) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  StampLists(state_->walk, file.local_path);
  return ::IsSupportedInWalk(state_->walk, file.plugin_path.c_str()) == 1;
}

int PluginWalk::GetPictureInfo(const WalkFile& file, int& width, int& height) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  StampLists(state_->walk, file.local_path);
  return ReportSize(
      [&](PictureInfo* info) {
        return ::GetPictureInfoInWalk(state_->walk, file.plugin_path.c_str(), 0, info);
      },
      width, height);
}

int PluginWalk::GetPicture(const WalkFile& file, Bank bank, ProgressSink* sink, Dib& dib) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  StampLists(state_->walk, file.local_path);
  return TakePicture(
      [&](LocalHandle* header, LocalHandle* pixels, ProgressCallback progress, HostData data) {
        return ::GetPictureInWalk(state_->walk, file.plugin_path.c_str(), 0, header, pixels,
                                  progress, data);
      },
      bank, sink, dib);
}

std::size_t PluginWalk::lists_read() const { return state_->walk.readings_made(); }

const char kSeparator = '/';
bool IsSeparator(char ch) { return ch == '/'; }

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  entries.clear();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    const std::string path = folder + "/" + name;
    const bool is_link = lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    entries.push_back({name, IsFolder(path), is_link});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::int64_t FileSize(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  struct stat status;
  if (lstat((folder + "/" + name).c_str(), &status) == 0) return name;
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return name;
  for (const FolderEntry& entry : entries) {
    if (strcasecmp(entry.name.c_str(), name.c_str()) == 0) return entry.name;
  }
  return name;
}

std::string ResolveLetterCase(const std::string& path) {
  std::string resolved;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    const std::string folder = resolved.empty() ? (path[0] == '/' ? "/" : ".") : resolved;
    const bool plain = !name.empty() && name != "." && name != "..";
    resolved += plain ? FindNameIgnoringCase(folder, name) : name;
    if (end < path.size()) resolved += '/';
    start = end + 1;
  }
  return resolved;
}

bool LiesInside(const std::string& path, const std::string& root) {
  const std::string resolved_path = ResolvedPath(path);
  std::string resolved_root = ResolvedPath(root);
  if (resolved_path.empty() || resolved_root.empty()) return false;
  if (resolved_root.back() != '/') resolved_root += '/';
  return resolved_path.compare(0, resolved_root.size(), resolved_root) == 0;
}

FileAccess ExamineAccess(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return errno == EACCES ? FileAccess::kNotReadable : FileAccess::kMissing;
  }
  if (S_ISDIR(status.st_mode)) return FileAccess::kFolder;
  if (!S_ISREG(status.st_mode)) return FileAccess::kNotAFile;
  // As the plug-in's platform opens it: never waiting, and shared with nobody.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == EACCES || errno == EPERM ? FileAccess::kNotReadable : FileAccess::kMissing;
  }
  const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
  close(descriptor);
  return held ? FileAccess::kHeld : FileAccess::kOpens;
}

bool MakeFolders(const std::string& path, std::string* why) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string prefix = path.substr(0, at);
      if (IsFolder(prefix) || mkdir(prefix.c_str(), 0777) == 0) continue;
      const int failure = errno;
      if (IsFolder(prefix)) continue;  // made by another run meanwhile
      if (why != nullptr) {
        *why = failure == EEXIST ? prefix + " is there and is not a folder"
                                 : prefix + ": " + std::strerror(failure);
      }
      return false;
    }
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& name_taken) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  name_taken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) return nullptr;
  std::FILE* stream = fdopen(descriptor, "wb");
  if (stream == nullptr) close(descriptor);
  return stream;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

bool MoveFileOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

void RemoveEmptyFolder(const std::string& path) { rmdir(path.c_str()); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A terminal shows the locale's bytes as they are.
ConsoleOutput::ConsoleOutput() = default;
ConsoleOutput::~ConsoleOutput() = default;

namespace {

// Each piece of text, whole characters as one fprintf writes them (the
// stream is unbuffered), decoded where it holds raw names.
ssize_t WriteShown(void* target, const char* text, std::size_t size) {
  const std::string shown = LocalToUtf8(std::string(text, size));
  if (std::fwrite(shown.data(), 1, shown.size(), static_cast<std::FILE*>(target)) != shown.size())
    return -1;
  return static_cast<ssize_t>(size);
}

}  // namespace

bool SetBinaryMode(std::FILE*) { return true; }

ShownText::ShownText(std::FILE* target, bool decode) : stream_(target) {
  if (!decode || g_names_on_disk == NamesOnDisk::kLocale || CharsetOf(Encoding::kLocal) != "UTF-8")
    return;
  cookie_io_functions_t functions{};
  functions.write = WriteShown;
  std::FILE* shown = fopencookie(target, "w", functions);
  if (shown == nullptr) return;
  setvbuf(shown, nullptr, _IONBF, 0);
  stream_ = shown;
  own_ = true;
}

ShownText::~ShownText() {
  if (own_) std::fclose(stream_);
}

bool ShouldWaitBeforeClosing() {
  const char* pause = std::getenv("KORVADSP_PAUSE");
  return pause != nullptr && std::strcmp(pause, "1") == 0;
}

void WaitForKey() {
  for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar()) {
  }
}

bool IsTerminal(int stream_descriptor) { return isatty(stream_descriptor) == 1; }

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

void WatchForInterrupt() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool InterruptSeen() { return g_interrupted != 0; }
void ForgetInterrupt() { g_interrupted = 0; }

std::string InterruptName() {
  switch (g_interrupted) {
    case SIGINT:
      return "Ctrl-C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

int InterruptExitStatus() { return 128 + g_interrupted; }

}  // namespace korvadsp

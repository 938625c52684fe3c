// korvadsp natively: the plug-in's exports are linked in and run over the
// POSIX stand-in, which plays the Windows host's part (keys, blocks).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/posix/stand_in.h"
#include "plugin/susie.h"
#include "tools/korvadsp/host.h"

namespace korvadsp {
namespace {

// The type a signal handler may write in one step; volatile makes each InterruptSeen read it
// afresh.
volatile std::sig_atomic_t g_interrupted = 0;

void NoteInterrupt(int) { g_interrupted = 1; }

// The sink travels through the plug-in as a HostData value and is turned back here. The answer is
// reversed on the way: true from the sink (go on) becomes 0, false becomes 1. GetPicture passes
// this function only with a sink, so there is no null to handle.
int SUSIE_API ForwardProgress(int cell, int last_cell, HostData sink) {
  return reinterpret_cast<ProgressSink*>(sink)->ReportCell(cell, last_cell) ? 0 : 1;
}

// Copies a block out of the stand-in and frees it: it is the host's.
std::vector<std::uint8_t> TakeBlock(LocalHandle block, std::size_t bytes) {
  // Stays empty when the block cannot be locked; the block is freed either way.
  std::vector<std::uint8_t> copy;
  if (const void* at = platform::LockBlock(block)) {
    const auto* first = static_cast<const std::uint8_t*>(at);
    copy.assign(first, first + bytes);
    platform::UnlockBlock(block);
  }
  platform::FreeBlock(block);
  return copy;
}

}  // namespace

// Nothing to load, so this cannot fail and `error` stays as it was.
bool LoadPlugin(const std::string&, std::string&) { return true; }
void UnloadPlugin() {}
std::string DefaultPluginFile() { return "(linked in)"; }

// In the working directory /work, "data/a.dsp" becomes "\work\data\a.dsp". When the working
// directory cannot be told, the path stays relative but still gets its backslashes.
std::string PluginPathOf(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) absolute = std::string(here) + "/" + path;
  }
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  return absolute;
}

std::string PluginInformation(int number) {
  char text[256];
  const int length = ::GetPluginInfo(number, text, sizeof text);
  // The length given back decides how much of the buffer counts; a negative one is raised to 0 and
  // gives an empty string.
  return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

bool IsSupported(const std::string& plugin_path) {
  return ::IsSupported(plugin_path.c_str(), 0) == 1;
}

int GetPictureInfo(const std::string& plugin_path, int& width, int& height) {
  PictureInfo info{};
  const int result = ::GetPictureInfo(plugin_path.c_str(), 0, 0, &info);
  // On any other result the caller's width and height are left as they were.
  if (result == kSuccess) {
    width = info.width;
    height = info.height;
  }
  return result;
}

int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib) {
  namespace keys = platform::stand_in;
  // Clears the keys first, so that the one set next is the only one held during the call.
  keys::ReleaseAllKeys();
  keys::SetKeyHeld(bank == Bank::k1P ? platform::kKeyOne : platform::kKeyTwo, true);
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  const int result =
      ::GetPicture(plugin_path.c_str(), 0, 0, &header, &pixels,
                   sink != nullptr ? ForwardProgress : nullptr, reinterpret_cast<HostData>(sink));
  // Before the result is looked at, so that no way out leaves the key held for a later call.
  keys::ReleaseAllKeys();
  // Only after 0 and 1 are the blocks the host's to free.
  if (result != kSuccess && result != kStopped) return result;
  // The header has to come first, for its copy tells the size of the pixel block: 64 by 32 pixels
  // at 4 bits make 1024 bytes. An empty header copy gives a size of 0, and the pixel block is
  // still freed.
  dib.header = TakeBlock(header, kHeaderBlockBytes);
  dib.pixels = TakeBlock(pixels, PixelBlockBytes(dib.header));
  return result;
}

const char kSeparator = '/';
bool IsSeparator(char ch) { return ch == '/'; }

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  // Only after the folder has opened: on failure the caller's list is left alone.
  entries.clear();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // IsFolder follows links, so a link to a folder is listed as a folder.
    entries.push_back({name, IsFolder(folder + "/" + name)});
  }
  closedir(listing);
  // readdir promises no order; the sort makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::int64_t FileSize(const std::string& path) {
  struct stat status;
  // A folder, FIFO or device gives -1 just as a missing file does; an empty file gives 0.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  struct stat status;
  // An exact match wins over one that differs in case. lstat does not follow links, so even a link
  // that leads nowhere counts as found.
  if (lstat((folder + "/" + name).c_str(), &status) == 0) return name;
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return name;
  // The entries are sorted by byte value, so with LIST.TXT and List.txt both there, "list.txt"
  // finds LIST.TXT.
  for (const FolderEntry& entry : entries) {
    if (strcasecmp(entry.name.c_str(), name.c_str()) == 0) return entry.name;
  }
  return name;
}

bool OpensUnshared(const std::string& path) {
  const platform::RawFile file = platform::OpenRawFile(path);
  if (file == platform::kNoRawFile) return false;
  platform::CloseRawFile(file);
  return true;
}

bool MakeFolders(const std::string& path) {
  // Starts at 1 so that the leading "/" of an absolute path makes no empty prefix. "out/a/b" is
  // tried as "out", "out/a" and "out/a/b".
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string prefix = path.substr(0, at);
      // The second look after a failed mkdir accepts a folder that another process made in
      // between.
      if (!IsFolder(prefix) && mkdir(prefix.c_str(), 0777) != 0 && !IsFolder(prefix)) return false;
    }
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& name_taken) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // errno has to be read before another call can change it.
  name_taken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) return nullptr;
  std::FILE* stream = fdopen(descriptor, "wb");
  if (stream == nullptr) close(descriptor);
  return stream;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

bool MoveFileOver(const std::string& from, const std::string& to) {
  // Works within one file system only; a rename to another one fails.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

bool IsTerminal(int stream_descriptor) { return isatty(stream_descriptor) == 1; }

void WatchForInterrupt() {
  // Zeroed flags leave SA_RESTART off, so a blocking call may end early with EINTR, and keep the
  // handler in place after the first Ctrl-C.
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptSeen() { return g_interrupted != 0; }
void ForgetInterrupt() { g_interrupted = 0; }

}  // namespace korvadsp

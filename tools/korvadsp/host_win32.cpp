// korvadsp.exe: korvaDSP.spi loaded at run time as any Susie host loads it,
// and the real Win32 API. Paths are ANSI, as the plug-in takes them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "tools/korvadsp/host.h"
#include "tools/susie_host/susie_plugin.h"

namespace korvadsp {
namespace {

// LoadPlugin fills this, and the calls below go through its function pointers, so it must have
// succeeded before any of them.
susie::Plugin g_plugin;
// Windows runs the console handler on a thread of its own, hence the interlocked writes.
volatile LONG g_interrupted = 0;

// TRUE means the event is dealt with, so the default handler does not end the process. Other
// events, such as the console being closed, are passed on with FALSE.
BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&g_interrupted, 1);
  return TRUE;
}

// The sink pointer travels as a LONG of 32 bits, which holds a whole pointer only in a 32-bit
// process. 0 tells the plug-in to go on, 1 to stop.
int __stdcall ForwardProgress(int cell, int last_cell, LONG sink) {
  return reinterpret_cast<ProgressSink*>(sink)->ReportCell(cell, last_cell) ? 0 : 1;
}

std::vector<std::uint8_t> TakeBlock(HLOCAL block, std::size_t bytes) {
  std::vector<std::uint8_t> copy;
  if (block == nullptr) return copy;
  // A block shorter than expected would be read past its end; it gives an empty copy instead and
  // is freed all the same. LocalSize may exceed what was asked for, so this is no test for
  // equality.
  if (LocalSize(block) >= bytes) {
    if (const void* at = LocalLock(block)) {
      const auto* first = static_cast<const std::uint8_t*>(at);
      copy.assign(first, first + bytes);
      LocalUnlock(block);
    }
  }
  LocalFree(block);
  return copy;
}

}  // namespace

bool LoadPlugin(const std::string& plugin_file, std::string& error) {
  if (susie::LoadPlugin(plugin_file.c_str(), g_plugin)) return true;
  error = "cannot load the plug-in " + plugin_file + " (error " + std::to_string(GetLastError()) +
          "); name it with --plugin";
  return false;
}

void UnloadPlugin() { susie::UnloadPlugin(g_plugin); }

std::string DefaultPluginFile() {
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
  // A path that does not fit fills the whole buffer and is cut off; it is dropped, and the plug-in
  // is then sought in ".". Otherwise C:\tools\korvadsp.exe leads to C:\tools\korvaDSP.spi.
  std::string folder(exe, length < sizeof exe ? length : 0);
  const std::size_t separator = folder.find_last_of("\\/");
  folder = separator == std::string::npos ? "." : folder.substr(0, separator);
  return folder + "\\korvaDSP.spi";
}

std::string PluginPathOf(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // 0 is a failure, and a length of the buffer's size or more is the room that would have been
  // needed; either way the path goes on as given.
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}

std::string PluginInformation(int number) {
  char text[256];
  const int length = g_plugin.GetPluginInfo(number, text, sizeof text);
  // A negative length is raised to 0, which gives an empty string.
  return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

bool IsSupported(const std::string& plugin_path) {
  return g_plugin.IsSupported(plugin_path.c_str(), 0) == 1;
}

int GetPictureInfo(const std::string& plugin_path, int& width, int& height) {
  susie::PictureInfo info{};
  const int result = g_plugin.GetPictureInfo(plugin_path.c_str(), 0, 0, &info);
  // The caller's width and height change only on success.
  if (result == 0) {
    width = info.width;
    height = info.height;
  }
  return result;
}

int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib) {
  // Exactly one key, '1' or '2', is named for the call; the empty list after it lets go again
  // before any return.
  susie::HoldKeys({bank == Bank::k1P ? '1' : '2'});
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  const int result = g_plugin.GetPicture(plugin_path.c_str(), 0, 0, &header, &pixels,
                                         sink != nullptr ? ForwardProgress : nullptr,
                                         static_cast<LONG>(reinterpret_cast<INT_PTR>(sink)));
  susie::HoldKeys({});
  // Only after 0 (success) and 1 (stopped) are the blocks the host's to free.
  if (result != 0 && result != 1) return result;
  // The header goes first because the size of the pixel block is worked out from its copy: 128 by
  // 96 pixels at 4 bits make 6144 bytes.
  dib.header = TakeBlock(header, kHeaderBlockBytes);
  dib.pixels = TakeBlock(pixels, PixelBlockBytes(dib.header));
  return result;
}

const char kSeparator = '\\';
bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  entries.clear();
  // FindFirstFileA has already delivered an entry, so the body runs before the first
  // FindNextFileA. `continue` jumps to the loop's condition, which fetches the next entry, so
  // skipping "." and ".." cannot loop for ever.
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The invalid value has all bits set and would pass the folder test, so it is ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  // The cast must come before the shift, as a DWORD has only 32 bits. A high half of 1 and a low
  // half of 5 give 4294967301.
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The file system itself matches names without regard to case.
std::string FindNameIgnoringCase(const std::string&, const std::string& name) { return name; }

bool OpensUnshared(const std::string& path) {
  // A share mode of 0 makes this fail while another handle has the file open for reading or
  // writing, so false does not only mean a missing file.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool MakeFolders(const std::string& path) {
  // C:\out\a is tried as "C:", which is skipped, then "C:\out" and "C:\out\a".
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && !IsSeparator(path[at])) continue;
    const std::string prefix = path.substr(0, at);
    if (prefix.back() == ':' || IsFolder(prefix)) continue;  // a drive, or there already
    // A failed creation is still fine when another process has made the folder in the meantime.
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && !IsFolder(prefix)) return false;
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& name_taken) {
  // CREATE_NEW makes the test for an existing file and the creation one step.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read at once, before another call replaces the error code.
  const DWORD error = GetLastError();
  name_taken =
      file == INVALID_HANDLE_VALUE && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // On success the descriptor owns the handle, and later the stream owns the descriptor. Each
  // failure below therefore closes only the outermost owner there is by then.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

bool MoveFileOver(const std::string& from, const std::string& to) {
  // Without the flag an existing target makes the move fail. Copying is not allowed for, so a file
  // cannot be moved to another volume.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

// _isatty answers with some nonzero value, not always 1, and does so for any character device.
bool IsTerminal(int stream_descriptor) { return _isatty(stream_descriptor) != 0; }

void WatchForInterrupt() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }
bool InterruptSeen() { return g_interrupted != 0; }
void ForgetInterrupt() { InterlockedExchange(&g_interrupted, 0); }

}  // namespace korvadsp

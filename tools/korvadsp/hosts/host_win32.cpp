// korvadsp.exe: korvaDSP.spi loaded at run time as any Susie host loads it,
// and the real Win32 API. Paths are ANSI, as the plug-in takes them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "tools/korvadsp/hosts/host.h"
#include "tools/susie_host/susie_plugin.h"

namespace korvadsp {
namespace {

susie::Plugin g_plugin;
// What stopped the run, as a console event number plus one; 0 while nothing has.
volatile LONG g_interrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  InterlockedExchange(&g_interrupted, static_cast<LONG>(event) + 1);
  // Closing the console ends the process once this returns: wait for the
  // run to stop and clean up first, as far as the system allows.
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

int __stdcall ForwardProgress(int cell, int last_cell, LONG sink) {
  return reinterpret_cast<ProgressSink*>(sink)->ReportCell(cell, last_cell) ? 0 : 1;
}

// A block's bytes when it holds at least `bytes`, locked; null otherwise.
const std::uint8_t* LockWholeBlock(HLOCAL block, std::size_t bytes) {
  if (block == nullptr || LocalSize(block) < bytes) return nullptr;
  return static_cast<const std::uint8_t*>(LocalLock(block));
}

// MB_ERR_INVALID_CHARS: bytes that are no character of the code page fail.
bool WideFromCodePage(const std::string& text, UINT code_page, std::wstring& wide) {
  const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide.assign(static_cast<std::size_t>(length), L'\0');
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), &wide[0], length) == length;
}

// Exact or nothing: WC_NO_BEST_FIT_CHARS keeps "\u2215" from becoming "/",
// and the way back must give the very characters again.
bool CodePageFromWide(const std::wstring& wide, UINT code_page, std::string& text) {
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* defaulted_at = code_page == CP_UTF8 ? nullptr : &defaulted;
  const int length =
      WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                          nullptr, defaulted_at);
  if (length <= 0 || defaulted) return false;
  text.assign(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), &text[0],
                          length, nullptr, defaulted_at) != length ||
      defaulted) {
    return false;
  }
  std::wstring back;
  return WideFromCodePage(text, code_page, back) && back == wide;
}

// The system's own words for an error code, without the line end and the
// full stop it ends with.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

// Only a disk file counts, as for the plug-in: NUL, AUX or COM1 in any
// folder is a device.
bool IsDiskFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

}  // namespace

void Dib::Release() {
  if (header_ != nullptr) LocalUnlock(header_block_);
  if (pixels_ != nullptr) LocalUnlock(pixel_block_);
  if (header_block_ != nullptr) LocalFree(header_block_);
  if (pixel_block_ != nullptr) LocalFree(pixel_block_);
  header_block_ = pixel_block_ = nullptr;
  header_ = pixels_ = nullptr;
  pixel_bytes_ = 0;
}

bool LoadPlugin(const std::string& plugin_file, std::string& error) {
  if (susie::LoadPlugin(plugin_file.c_str(), g_plugin)) return true;
  error = "cannot load the plug-in " + plugin_file + ": " + SystemMessage(GetLastError());
  error += plugin_file == DefaultPluginFile()
               ? " (korvadsp.exe looks for korvaDSP.spi beside itself; --plugin FILE names another)"
               : " (named by --plugin)";
  return false;
}

void UnloadPlugin() { susie::UnloadPlugin(g_plugin); }

std::string DefaultPluginFile() {
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string folder(exe, length < sizeof exe ? length : 0);
  const std::size_t separator = folder.find_last_of("\\/");
  folder = separator == std::string::npos ? "." : folder.substr(0, separator);
  return folder + "\\korvaDSP.spi";
}

std::string AbsolutePath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}

bool IsLocalLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }
bool IsCodePageLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

int CodePageNumber() { return static_cast<int>(GetACP()); }

bool SelectCodePage(int number, std::string& error) {
  if (number == 0 || number == CodePageNumber()) return true;
  error = "the Windows build takes its system's code page (" + std::to_string(CodePageNumber()) +
          "), not " + std::to_string(number);
  return false;
}

bool ConvertText(const std::string& text, Encoding from, Encoding to, std::string& converted) {
  const UINT from_page = from == Encoding::kUtf8 ? CP_UTF8 : CP_ACP;
  const UINT to_page = to == Encoding::kUtf8 ? CP_UTF8 : CP_ACP;
  std::wstring wide;
  converted.clear();
  if (text.empty()) return true;
  if (!WideFromCodePage(text, from_page, wide)) return false;
  return CodePageFromWide(wide, to_page, converted);
}

std::string PluginInformation(int number) {
  char text[256];
  const int length = g_plugin.GetPluginInfo(number, text, sizeof text);
  return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

bool IsSupported(const std::string& plugin_path) {
  return g_plugin.IsSupported(plugin_path.c_str(), 0) == 1;
}

int GetPictureInfo(const std::string& plugin_path, int& width, int& height) {
  susie::PictureInfo info{};
  const int result = g_plugin.GetPictureInfo(plugin_path.c_str(), 0, 0, &info);
  if (result == 0) {
    width = info.width;
    height = info.height;
  }
  return result;
}

int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib) {
  susie::HoldKeys({bank == Bank::k1P ? '1' : '2'});
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  const int result = g_plugin.GetPicture(plugin_path.c_str(), 0, 0, &header, &pixels,
                                         sink != nullptr ? ForwardProgress : nullptr,
                                         static_cast<LONG>(reinterpret_cast<INT_PTR>(sink)));
  susie::HoldKeys({});
  // Only after 0 (success) and 1 (stopped) are the blocks the host's to free.
  dib.Release();
  if (result != 0 && result != 1) return result;
  dib.header_block_ = header;
  dib.pixel_block_ = pixels;
  dib.header_ = LockWholeBlock(header, kHeaderBlockBytes);
  const std::size_t pixel_bytes = dib.header_ != nullptr ? PixelBlockBytes(dib.header_) : 0;
  dib.pixels_ = pixel_bytes > 0 ? LockWholeBlock(pixels, pixel_bytes) : nullptr;
  dib.pixel_bytes_ = dib.pixels_ != nullptr ? pixel_bytes : 0;
  return result;
}

const char kSeparator = '\\';
bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// Through the wide API: FindFirstFileA would hand over best-fit names, such
// as "\u2215" turned into "/" or "\uFF3C" into "\\", that lead out of the folder.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  std::wstring pattern;
  if (!WideFromCodePage(folder + "\\*", CP_ACP, pattern)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  entries.clear();
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry entry{"", (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, true};
    if (!CodePageFromWide(wide, CP_ACP, entry.name)) {
      // Shown with "?" for what has no form in the code page.
      entry.representable = false;
      entry.name.clear();
      const int length =
          WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
      if (length > 0) {
        entry.name.assign(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), &entry.name[0], length, "?", nullptr);
      }
    }
    entries.push_back(entry);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The file system itself matches names without regard to case.
std::string FindNameIgnoringCase(const std::string&, const std::string& name) { return name; }

std::string ResolveLetterCase(const std::string& path) { return path; }

namespace {

// The path with every link and reparse point followed, upper-cased for a
// comparison without regard to case; empty when it cannot be opened.
std::string FinalPathOf(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  char final_path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleA(file, final_path, sizeof final_path, 0);
  CloseHandle(file);
  if (length == 0 || length >= sizeof final_path) return "";
  std::string text(final_path, length);
  CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

bool LiesInside(const std::string& path, const std::string& root) {
  const std::string resolved_path = FinalPathOf(path);
  std::string resolved_root = FinalPathOf(root);
  if (resolved_path.empty() || resolved_root.empty()) return false;
  if (resolved_root.back() != '\\') resolved_root += '\\';
  return resolved_path.compare(0, resolved_root.size(), resolved_root) == 0;
}

FileAccess ExamineAccess(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileAccess::kFolder;
  }
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return FileAccess::kHeld;
      case ERROR_ACCESS_DENIED:
        return FileAccess::kNotReadable;
      default:
        return FileAccess::kMissing;
    }
  }
  const bool disk_file = IsDiskFile(file);
  CloseHandle(file);
  return disk_file ? FileAccess::kOpens : FileAccess::kNotAFile;
}

bool MakeFolders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    // A 0x5C that ends a double-byte character separates nothing.
    if (at < path.size() && IsLocalLeadByte(static_cast<unsigned char>(path[at]))) {
      ++at;
      continue;
    }
    if (at != path.size() && !IsSeparator(path[at])) continue;
    const std::string prefix = path.substr(0, at);
    if (prefix.back() == ':' || IsFolder(prefix)) continue;  // a drive, or there already
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && !IsFolder(prefix)) return false;
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& name_taken) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = GetLastError();
  name_taken =
      file == INVALID_HANDLE_VALUE && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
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
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveEmptyFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

bool IsTerminal(int stream_descriptor) { return _isatty(stream_descriptor) != 0; }

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO console;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &console)) return 0;
  return console.srWindow.Right - console.srWindow.Left + 1;
}

void WatchForInterrupt() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }
bool InterruptSeen() { return g_interrupted != 0; }
void ForgetInterrupt() { InterlockedExchange(&g_interrupted, 0); }

std::string InterruptName() {
  switch (g_interrupted - 1) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    default:
      return "closing the console";
  }
}

// 130 as for SIGINT on Ctrl-C; Ctrl-Break and closing the console as SIGTERM
// and SIGHUP would end a POSIX run.
int InterruptExitStatus() {
  switch (g_interrupted - 1) {
    case CTRL_C_EVENT:
      return 130;
    case CTRL_BREAK_EVENT:
      return 143;
    default:
      return 129;
  }
}

}  // namespace korvadsp

// korvadsp.exe: the plug-in loaded at run time as any Susie host loads it
// (korvaDSP.spi in the 32-bit build, korvaDSP.sph with its UTF-16 exports in
// the 64-bit one), and the real Win32 API. Local paths are UTF-8 and reach
// the system through its wide API, so any name on disk can be walked, read
// and written; plug-in paths are ANSI, or UTF-16 for the W exports.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/wide_names_win32.h"
#include "tools/susie_host/susie_plugin.h"

namespace korvadsp {
namespace {

#ifdef _WIN64
constexpr const char* kPluginFileName = "korvaDSP.sph";
#else
constexpr const char* kPluginFileName = "korvaDSP.spi";
#endif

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

int __stdcall ForwardProgress(int cell, int last_cell, LONG_PTR sink) {
  return reinterpret_cast<ProgressSink*>(sink)->ReportCell(cell, last_cell) ? 0 : 1;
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

// Half of a surrogate pair alone has no UTF-8 form: false then.
bool Utf8FromWide(const std::wstring& wide, std::string& utf8) {
  utf8.clear();
  return wide.empty() || CodePageFromWide(wide, CP_UTF8, utf8);
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  return WideFromCodePage(utf8, CP_UTF8, wide) ? wide : std::wstring();
}

std::string Utf8(const std::wstring& wide) {
  std::string utf8;
  Utf8FromWide(wide, utf8);
  return utf8;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? Utf8(std::wstring(text, length)) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

namespace {

// Only a disk file counts, as for the plug-in: NUL, AUX or COM1 in any
// folder is a device.
bool IsDiskFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

}  // namespace

bool LoadPlugin(const std::string& plugin_file, std::string& error) {
  if (susie::LoadPlugin(Wide(plugin_file).c_str(), g_plugin)) return true;
  error = "cannot load the plug-in " + plugin_file + ": " + SystemMessage(GetLastError());
  error += plugin_file == DefaultPluginFile()
               ? std::string(" (korvadsp.exe looks for ") + kPluginFileName +
                     " beside itself; --plugin FILE names another)"
               : " (named by --plugin)";
  return false;
}

void UnloadPlugin() { susie::UnloadPlugin(g_plugin); }

std::string DefaultPluginFile() {
  wchar_t exe[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
  std::string folder = Utf8(std::wstring(exe, length < MAX_PATH * 4 ? length : 0));
  const std::size_t separator = folder.find_last_of("\\/");
  folder = separator == std::string::npos ? "." : folder.substr(0, separator);
  return folder + "\\" + kPluginFileName;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  if (wide.empty() || length == 0 || length >= MAX_PATH * 4) return path;
  return Utf8(std::wstring(full, length));
}

std::string ShortFolderPath(const std::string& folder) {
  const std::wstring wide = Wide(folder);
  wchar_t short_path[MAX_PATH * 4];
  const DWORD length = GetShortPathNameW(wide.c_str(), short_path, MAX_PATH * 4);
  if (wide.empty() || length == 0 || length >= MAX_PATH * 4) return "";
  const std::wstring found(short_path, length);
  // A volume without short names hands the long name back.
  return found == wide ? "" : Utf8(found);
}

bool IsCodePageLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

int CodePageNumber() { return static_cast<int>(GetACP()); }

bool SelectCodePage(int number, std::string& error) {
  if (number == 0 || number == CodePageNumber()) return true;
  error = "the Windows build takes its system's code page (" + std::to_string(CodePageNumber()) +
          "), not " + std::to_string(number);
  return false;
}

// UTF-16 names are what they are.
void SelectNamesOnDisk(NamesOnDisk) {}
bool IsRawName(const std::string&) { return false; }

ShownText::ShownText(std::FILE* target, bool) : stream_(target) {}

bool SetBinaryMode(std::FILE* stream) {
  std::fflush(stream);
  return _setmode(_fileno(stream), _O_BINARY) != -1;
}
ShownText::~ShownText() = default;

bool PluginReachesAnyFolder() { return PluginTakesLocalPaths(); }
std::string StandInPathOf(const std::string&, const std::string&, const std::string&) { return ""; }

bool ConvertText(const std::string& text, Encoding from, Encoding to, std::string& converted) {
  const UINT from_page = from == Encoding::kCodePage ? CP_ACP : CP_UTF8;
  const UINT to_page = to == Encoding::kCodePage ? CP_ACP : CP_UTF8;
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

bool PluginTakesLocalPaths() {
  return g_plugin.IsSupportedW != nullptr && g_plugin.GetPictureInfoW != nullptr &&
         g_plugin.GetPictureW != nullptr;
}

// Plug-in paths are UTF-8 local paths for the W exports, ANSI otherwise.
bool IsSupported(const std::string& plugin_path) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  if (PluginTakesLocalPaths()) return g_plugin.IsSupportedW(Wide(plugin_path).c_str(), 0) == 1;
  return g_plugin.IsSupported(plugin_path.c_str(), 0) == 1;
}

int GetPictureInfo(const std::string& plugin_path, int& width, int& height) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  susie::PictureInfo info{};
  const int result = PluginTakesLocalPaths()
                         ? g_plugin.GetPictureInfoW(Wide(plugin_path).c_str(), 0, 0, &info)
                         : g_plugin.GetPictureInfo(plugin_path.c_str(), 0, 0, &info);
  if (result == 0) {
    width = info.width;
    height = info.height;
  }
  return result;
}

int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib) {
  const std::lock_guard<std::mutex> turn(PluginTurns());
  susie::HoldKeys({bank == Bank::k1P ? '1' : '2'});
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  const susie::ProgressCallback progress = sink != nullptr ? ForwardProgress : nullptr;
  const LONG_PTR data = reinterpret_cast<LONG_PTR>(sink);
  const int result =
      PluginTakesLocalPaths()
          ? g_plugin.GetPictureW(Wide(plugin_path).c_str(), 0, 0, &header, &pixels, progress, data)
          : g_plugin.GetPicture(plugin_path.c_str(), 0, 0, &header, &pixels, progress, data);
  susie::HoldKeys({});
  dib.TakeOver(result, header, pixels);
  return result;
}

// The loaded plug-in is asked about each file in turn: its answers are the
// ones reported, and no copy of its rules in the tool stands in for it.
struct PluginWalk::State {};

PluginWalk::PluginWalk(const std::vector<std::string>&) {}
PluginWalk::~PluginWalk() = default;

bool PluginWalk::IsSupported(const WalkFile& file) {
  return korvadsp::IsSupported(file.plugin_path);
}

int PluginWalk::GetPictureInfo(const WalkFile& file, int& width, int& height) {
  return korvadsp::GetPictureInfo(file.plugin_path, width, height);
}

int PluginWalk::GetPicture(const WalkFile& file, Bank bank, ProgressSink* sink, Dib& dib) {
  return korvadsp::GetPicture(file.plugin_path, bank, sink, dib);
}

std::size_t PluginWalk::lists_read() const { return 0; }

const char kSeparator = '\\';
bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// FindFirstFileA would hand over best-fit names, such as "\u2215" turned
// into "/" or "\uFF3C" into "\\", that lead out of the folder; the wide
// names are the names themselves.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  const std::wstring pattern = Wide(folder + "\\*");
  WIN32_FIND_DATAW found;
  const HANDLE search =
      pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  entries.clear();
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry entry{"", (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, true};
    if (!Utf8FromWide(wide, entry.name)) {
      // Shown with U+FFFD for the lone surrogate.
      entry.representable = false;
      std::wstring shown = wide;
      for (wchar_t& unit : shown) {
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
      }
      entry.name = Utf8(shown);
    }
    entries.push_back(entry);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The file system itself matches names without regard to case.
std::string FindNameIgnoringCase(const std::string&, const std::string& name) { return name; }

std::string ResolveLetterCase(const std::string& path) { return path; }

namespace {

// The path with every link and reparse point followed (ResolvedPath),
// upper-cased for a comparison without regard to case, as the file system
// compares names; empty when it cannot be resolved.
std::string UpperResolvedPath(const std::string& path) {
  std::wstring text = Wide(ResolvedPath(path));
  if (text.empty()) return "";
  CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return Utf8(text);
}

}  // namespace

bool LiesInside(const std::string& path, const std::string& root) {
  const std::string resolved_path = UpperResolvedPath(path);
  std::string resolved_root = UpperResolvedPath(root);
  if (resolved_path.empty() || resolved_root.empty()) return false;
  if (resolved_root.back() != '\\') resolved_root += '\\';
  return resolved_path.compare(0, resolved_root.size(), resolved_root) == 0;
}

FileAccess ExamineAccess(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileAccess::kFolder;
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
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

// UTF-8 never holds a byte 0x5C or 0x2F inside a character.
bool MakeFolders(const std::string& path, std::string* why) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && !IsSeparator(path[at])) continue;
    const std::string prefix = path.substr(0, at);
    if (prefix.back() == ':' || IsFolder(prefix)) continue;  // a drive, or there already
    if (CreateDirectoryW(Wide(prefix).c_str(), nullptr)) continue;
    const DWORD failure = GetLastError();
    if (IsFolder(prefix)) continue;  // made by another run meanwhile
    if (why != nullptr) {
      *why = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS
                 ? prefix + " is there and is not a folder"
                 : prefix + ": " + SystemMessage(failure);
    }
    return false;
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& name_taken) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

void RemoveEmptyFolder(const std::string& path) { RemoveDirectoryW(Wide(path).c_str()); }

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  for (int i = 1; arguments != nullptr && i < count; ++i) utf8.push_back(Utf8(arguments[i]));
  if (arguments != nullptr) LocalFree(arguments);
  return utf8;
}

namespace {

// Standard output and error that are a console write into one pipe while
// ConsoleOutput lives (one, so that their lines keep their order); a thread
// hands what arrives to WriteConsoleW.
struct ConsoleRoute {
  HANDLE console = nullptr;  // where the text goes
  HANDLE read_end = nullptr;
  HANDLE thread = nullptr;
  int saved[3] = {-1, -1, -1};  // the descriptors 1 and 2 as they were
  bool routed[3] = {false, false, false};
} g_route;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

DWORD WINAPI CopyIntoConsole(void*) {
  std::string pending;  // bytes of a character not yet whole
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(g_route.read_end, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    pending.append(chunk, got);
    // Up to the last whole character: a lead byte and fewer than its
    // continuation bytes wait for the next read.
    std::size_t whole = pending.size();
    for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending[pending.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = pending.size() - back;
      break;
    }
    std::wstring wide;
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), nullptr, 0);
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    if (length > 0) {
      MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), &wide[0], length);
      DWORD written = 0;
      WriteConsoleW(g_route.console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                    nullptr);
    }
    pending.erase(0, whole);
  }
  return 0;
}

}  // namespace

ConsoleOutput::ConsoleOutput() {
  HANDLE write_end = nullptr;
  for (const int descriptor : {1, 2}) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (!IsConsole(handle)) continue;
    if (g_route.console == nullptr) {
      // The thread writes through a handle of its own: _dup2 below closes
      // the descriptor's, and a console's handle is a handle like any other.
      HANDLE console = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &console, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return;
      }
      if (!CreatePipe(&g_route.read_end, &write_end, nullptr, 0)) {
        CloseHandle(console);
        return;
      }
      g_route.console = console;
    }
    const int pipe_descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
    g_route.saved[descriptor] = _dup(descriptor);
    std::fflush(descriptor == 1 ? stdout : stderr);
    _dup2(pipe_descriptor, descriptor);
    _close(pipe_descriptor);
    // The next descriptor gets a handle of its own to the same pipe.
    DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)),
                    GetCurrentProcess(), &write_end, 0, FALSE, DUPLICATE_SAME_ACCESS);
    g_route.routed[descriptor] = true;
    // Each line shows as it is written, as on the console itself.
    setvbuf(descriptor == 1 ? stdout : stderr, nullptr, _IONBF, 0);
  }
  if (g_route.console == nullptr) return;
  CloseHandle(write_end);
  g_route.thread = CreateThread(nullptr, 0, CopyIntoConsole, nullptr, 0, nullptr);
}

ConsoleOutput::~ConsoleOutput() {
  if (g_route.console == nullptr) return;
  std::fflush(stdout);
  std::fflush(stderr);
  for (const int descriptor : {1, 2}) {
    if (!g_route.routed[descriptor]) continue;
    _dup2(g_route.saved[descriptor], descriptor);
    _close(g_route.saved[descriptor]);
    g_route.routed[descriptor] = false;
  }
  // Every write end is closed now: the thread reads the end of the pipe.
  if (g_route.thread != nullptr) {
    WaitForSingleObject(g_route.thread, INFINITE);
    CloseHandle(g_route.thread);
  }
  CloseHandle(g_route.read_end);
  CloseHandle(g_route.console);
  g_route = ConsoleRoute{};
}

namespace {

// Whether the process that started this one is a Windows process that is
// still there: under Wine a program started from a Unix shell has none.
bool HasAParentProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found && parent != 0;
       more = Process32NextW(snapshot, &entry))
    found = entry.th32ProcessID == parent;
  CloseHandle(snapshot);
  return found;
}

}  // namespace

bool ShouldWaitBeforeClosing() {
  const char* pause = std::getenv("KORVADSP_PAUSE");
  if (pause != nullptr && *pause != '\0') return std::strcmp(pause, "1") == 0;
  // Explorer gives a console program a console of its own; a terminal's
  // console also holds the shell. Wine's console in a Unix terminal holds
  // the program alone, started by no Windows process.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && HasAParentProcess();
}

void WaitForKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) {
    char byte;
    DWORD got = 0;
    while (ReadFile(input, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
    }
    return;
  }
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

bool UserReadsJapanese() {
  // LANGUAGE, as GNU programs on Windows read it, says it before the system.
  if (const wchar_t* language = _wgetenv(L"LANGUAGE"); language != nullptr && *language != L'\0')
    return std::wcsncmp(language, L"ja", 2) == 0;
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// A descriptor routed through ConsoleOutput is still the console it was.
bool IsTerminal(int stream_descriptor) {
  if (stream_descriptor >= 1 && stream_descriptor <= 2 && g_route.routed[stream_descriptor])
    return true;
  return _isatty(stream_descriptor) != 0;
}

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO console;
  const int descriptor = _fileno(stream);
  const HANDLE handle = descriptor >= 1 && descriptor <= 2 && g_route.routed[descriptor]
                            ? g_route.console
                            : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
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

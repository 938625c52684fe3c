// susie-host: a small Susie-style host. It loads a plug-in with LoadLibraryA,
// finds the exports by name and calls them through stdcall pointers, the way
// Susie does, and prints what they answer as plain UTF-8 text.
//
//   susie-host info PLUGIN
//   susie-host supported PLUGIN FILE
//   susie-host size PLUGIN FILE
//   susie-host picture PLUGIN FILE OUT.bmp [--hold 1|2|12]
//   susie-host version PLUGIN
//
// Paths that begin with "/" are Linux paths under Wine and are handed over as
// Z:\ paths. The exit status is 0 when the plug-in answered, whatever it
// answered; 1 when it could not be loaded or a file could not be written; 2
// for a bad command line.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "susie_plugin.h"
#include "version_resource.h"
#include "wine_path.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kHostError = 1;
constexpr DWORD kHeadBytes = 2048;  // what Susie reads of a file before asking IsSupported

int PrintUsage() {
  std::fputs(
      "usage: susie-host info PLUGIN\n"
      "       susie-host supported PLUGIN FILE\n"
      "       susie-host size PLUGIN FILE\n"
      "       susie-host picture PLUGIN FILE OUT.bmp [--hold 1|2|12]\n"
      "       susie-host version PLUGIN\n",
      stderr);
  return kUsageError;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length,
                      nullptr, nullptr);
  return utf8;
}

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// The plug-in's texts are in the ANSI code page; the output is UTF-8.
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }

class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::string& path) {
    loaded_ = susie::LoadPlugin(path.c_str(), plugin_);
    if (!loaded_) std::fprintf(stderr, "susie-host: cannot load %s\n", path.c_str());
  }
  ~LoadedPlugin() { susie::UnloadPlugin(plugin_); }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  bool loaded() const { return loaded_; }
  const susie::Plugin* operator->() const { return &plugin_; }

 private:
  susie::Plugin plugin_;
  bool loaded_ = false;
};

// 0, then 2, 3, 4 ... until a number gives nothing, as common hosts ask.
int ShowInfo(const LoadedPlugin& plugin) {
  char text[256];
  for (int number = 0;; number = number == 0 ? 2 : number + 1) {
    const int length = plugin->GetPluginInfo(number, text, sizeof text);
    if (length <= 0) break;
    const std::string string(text, static_cast<std::size_t>(length));
    std::printf("%d: %s\n", number, AnsiToUtf8(string).c_str());
  }
  return 0;
}

// Susie hands IsSupported the file's first bytes (the address's upper 16 bits
// tell it from a file handle); a file that does not open gives zeros.
int ShowSupported(const LoadedPlugin& plugin, const std::string& file) {
  std::vector<char> head(kHeadBytes, '\0');
  const HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD got = 0;
    ReadFile(handle, head.data(), kHeadBytes, &got, nullptr);
    CloseHandle(handle);
  }
  const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(head.data());
  const int answer = plugin->IsSupported(file.c_str(), address);
  std::printf("IsSupported %d\n", answer);
  return 0;
}

int ShowSize(const LoadedPlugin& plugin, const std::string& file) {
  susie::PictureInfo info{};
  const int result = plugin->GetPictureInfo(file.c_str(), 0, 0, &info);
  std::printf("GetPictureInfo %d\n", result);
  if (result != 0) return 0;
  std::printf("left %ld\ntop %ld\nwidth %ld\nheight %ld\n", static_cast<long>(info.left),
              static_cast<long>(info.top), static_cast<long>(info.width),
              static_cast<long>(info.height));
  std::printf("x_density %u\ny_density %u\ncolorDepth %d\nhInfo %p\n", info.x_density,
              info.y_density, info.colorDepth, static_cast<void*>(info.hInfo));
  return 0;
}

struct Progress {
  int calls = 0;
  int last_num = -1;
  int denom = -1;
};

int __stdcall CountProgress(int nNum, int nDenom, LONG_PTR lData) {
  auto* progress = reinterpret_cast<Progress*>(static_cast<INT_PTR>(lData));
  ++progress->calls;
  progress->last_num = nNum;
  progress->denom = nDenom;
  return 0;
}

// The header block (BITMAPINFOHEADER and colour table) and the pixel block,
// behind a BITMAPFILEHEADER: the DIB exactly as the plug-in handed it over.
bool WriteBitmapFile(const std::string& path, HLOCAL header_block, HLOCAL pixel_block) {
  const SIZE_T header_bytes = LocalSize(header_block);
  const SIZE_T pixel_bytes = LocalSize(pixel_block);
  BITMAPFILEHEADER file_header{};
  file_header.bfType = 0x4D42;  // "BM"
  file_header.bfOffBits = static_cast<DWORD>(sizeof file_header + header_bytes);
  file_header.bfSize = static_cast<DWORD>(file_header.bfOffBits + pixel_bytes);

  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const void* header = LocalLock(header_block);
  const void* pixels = LocalLock(pixel_block);
  const bool written = header != nullptr && pixels != nullptr &&
                       std::fwrite(&file_header, sizeof file_header, 1, out) == 1 &&
                       std::fwrite(header, 1, header_bytes, out) == header_bytes &&
                       std::fwrite(pixels, 1, pixel_bytes, out) == pixel_bytes;
  LocalUnlock(pixel_block);
  LocalUnlock(header_block);
  return std::fclose(out) == 0 && written;
}

int ShowPicture(const LoadedPlugin& plugin, const std::string& file, const std::string& out,
                const std::string& held_keys) {
  susie::HoldKeys(std::vector<int>(held_keys.begin(), held_keys.end()));
  Progress progress;
  HLOCAL header_block = nullptr;
  HLOCAL pixel_block = nullptr;
  const int result = plugin->GetPicture(file.c_str(), 0, 0, &header_block, &pixel_block,
                                        CountProgress, reinterpret_cast<LONG_PTR>(&progress));
  susie::HoldKeys({});
  std::printf("GetPicture %d\nprogress calls %d, last %d of %d\n", result, progress.calls,
              progress.last_num, progress.denom);
  int status = 0;
  // After 0 and 1 both blocks are the host's: it writes them and frees them.
  if (result == 0 || result == 1) {
    std::printf("header block %lu bytes, pixel block %lu bytes\n",
                static_cast<unsigned long>(LocalSize(header_block)),
                static_cast<unsigned long>(LocalSize(pixel_block)));
    if (WriteBitmapFile(out, header_block, pixel_block)) {
      std::printf("written %s\n", out.c_str());
    } else {
      std::fprintf(stderr, "susie-host: cannot write %s\n", out.c_str());
      status = kHostError;
    }
    LocalFree(pixel_block);
    LocalFree(header_block);
  }
  return status;
}

void PrintFourPartVersion(const char* name, DWORD most, DWORD least) {
  std::printf("%s %u.%u.%u.%u\n", name, static_cast<unsigned>(HIWORD(most)),
              static_cast<unsigned>(LOWORD(most)), static_cast<unsigned>(HIWORD(least)),
              static_cast<unsigned>(LOWORD(least)));
}

int ShowVersion(const std::string& plugin_path) {
  const std::vector<BYTE> resource = susie::ReadVersionResource(AnsiToWide(plugin_path));
  if (resource.empty()) {
    std::fprintf(stderr, "susie-host: no version resource in %s\n", plugin_path.c_str());
    return kHostError;
  }
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(resource.data(), L"\\", &value, &length) &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    PrintFourPartVersion("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintFourPartVersion("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf(
        "FileFlagsMask 0x%lX\nFileFlags 0x%lX\nFileOS 0x%lX\nFileType 0x%lX\n"
        "FileSubtype 0x%lX\n",
        fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType,
        fixed->dwFileSubtype);
  }
  if (VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
    const auto* pairs = static_cast<const WORD*>(value);
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
      std::printf("Translation %04X %04X\n", pairs[i], pairs[i + 1]);
    }
  }
  const std::wstring table = L"041104B0";
  for (const std::wstring& key : susie::ListStringKeys(resource, table)) {
    std::wstring text;
    const bool found =
        susie::QueryVersionText(resource, L"\\StringFileInfo\\" + table + L"\\" + key, text);
    std::printf("%s = %s\n", WideToUtf8(key).c_str(),
                found ? ("\"" + WideToUtf8(text) + "\"").c_str() : "(not readable)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Bytes out as they are: UTF-8 text with bare line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return PrintUsage();
  const std::string& command = args[0];
  const std::string plugin_path = susie::ToWindowsPath(args[1]);

  if (command == "version" && args.size() == 2) return ShowVersion(plugin_path);

  const bool known = (command == "info" && args.size() == 2) ||
                     ((command == "supported" || command == "size") && args.size() == 3) ||
                     (command == "picture" && (args.size() == 4 || args.size() == 6));
  if (!known) return PrintUsage();
  std::string held_keys;
  if (args.size() == 6) {
    held_keys = args[5];
    if (args[4] != "--hold" || held_keys.find_first_not_of("12") != std::string::npos) {
      return PrintUsage();
    }
  }

  const LoadedPlugin plugin(plugin_path);
  if (!plugin.loaded()) return kHostError;
  if (command == "info") return ShowInfo(plugin);
  const std::string file = susie::ToWindowsPath(args[2]);
  if (command == "supported") return ShowSupported(plugin, file);
  if (command == "size") return ShowSize(plugin, file);
  return ShowPicture(plugin, file, susie::ToWindowsPath(args[3]), held_keys);
}

// The cases' host on Windows (run under Wine): a Susie-style host that loads
// the real korvaDSP.spi, calls its exports through stdcall pointers, holds
// keys with SetKeyboardState and reads the blocks with LocalLock/LocalSize.
//
// The one message box is caught in the plug-in's import table, so that the
// cases run unattended, with or without a display, and see the bytes as the
// plug-in passed them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/cases/case_host.h"
#include "tools/susie_host/susie_plugin.h"

namespace case_host {
namespace {

susie::Plugin g_plugin;
std::string g_root;  // the case's folder, Windows form
std::vector<std::string> g_made_files;
std::vector<std::string> g_made_folders;  // in the order they were made
HANDLE g_held_file = INVALID_HANDLE_VALUE;
std::vector<ShownMessage> g_shown_messages;

const HLOCAL kUntouchedHandle = reinterpret_cast<HLOCAL>(0x0BADF00D);

std::vector<ProgressCall>* g_progress = nullptr;
int g_stop_at_call = -1;

int __stdcall RecordProgress(int nNum, int nDenom, LONG lData) {
  const int call = static_cast<int>(g_progress->size());
  g_progress->push_back({nNum, nDenom, static_cast<std::int32_t>(lData)});
  return call == g_stop_at_call ? 1 : 0;
}

int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
  g_shown_messages.push_back({text != nullptr ? text : "", caption != nullptr ? caption : ""});
  return IDOK;
}

// Points the module's import of `function` from `library` at `replacement`.
bool RedirectImport(HMODULE module, const char* library, const char* function,
                    const void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
    if (entry->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* name = reinterpret_cast<const char*>(
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      if (std::strcmp(name, function) != 0) continue;
      DWORD protection;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

std::string WindowsForm(std::string path) {
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

void MakeFolder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) {
    g_made_folders.push_back(path);
  } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
    ADD_FAILURE() << "cannot make " << path;
  }
}

// Reads a block the host was handed, then frees it as the host would.
BlockSeen TakeBlock(HLOCAL handle) {
  BlockSeen seen;
  if (handle == kUntouchedHandle) {
    seen.state = HandleState::kUntouched;
    return seen;
  }
  if (handle == nullptr) {
    seen.state = HandleState::kNull;
    return seen;
  }
  const UINT flags = LocalFlags(handle);
  if (flags == LMEM_INVALID_HANDLE) {
    seen.state = HandleState::kNotABlock;
    return seen;
  }
  seen.state = HandleState::kLiveBlock;
  seen.unlocked = (flags & LMEM_LOCKCOUNT) == 0;
  const SIZE_T bytes = LocalSize(handle);
  const auto* at = static_cast<const unsigned char*>(LocalLock(handle));
  if (at != nullptr) {
    seen.bytes.assign(at, at + bytes);
    LocalUnlock(handle);
  }
  LocalFree(handle);
  return seen;
}

}  // namespace

bool LoadPluginUnderTest(const char* path) {
  if (!susie::LoadPlugin(path, g_plugin)) return false;
  return RedirectImport(g_plugin.module, "user32.dll", "MessageBoxA",
                        reinterpret_cast<const void*>(&RecordMessageBox));
}

void BeginDataSet() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  static unsigned serial = 0;
  char name[64];
  std::snprintf(name, sizeof name, "korva-cases-%lu-%u", GetCurrentProcessId(), ++serial);
  g_root = std::string(temp) + name;
  MakeFolder(g_root);
  g_shown_messages.clear();
  HoldKeys(false, false);
}

void EndDataSet() {
  ReleaseHeldFile();
  for (const auto& file : g_made_files) DeleteFileA(file.c_str());
  for (auto folder = g_made_folders.rbegin(); folder != g_made_folders.rend(); ++folder) {
    RemoveDirectoryA(folder->c_str());
  }
  g_made_files.clear();
  g_made_folders.clear();
  HoldKeys(false, false);
}

void WriteDataFile(const std::string& relative, const std::string& bytes) {
  const std::string path = HostPath(relative);
  for (std::size_t slash = path.find('\\', g_root.size() + 1); slash != std::string::npos;
       slash = path.find('\\', slash + 1)) {
    MakeFolder(path.substr(0, slash));
  }
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << path;
  g_made_files.push_back(path);
  DWORD written = 0;
  const bool wrote =
      bytes.empty() ||
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
  CloseHandle(file);
  ASSERT_TRUE(wrote && written == bytes.size()) << "cannot write " << path;
}

std::string HostPath(const std::string& relative) {
  return relative.empty() ? g_root : g_root + "\\" + WindowsForm(relative);
}

bool HoldFileOpen(const std::string& relative) {
  ReleaseHeldFile();
  g_held_file = CreateFileA(HostPath(relative).c_str(), GENERIC_READ, 0 /* no sharing */, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return g_held_file != INVALID_HANDLE_VALUE;
}

void ReleaseHeldFile() {
  if (g_held_file != INVALID_HANDLE_VALUE) CloseHandle(g_held_file);
  g_held_file = INVALID_HANDLE_VALUE;
}

void HoldKeys(bool one, bool two) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys['1'] = one ? 0x80 : 0;
  keys['2'] = two ? 0x80 : 0;
  SetKeyboardState(keys);
}

std::vector<ShownMessage> TakeShownMessages() {
  std::vector<ShownMessage> shown;
  shown.swap(g_shown_messages);
  return shown;
}

int CallGetPluginInfo(int infono, char* buf, int buflen) {
  return g_plugin.GetPluginInfo(infono, buf, buflen);
}

int CallIsSupported(const char* filename, std::uint32_t dw) {
  return g_plugin.IsSupported(filename, dw);
}

int CallGetPictureInfo(const char* buf, std::int32_t len, std::uint32_t flag, InfoRecord& record) {
  return CallOnGuardedRecord<susie::PictureInfo>(
      [&](susie::PictureInfo* info) { return g_plugin.GetPictureInfo(buf, len, flag, info); },
      record);
}

PictureOutcome CallGetPicture(const PictureCall& call) {
  PictureOutcome outcome;
  g_progress = &outcome.progress;
  g_stop_at_call = call.stop_at_call;
  HLOCAL header = kUntouchedHandle;
  HLOCAL pixels = kUntouchedHandle;
  outcome.result = g_plugin.GetPicture(call.buf, call.len, call.flag, &header, &pixels,
                                       call.with_callback ? RecordProgress : nullptr, call.lData);
  g_progress = nullptr;
  outcome.header = TakeBlock(header);
  outcome.pixels = TakeBlock(pixels);
  return outcome;
}

int CallGetPreview() { return g_plugin.GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0); }

}  // namespace case_host

// Usage: cases-wine.exe [gtest flags] PATH-OF-korvaDSP.spi
// A Linux path /x/y is taken as Z:\x\y.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [gtest flags] korvaDSP.spi\n", argv[0]);
    return 2;
  }
  std::string path = argv[1];
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  if (!case_host::LoadPluginUnderTest(path.c_str())) {
    std::fprintf(stderr, "cannot load %s, its exports and its MessageBoxA import\n", path.c_str());
    return 2;
  }
  const int failed = RUN_ALL_TESTS();
  susie::UnloadPlugin(case_host::g_plugin);
  return failed;
}

// The cases' host on Windows (run under Wine): a Susie-style host that loads
// the real korvaDSP.spi, calls its exports through stdcall pointers, holds
// keys with SetKeyboardState and reads the blocks with LocalLock/LocalSize.
//
// The one message box is caught in the plug-in's import table, so that the
// cases run unattended, with or without a display, and see the bytes as the
// plug-in passed them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "tests/cases/case_host.h"
#include "tests/wine/support/wine_test.h"

namespace case_host {
namespace {

susie::Plugin g_plugin;
std::optional<wine_test::DataSet> g_data_set;  // the case's folder
std::optional<wine_test::HeldFile> g_held_file;
std::vector<ShownMessage> g_shown_messages;

const HLOCAL kUntouchedHandle = reinterpret_cast<HLOCAL>(0x0BADF00D);

int __stdcall RecordProgress(int nNum, int nDenom, LONG_PTR lData) {
  return RecordProgressCall(nNum, nDenom, static_cast<std::int32_t>(lData));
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

// The plug-in is loaded once for all cases, from the path the shared main
// was given, with its message box caught before the first case runs.
class PluginUnderTest : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string& path = wine_test::PluginPath();
    ASSERT_TRUE(susie::LoadPlugin(path.c_str(), g_plugin)) << "cannot load " << path;
    ASSERT_TRUE(RedirectImport(g_plugin.module, "user32.dll", "MessageBoxA",
                               reinterpret_cast<const void*>(&RecordMessageBox)))
        << "no MessageBoxA import in " << path;
  }
  void TearDown() override { susie::UnloadPlugin(g_plugin); }
};

::testing::Environment* const g_plugin_under_test =
    ::testing::AddGlobalTestEnvironment(new PluginUnderTest);

}  // namespace

void BeginDataSet() {
  g_data_set.emplace();
  g_shown_messages.clear();
  HoldKeys(false, false);
}

void EndDataSet() {
  ReleaseHeldFile();
  g_data_set.reset();
  HoldKeys(false, false);
}

void WriteDataFile(const std::string& relative, const std::string& bytes) {
  g_data_set->Write(WindowsForm(relative), bytes);
}

std::string HostPath(const std::string& relative) {
  return relative.empty() ? g_data_set->root() : g_data_set->PathOf(WindowsForm(relative));
}

bool HoldFileOpen(const std::string& relative) {
  ReleaseHeldFile();
  g_held_file.emplace(HostPath(relative), 0 /* no sharing */);
  return g_held_file->held();
}

void ReleaseHeldFile() { g_held_file.reset(); }

void HoldKeys(bool one, bool two) {
  std::vector<int> held;
  if (one) held.push_back(wine_test::kKeyOne);
  if (two) held.push_back(wine_test::kKeyTwo);
  wine_test::HoldKeys(held);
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
  g_progress_recording = {&outcome.progress, call.stop_at_call};
  HLOCAL header = kUntouchedHandle;
  HLOCAL pixels = kUntouchedHandle;
  outcome.result = g_plugin.GetPicture(call.buf, call.len, call.flag, &header, &pixels,
                                       call.with_callback ? RecordProgress : nullptr, call.lData);
  g_progress_recording = {};
  outcome.header = TakeBlock(header);
  outcome.pixels = TakeBlock(pixels);
  return outcome;
}

int CallGetPreview() { return g_plugin.GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0); }

}  // namespace case_host

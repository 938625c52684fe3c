// The Susie 32-bit import-filter interface as a host sees it: a plug-in DLL
// loaded by file name, its exports found by name and called through stdcall
// pointers. Windows hosts of this tree (the test host, korvadsp.exe, the Wine
// tests) share it; it deliberately declares the interface on its own rather
// than borrowing the plug-in's headers, as any third-party host would.
#pragma once

#include <windows.h>

#include <type_traits>
#include <vector>

namespace susie {

#pragma pack(push, 1)
struct PictureInfo {
  LONG left;
  LONG top;
  LONG width;
  LONG height;
  WORD x_density;
  WORD y_density;
  SHORT colorDepth;
  HLOCAL hInfo;
};
#pragma pack(pop)
static_assert(sizeof(PictureInfo) == 26, "the host's record is 26 packed bytes");

typedef int(__stdcall* ProgressCallback)(int nNum, int nDenom, LONG lData);

typedef int(__stdcall* GetPluginInfoProc)(int infono, LPSTR buf, int buflen);
typedef int(__stdcall* IsSupportedProc)(LPCSTR filename, DWORD dw);
typedef int(__stdcall* GetPictureInfoProc)(LPCSTR buf, LONG len, UINT flag, PictureInfo* lpInfo);
typedef int(__stdcall* GetPictureProc)(LPCSTR buf, LONG len, UINT flag, HLOCAL* pHBInfo,
                                       HLOCAL* pHBm, ProgressCallback progressCallback, LONG lData);

struct Plugin {
  HMODULE module = nullptr;
  GetPluginInfoProc GetPluginInfo = nullptr;
  IsSupportedProc IsSupported = nullptr;
  GetPictureInfoProc GetPictureInfo = nullptr;
  GetPictureProc GetPicture = nullptr;
  GetPictureProc GetPreview = nullptr;
};

// Loads the plug-in and finds its five exports. False, with nothing left
// loaded, when the library does not load or an export is missing.
inline bool LoadPlugin(const char* path, Plugin& plugin) {
  plugin = Plugin{};
  plugin.module = LoadLibraryA(path);
  if (plugin.module == nullptr) return false;
  auto find = [&](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
        reinterpret_cast<void*>(GetProcAddress(plugin.module, name)));
    return pointer != nullptr;
  };
  const bool complete =
      find(plugin.GetPluginInfo, "GetPluginInfo") && find(plugin.IsSupported, "IsSupported") &&
      find(plugin.GetPictureInfo, "GetPictureInfo") && find(plugin.GetPicture, "GetPicture") &&
      find(plugin.GetPreview, "GetPreview");
  if (!complete) {
    FreeLibrary(plugin.module);
    plugin = Plugin{};
  }
  return complete;
}

// Holds `keys` (virtual-key codes) with every other key up, as GetKeyState
// reports them on the calling thread: how a host stands in for a user holding
// "1" or "2" while a picture opens.
inline bool HoldKeys(const std::vector<int>& keys) {
  BYTE state[256] = {};
  for (const int key : keys) state[key & 0xFF] = 0x80;
  return SetKeyboardState(state) != FALSE;
}

inline void UnloadPlugin(Plugin& plugin) {
  if (plugin.module != nullptr) FreeLibrary(plugin.module);
  plugin = Plugin{};
}

}  // namespace susie

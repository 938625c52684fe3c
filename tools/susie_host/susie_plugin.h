// The Susie import-filter interface as a host sees it: a plug-in DLL loaded
// by file name, its exports found by name and called through stdcall
// pointers. A 64-bit host (loading a .sph) passes `len`, `dw` and `lData`
// pointer-wide, pads the record before hInfo, and may call the UTF-16 twins.
// Windows hosts of this tree (the test host, korvadsp.exe, the Wine tests)
// share it; it deliberately declares the interface on its own rather than
// borrowing the plug-in's headers, as any third-party host would.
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
#if defined(_WIN64)
  BYTE padding[2];
#endif
  HLOCAL hInfo;
};
#pragma pack(pop)
#if defined(_WIN64)
static_assert(sizeof(PictureInfo) == 32, "the 64-bit host's record: hInfo at 24, 32 bytes");
#else
static_assert(sizeof(PictureInfo) == 26, "the host's record is 26 packed bytes");
#endif

// LONG_PTR and ULONG_PTR are LONG and DWORD on 32-bit Windows.
typedef int(__stdcall* ProgressCallback)(int nNum, int nDenom, LONG_PTR lData);

typedef int(__stdcall* GetPluginInfoProc)(int infono, LPSTR buf, int buflen);
typedef int(__stdcall* IsSupportedProc)(LPCSTR filename, ULONG_PTR dw);
typedef int(__stdcall* GetPictureInfoProc)(LPCSTR buf, LONG_PTR len, UINT flag,
                                           PictureInfo* lpInfo);
typedef int(__stdcall* GetPictureProc)(LPCSTR buf, LONG_PTR len, UINT flag, HLOCAL* pHBInfo,
                                       HLOCAL* pHBm, ProgressCallback progressCallback,
                                       LONG_PTR lData);

typedef int(__stdcall* GetPluginInfoWProc)(int infono, LPWSTR buf, int buflen);
typedef int(__stdcall* IsSupportedWProc)(LPCWSTR filename, ULONG_PTR dw);
typedef int(__stdcall* GetPictureInfoWProc)(LPCWSTR buf, LONG_PTR len, UINT flag,
                                            PictureInfo* lpInfo);
typedef int(__stdcall* GetPictureWProc)(LPCWSTR buf, LONG_PTR len, UINT flag, HLOCAL* pHBInfo,
                                        HLOCAL* pHBm, ProgressCallback progressCallback,
                                        LONG_PTR lData);

struct Plugin {
  HMODULE module = nullptr;
  GetPluginInfoProc GetPluginInfo = nullptr;
  IsSupportedProc IsSupported = nullptr;
  GetPictureInfoProc GetPictureInfo = nullptr;
  GetPictureProc GetPicture = nullptr;
  GetPictureProc GetPreview = nullptr;
  // The UTF-16 twins, null where the plug-in has none (a .spi).
  GetPluginInfoWProc GetPluginInfoW = nullptr;
  IsSupportedWProc IsSupportedW = nullptr;
  GetPictureInfoWProc GetPictureInfoW = nullptr;
  GetPictureWProc GetPictureW = nullptr;
  GetPictureWProc GetPreviewW = nullptr;
};

// Loads the plug-in and finds its five exports, and the UTF-16 twins it has.
// False, with nothing left loaded, when the library does not load or one of
// the five is missing.
inline bool FindExports(HMODULE module, Plugin& plugin) {
  plugin = Plugin{};
  plugin.module = module;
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
    return false;
  }
  find(plugin.GetPluginInfoW, "GetPluginInfoW");
  find(plugin.IsSupportedW, "IsSupportedW");
  find(plugin.GetPictureInfoW, "GetPictureInfoW");
  find(plugin.GetPictureW, "GetPictureW");
  find(plugin.GetPreviewW, "GetPreviewW");
  return true;
}

inline bool LoadPlugin(const char* path, Plugin& plugin) {
  return FindExports(LoadLibraryA(path), plugin);
}

// For a plug-in below a folder whose name lies outside the ANSI code page.
inline bool LoadPlugin(const wchar_t* path, Plugin& plugin) {
  return FindExports(LoadLibraryW(path), plugin);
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

// korvaDSPThumb.dll: Explorer's thumbnails of DSP files, an in-process COM
// server. Explorer hands the handler the file's path (IInitializeWithFile),
// so the core finds DSP.LST and CHAR.PAL beside it exactly as the plug-in
// does: GetThumbnail calls the plug-in's own GetPicture body, linked in
// (core_picture.h), and scales its picture (thumbnail_picture.h). Registration (registration.cpp)
// names the class for ".DSP".
//
// Nothing is kept between calls: Initialize keeps the path alone and opens
// nothing; GetThumbnail closes every file and frees the picture before it
// returns, and no C++ exception leaves the DLL.
#include <windows.h>
// After windows.h, which they need.
#include <propsys.h>
#include <thumbcache.h>

#include <cstring>
#include <new>
#include <string>

#include "thumbnail/core_picture.h"
#include "thumbnail/registration.h"
#include "thumbnail/thumbnail_picture.h"
#include "tools/korvadsp/hosts/plugin.h"

namespace {

HMODULE g_module = nullptr;
// Live handler objects and server locks: the DLL may go while this is 0.
LONG g_users = 0;

// The plug-in's bank rule switches to 2P while "2" is held; Explorer may ask
// for thumbnails while the user types. This thread's key state, as the
// core's GetKeyState sees it, holds "1" and not "2" for the call, and is
// given back afterwards: the library's bank stays 1P for good.
class FirstBankKeys {
 public:
  FirstBankKeys() {
    if (GetKeyboardState(saved_) == FALSE) return;
    BYTE state[256];
    std::memcpy(state, saved_, sizeof state);
    state['1'] |= 0x80;
    state['2'] &= 0x7F;
    set_ = SetKeyboardState(state) != FALSE;
  }
  FirstBankKeys(const FirstBankKeys&) = delete;
  FirstBankKeys& operator=(const FirstBankKeys&) = delete;
  ~FirstBankKeys() {
    if (set_) SetKeyboardState(saved_);
  }
  // Whether the core will read the 1P bank.
  bool ready() const { return (GetKeyState('2') & 0x80) == 0; }

 private:
  BYTE saved_[256] = {};
  bool set_ = false;
};

HRESULT HResultOf(int picture_result) {
  switch (picture_result) {
    case kBrokenData:  // not listed, or an entry that is not usable
      return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    case kMemoryError:
      return E_OUTOFMEMORY;
    case kFileReadError:  // a companion or the DSP file does not open, or fails
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    default:
      return E_FAIL;
  }
}

// A top-down 32-bit DIB section of the scale's size, its words at `words`.
HBITMAP MakeBitmap(const thumbnail::Scale& scale, std::uint32_t*& words) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = scale.width;
  info.bmiHeader.biHeight = -scale.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  words = static_cast<std::uint32_t*>(bits);
  return bitmap;
}

class ThumbnailProvider final : public IInitializeWithFile, public IThumbnailProvider {
 public:
  ThumbnailProvider() { InterlockedIncrement(&g_users); }
  ThumbnailProvider(const ThumbnailProvider&) = delete;
  ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IInitializeWithFile))) {
      *object = static_cast<IInitializeWithFile*>(this);
    } else if (IsEqualIID(iid, __uuidof(IThumbnailProvider))) {
      *object = static_cast<IThumbnailProvider*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  // IInitializeWithFile: the path alone is kept; nothing is opened yet.
  STDMETHODIMP Initialize(LPCWSTR path, DWORD /*mode: only read*/) override {
    if (path == nullptr) return E_INVALIDARG;
    if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    try {
      path_.assign(reinterpret_cast<const char16_t*>(path));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    initialized_ = true;
    return S_OK;
  }

  // IThumbnailProvider
  STDMETHODIMP GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
    if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_UNKNOWN;
    if (!initialized_) return E_UNEXPECTED;
    if (cx == 0 || cx > INT_MAX) return E_INVALIDARG;
    try {
      korvadsp::Dib dib;
      int result = kFileReadError;
      void* header = nullptr;
      void* cells = nullptr;
      {
        const FirstBankKeys keys;
        if (!keys.ready()) return E_FAIL;
        result = thumbnail::CallGetPicture(path_, header, cells);
      }
      dib.TakeOver(result, header, cells);  // from here the blocks are the Dib's to free
      if (result != kSuccess) return HResultOf(result);
      thumbnail::Scale scale;
      if (!thumbnail::ChooseScaleOf(dib, static_cast<int>(cx), scale)) return E_FAIL;
      std::uint32_t* words = nullptr;
      *bitmap = MakeBitmap(scale, words);
      if (*bitmap == nullptr) return E_OUTOFMEMORY;
      thumbnail::DrawThumbnail(dib, scale, words);
      *alpha = WTSAT_RGB;  // every pixel opaque, colour index 0 too
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~ThumbnailProvider() { InterlockedDecrement(&g_users); }

  LONG references_ = 1;
  bool initialized_ = false;
  std::u16string path_;
};

// One factory for the DLL's one class, never freed.
class ClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, __uuidof(IUnknown)) && !IsEqualIID(iid, __uuidof(IClassFactory))) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&g_users); }
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&g_users); }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ThumbnailProvider* provider = new (std::nothrow) ThumbnailProvider();
    if (provider == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = provider->QueryInterface(iid, object);
    provider->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&g_users);
    } else {
      InterlockedDecrement(&g_users);
    }
    return S_OK;
  }
};

ClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, thumbnail::kHandlerClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() { return g_users == 0 ? S_OK : S_FALSE; }

// regsvr32 DLL: for every user, under HKEY_CLASSES_ROOT (administrators only).
STDAPI DllRegisterServer() {
  return thumbnail::RegisterHandler(g_module, thumbnail::Classes::kMachine);
}

STDAPI DllUnregisterServer() { return thumbnail::UnregisterHandler(thumbnail::Classes::kMachine); }

// regsvr32 /n /i:user DLL (and /u /n /i:user): for the user alone, under
// HKEY_CURRENT_USER\Software\Classes, no administrator needed. No text, or
// an empty one, means every user, as DllRegisterServer.
STDAPI DllInstall(BOOL install, LPCWSTR command_line) {
  thumbnail::Classes classes = thumbnail::Classes::kMachine;
  if (command_line != nullptr && command_line[0] != L'\0') {
    if (lstrcmpiW(command_line, L"user") != 0) return E_INVALIDARG;
    classes = thumbnail::Classes::kUser;
  }
  return install ? thumbnail::RegisterHandler(g_module, classes)
                 : thumbnail::UnregisterHandler(classes);
}

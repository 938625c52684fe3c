/*
 * Writes or deletes the registry entries that tie ".DSP" to this DLL's COM class. Both entry
 * points open a ClassesRoot first, then work on relative key paths below it, so the same code
 * serves the machine and the single user. Each step hands on a Win32 status, and the first failure
 * ends the sequence and becomes the HRESULT. A registration that fails midway runs the removal
 * path, and Explorer is notified only after success.
 */
#include "thumbnail/registration.h"

#include <shlobj.h>

#include <string>

namespace thumbnail {
namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{9FF3131E-D886-45CB-B4D6-22513E2E79F1}";
constexpr wchar_t kClassText[] = L"{9FF3131E-D886-45CB-B4D6-22513E2E79F1}";
constexpr wchar_t kClassName[] = L"korvaDSP thumbnail handler";
constexpr wchar_t kExtensionKey[] = L".DSP";
constexpr wchar_t kShellExKey[] = L".DSP\\ShellEx";
// IThumbnailProvider's interface id names the slot of a thumbnail handler.
constexpr wchar_t kThumbnailSlotKey[] = L".DSP\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

// The root both operations work below; closed with the object.
class ClassesRoot {
 public:
  explicit ClassesRoot(Classes classes) {
    if (classes == Classes::kMachine) {
      key_ = HKEY_CLASSES_ROOT;
      status_ = ERROR_SUCCESS;
      return;
    }
    status_ = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    // HKEY_CLASSES_ROOT is a predefined handle that was not opened here, so only a key from
    // RegCreateKeyExW is marked for closing.
    owned_ = status_ == ERROR_SUCCESS;
  }
  ClassesRoot(const ClassesRoot&) = delete;
  ClassesRoot& operator=(const ClassesRoot&) = delete;
  ~ClassesRoot() {
    if (owned_) RegCloseKey(key_);
  }
  HKEY key() const { return key_; }
  LSTATUS status() const { return status_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_INVALID_HANDLE;
  bool owned_ = false;
};

LSTATUS SetText(HKEY root, const wchar_t* subkey, const wchar_t* name, const std::wstring& text) {
  // The size counts bytes and includes the terminator: "Apartment" has 9 characters, so (9 + 1) *
  // 2 = 20.
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetKeyValueW(root, subkey, name, REG_SZ, text.c_str(), bytes);
}

LSTATUS SetNumber(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number) {
  return RegSetKeyValueW(root, subkey, name, REG_DWORD, &number, sizeof number);
}

// The DLL's own path, however long.
bool ModulePath(HMODULE module, std::wstring& path) {
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    path.assign(size, L'\0');
    const DWORD length = GetModuleFileNameW(module, &path[0], size);
    if (length == 0) return false;
    // A length equal to the buffer size means the path was cut off, so the loop retries with
    // double the room: 260, 520, 1040 and so on.
    if (length < size) {
      path.resize(length);
      return true;
    }
  }
  return false;
}

LSTATUS WriteKeys(HKEY root, const std::wstring& module_path) {
  const std::wstring server_key = std::wstring(kClassKey) + L"\\InprocServer32";
  LSTATUS status = SetText(root, kClassKey, nullptr, kClassName);
  if (status == ERROR_SUCCESS) status = SetNumber(root, kClassKey, L"DisableProcessIsolation", 1);
  if (status == ERROR_SUCCESS) status = SetText(root, server_key.c_str(), nullptr, module_path);
  if (status == ERROR_SUCCESS) {
    status = SetText(root, server_key.c_str(), L"ThreadingModel", L"Apartment");
  }
  // The slot comes last, so ".DSP" names the class only once its server entries are in place.
  if (status == ERROR_SUCCESS) status = SetText(root, kThumbnailSlotKey, nullptr, kClassText);
  return status;
}

// Whether the thumbnail slot of ".DSP" names this class.
bool SlotNamesThisClass(HKEY root) {
  wchar_t named[64] = {};
  // One element is held back, so the zeroed array stays terminated. The class text needs 39
  // characters, 78 of the 126 bytes offered; a longer value fails the read and counts as another
  // handler's.
  DWORD bytes = sizeof named - sizeof named[0];
  if (RegGetValueW(root, kThumbnailSlotKey, nullptr, RRF_RT_REG_SZ, nullptr, named, &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  return lstrcmpiW(named, kClassText) == 0;
}

// Deletes `subkey` only while it holds no value and no key.
LSTATUS DeleteKeyIfEmpty(HKEY root, const wchar_t* subkey) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(root, subkey, 0, KEY_READ, &key);
  // A key that is already gone counts as removed, so removal can be repeated.
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  DWORD subkeys = 0;
  DWORD values = 0;
  status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  if (subkeys != 0 || values != 0) return ERROR_SUCCESS;
  return RegDeleteKeyW(root, subkey);
}

LSTATUS RemoveKeys(HKEY root) {
  LSTATUS status = RegDeleteTreeW(root, kClassKey);
  if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  if (SlotNamesThisClass(root)) {
    status = RegDeleteKeyW(root, kThumbnailSlotKey);
    if (status != ERROR_SUCCESS) return status;
  }
  // Innermost first: ".DSP" can only become empty after ShellEx has gone. Another handler's slot
  // keeps ShellEx, and thereby ".DSP", in place.
  status = DeleteKeyIfEmpty(root, kShellExKey);
  if (status != ERROR_SUCCESS) return status;
  return DeleteKeyIfEmpty(root, kExtensionKey);
}

// Explorer drops the thumbnails it cached by the old association.
void TellExplorer() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

HRESULT RegisterHandler(HMODULE module, Classes classes) {
  std::wstring module_path;
  if (!ModulePath(module, module_path)) return HRESULT_FROM_WIN32(GetLastError());
  const ClassesRoot root(classes);
  if (root.status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(root.status());
  const LSTATUS status = WriteKeys(root.key(), module_path);
  if (status != ERROR_SUCCESS) {
    // The result of the clean-up is dropped so that the caller sees the write error that caused
    // it.
    RemoveKeys(root.key());
    return HRESULT_FROM_WIN32(status);
  }
  TellExplorer();
  return S_OK;
}

HRESULT UnregisterHandler(Classes classes) {
  const ClassesRoot root(classes);
  if (root.status() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(root.status());
  const LSTATUS status = RemoveKeys(root.key());
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  TellExplorer();
  return S_OK;
}

}  // namespace thumbnail

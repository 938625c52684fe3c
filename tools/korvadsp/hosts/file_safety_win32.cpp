#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/system.h"
#include "tools/korvadsp/hosts/wide_names_win32.h"

namespace korvadsp {

std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot be read";
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information;
  // A pipe or a device is not a disk file; a folder opens only with backup
  // semantics, and is told apart by its attributes.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    CloseHandle(handle);
    error = "not a regular file";
    return nullptr;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    error = "a folder, not a file";
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "rb") : nullptr;
  if (file == nullptr) {
    if (descriptor >= 0) {
      _close(descriptor);
    } else {
      CloseHandle(handle);
    }
    error = "cannot be read";
    return nullptr;
  }
  bytes = static_cast<std::int64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  return file;
}

DataSetLock::Outcome DataSetLock::Take(const std::string& data_root, bool wait,
                                       void (*on_wait)(void*), void* context, std::string& error) {
  Release();
  const std::string path = data_root + "\\" + kLockFileName;
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = path + ": cannot open the data set's lock file";
    return Outcome::kFailed;
  }
  OVERLAPPED whole = {};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &whole)) {
    if (GetLastError() != ERROR_LOCK_VIOLATION || !wait) {
      const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
      CloseHandle(handle);
      error = busy ? "" : path + ": cannot lock the data set";
      return busy ? Outcome::kBusy : Outcome::kFailed;
    }
    if (on_wait != nullptr) on_wait(context);
    OVERLAPPED again = {};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &again)) {
      CloseHandle(handle);
      error = path + ": cannot lock the data set";
      return Outcome::kFailed;
    }
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return Outcome::kHeld;
}

void DataSetLock::Release() {
  // Closing the handle releases the lock.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp.exists = true;
  stamp.bytes = static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  const std::int64_t ticks = static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                             data.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts 100 ns from 1601; the stamp counts from 1970.
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  stamp.changed_ns = (ticks - kTicksFrom1601To1970) * 100;
  return stamp;
}

std::string ResolvedPath(const std::string& path) {
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[32768];  // the longest path the wide API has
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, sizeof buffer / sizeof buffer[0],
                                                 FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return "";
  std::string resolved = Utf8(std::wstring(buffer, length));
  // "\\?\C:\..." as the system gives it; the comparisons want "C:\...".
  if (resolved.compare(0, 4, "\\\\?\\") == 0) resolved.erase(0, 4);
  return resolved;
}

bool CopyModeAndOwner(const std::string& from, const std::string& to) {
  // Windows has no mode bits: the read-only attribute is the one that counts,
  // and MoveFileEx refuses to replace a read-only file, so it is not copied.
  const DWORD attributes = GetFileAttributesW(Wide(from).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  return kept == 0 || SetFileAttributesW(Wide(to).c_str(), kept) != 0;
}

bool MoveOverKeepingReadOnly(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesW(Wide(to).c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (read_only && !SetFileAttributesW(Wide(to).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (!MoveFileOver(from, to)) {
    if (read_only) SetFileAttributesW(Wide(to).c_str(), attributes);
    return false;
  }
  if (read_only)
    SetFileAttributesW(Wide(to).c_str(),
                       GetFileAttributesW(Wide(to).c_str()) | FILE_ATTRIBUTE_READONLY);
  return true;
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
             FILE_ATTRIBUTE_READONLY;
}

}  // namespace korvadsp

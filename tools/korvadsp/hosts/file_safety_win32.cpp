/*
 * Opens, resolves and replaces files through the wide Win32 calls, with each name passed through
 * Wide on its way in. Replacing a file takes two calls in a fixed order: CopyModeAndOwner prepares
 * the new file and leaves the read-only attribute out, then MoveOverKeepingReadOnly renames it
 * over the old one and sets that attribute again.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/system.h"
#include "tools/korvadsp/hosts/wide_names_win32.h"

namespace korvadsp {

std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error) {
  // Others may read the file meanwhile but not write it, and the open fails while someone holds it
  // for writing.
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
  // Once this succeeds, closing the descriptor closes the handle too; only when it fails is the
  // handle still to be closed by itself.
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

std::string ResolvedPath(const std::string& path) {
  // Asks for no access to the contents, only for a handle to query; backup semantics let it open
  // folders as well.
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[32768];  // the longest path the wide API has
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, sizeof buffer / sizeof buffer[0],
                                                 FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  // A length of the buffer's size or more means the path did not fit.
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
  // Setting attributes replaces the whole set, so just these two are picked: a hidden, read-only
  // file hands on only "hidden". With neither there is nothing to set, and that counts as success.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  return kept == 0 || SetFileAttributesW(Wide(to).c_str(), kept) != 0;
}

bool MoveOverKeepingReadOnly(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesW(Wide(to).c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // Only the read-only bit is taken off; if that is refused, nothing has been moved yet.
  if (read_only && !SetFileAttributesW(Wide(to).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (!MoveFileOver(from, to)) {
    // The old file is still in place and gets its attributes back.
    if (read_only) SetFileAttributesW(Wide(to).c_str(), attributes);
    return false;
  }
  // `to` now names the new file, so its own attributes are read and the bit is added to them.
  if (read_only)
    SetFileAttributesW(Wide(to).c_str(),
                       GetFileAttributesW(Wide(to).c_str()) | FILE_ATTRIBUTE_READONLY);
  return true;
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // Both bits are tested at once: a read-only folder has both set and so does not match.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
             FILE_ATTRIBUTE_READONLY;
}

}  // namespace korvadsp

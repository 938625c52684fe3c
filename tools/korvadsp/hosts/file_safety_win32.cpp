#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/korvadsp/hosts/file_safety.h"

namespace korvadsp {

std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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

}  // namespace korvadsp

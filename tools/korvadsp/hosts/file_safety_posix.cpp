#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/system.h"

namespace korvadsp {

std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    if (descriptor >= 0) close(descriptor);
    error = "cannot be read";
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    error = S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file";
    return nullptr;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    close(descriptor);
    error = "cannot be read";
    return nullptr;
  }
  bytes = status.st_size;
  return file;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string text = resolved;
  std::free(resolved);
  return text;
}

bool CopyModeAndOwner(const std::string& from, const std::string& to) {
  struct stat status;
  if (stat(from.c_str(), &status) != 0) return true;  // a new file: the default mode
  // The owner only where the process may give it; else the group, if it may.
  if (chown(to.c_str(), status.st_uid, status.st_gid) != 0) {
    const int group_only = chown(to.c_str(), static_cast<uid_t>(-1), status.st_gid);
    static_cast<void>(group_only);
  }
  return chmod(to.c_str(), status.st_mode & 07777) == 0;
}

bool MoveOverKeepingReadOnly(const std::string& from, const std::string& to) {
  // A rename replaces a read-only file; the new file has the mode given it.
  return MoveFileOver(from, to);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace korvadsp

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/korvadsp/hosts/file_safety.h"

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

}  // namespace korvadsp

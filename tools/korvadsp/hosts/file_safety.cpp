/*
 * Reads whole files into strings: a path is first opened as a regular file, then read in chunks to
 * its end and closed.
 */
#include "tools/korvadsp/hosts/file_safety.h"

#include "tools/korvadsp/hosts/system.h"

namespace korvadsp {

bool ReadToEndAndClose(std::FILE* file, std::string& bytes) {
  bytes.clear();
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error) {
  std::int64_t file_bytes = 0;
  std::FILE* file = OpenRegularFile(path, file_bytes, error);
  if (file == nullptr) return false;
  if (!ReadToEndAndClose(file, bytes)) {
    error = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace korvadsp

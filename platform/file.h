// A buffered, read-only file over the platform's raw files, every byte passed
// as it stands. One `File` on the stack of an export serves in turn for
// every file that the export opens. The pattern list's text rules lie above
// it (plugin/line_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/platform.h"

namespace platform {

// A read that failed for a reason other than the end of the file. The
// exports catch it at their boundary; nothing inside expects it.
class ReadError : public std::runtime_error {
 public:
  ReadError() : std::runtime_error("read error") {}
};

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Closes whatever was open first. False when the file does not open.
  bool Open(const FilePath& path);
  bool IsOpen() const { return raw_ != kNoRawFile; }

  // Up to `count` bytes; fewer, or none, at the end of the file.
  std::size_t Read(void* destination, std::size_t count);
  // Up to `most` of the next bytes where they lie in the file's
  // buffer, valid until the next read; fewer when the buffer holds fewer, 0
  // at the end of the file.
  std::size_t ReadInPlace(const unsigned char*& bytes, std::size_t most);

  // From the start of the file; a position beyond its end is accepted.
  bool Seek(std::uint64_t offset);

  void Close();

 private:
  bool FillBuffer();

  // Large reads: a long list costs few calls into the platform, and a
  // picture's cells are scattered straight from here.
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  RawFile raw_ = kNoRawFile;
  bool ended_ = false;  // the end of the file was read
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;  // made on the first read, kept for every file
};

}  // namespace platform

// A buffered, read-only file over the platform's raw files. One `File` on the
// stack of an export serves in turn for every file that the export opens.
//
// Text mode reads lines: CR LF reads as LF, a CR alone is an ordinary byte,
// and a byte 0x1A ends the content. Binary mode passes every byte unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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
  enum class Mode { kText, kBinary };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Closes whatever was open first. False when the file does not open.
  bool Open(const FilePath& path, Mode mode);
  bool IsOpen() const { return raw_ != kNoRawFile; }

  // Text mode: the next line without its line feed; false at the end of the
  // content. A line feed at the very end starts no further line.
  bool ReadLine(std::string& line);

  // Binary mode: up to `count` bytes; fewer, or none, at the end of the file.
  std::size_t Read(void* destination, std::size_t count);

  // From the start of the file; a position beyond its end is accepted.
  bool Seek(std::uint64_t offset);

  void Close();

 private:
  // -1 at the end of the content.
  int NextByte();
  int PeekByte();
  bool FillBuffer();

  static constexpr std::size_t kBufferBytes = 4096;

  RawFile raw_ = kNoRawFile;
  Mode mode_ = Mode::kBinary;
  bool content_ended_ = false;  // end of the file, or the 0x1A mark in text mode
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  unsigned char buffer_[kBufferBytes];
};

}  // namespace platform

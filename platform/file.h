// A buffered, read-only file over the platform's raw files. One `File` on the
// stack of an export serves in turn for every file that the export opens.
//
// Text mode reads lines: CR LF reads as LF, a CR alone is an ordinary byte,
// and a byte 0x1A ends the content. Binary mode passes every byte unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// A read that failed for a reason other than the end of the file. The
// exports catch it at their boundary; nothing inside expects it.
class ReadError : public std::runtime_error {
 public:
  ReadError() : std::runtime_error("read error") {}
};

// What a search can tell of a line from its first bytes: byte i of a line
// (i < length), looked up in verdict[i], goes on to the next byte, rules the
// line out, or hands the line to the search as it is.
struct LineStartFilter {
  enum Verdict : unsigned char { kGoOn, kRuleOut, kHandOver };
  static constexpr std::size_t kMostBytes = 8;
  std::size_t length = 0;
  unsigned char verdict[kMostBytes][256];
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
  // content. A line feed at the very end starts no further line. The view
  // lies in the file's own buffer (or, for a line that spans two reads, in
  // one string kept for it) and holds until the next read: only the current
  // line is ever held.
  bool ReadLine(std::string_view& line);
  bool ReadLine(std::string& line);
  // The same, passing over lines that `filter` rules out by their first
  // bytes: such a line costs no more than finding its end. Every line it
  // does not rule out is given, and perhaps some that it does.
  bool ReadLine(std::string_view& line, const LineStartFilter& filter);

  // Text mode: as many whole lines as the buffer holds, each with its line
  // feed (a CR before it left in place), the content's last line perhaps
  // without one; a line that runs across reads comes alone. Valid until the
  // next read; false at the end of the content.
  bool ReadLines(std::string_view& lines);

  // Binary mode: up to `count` bytes; fewer, or none, at the end of the file.
  std::size_t Read(void* destination, std::size_t count);
  // Binary mode: up to `most` of the next bytes where they lie in the file's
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
  Mode mode_ = Mode::kBinary;
  bool content_ended_ = false;  // end of the file, or the 0x1A mark in text mode
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;  // made on the first read, kept for every file
  std::string spanning_line_;                // a line that runs across two reads
};

}  // namespace platform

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

  // Text mode: the current line a piece at a time, where it lies in the
  // buffer: a piece holds as much of the line as the buffer does, and `ends`
  // tells whether the line ends with it (its line feed, and a CR right
  // before that, left out). A line within one read comes in one piece; a
  // longer one in several, the last perhaps empty. False at the end of the
  // content. However long a line, only the buffer holds any of it.
  bool ReadLinePiece(std::string_view& piece, bool& ends);
  // The same at the start of a line, passing over the lines that `filter`
  // rules out by their first bytes: such a line costs no more than finding
  // its end. Every line it does not rule out comes, and perhaps some that
  // it does.
  bool ReadLinePiece(std::string_view& piece, bool& ends, const LineStartFilter& filter);
  // Passes over the rest of the current line, keeping none of it.
  void SkipRestOfLine();

  // Text mode, at the start of a line: as many whole lines as the buffer
  // holds, each with its line feed (a CR before it left in place). Valid
  // until the next read. False when the next line does not end within the
  // buffer (ReadLinePiece gives it) or the content has ended.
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
  bool inside_line_ = false;  // a piece of the current line was given, not its end
  bool carriage_return_waiting_ = false;  // a CR ended the buffer: a line end if a LF follows
  std::unique_ptr<unsigned char[]> buffer_;  // made on the first read, kept for every file
};

}  // namespace platform

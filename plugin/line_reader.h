// The pattern list's lines, read from an open file through its buffer.
//
// The list is text: CR LF reads as LF, a CR alone is an ordinary byte, and a
// byte 0x1A ends the content. A line is given in pieces where it lies in the
// file's buffer, so that a line of any length costs no more memory than one
// read; a search that can rule a line out by its first bytes passes over it.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/file.h"

// What a search can tell of a line from its first bytes: byte i of a line
// (i < length), looked up in verdict[i], goes on to the next byte, rules the
// line out, or hands the line to the search as it is.
struct LineStartFilter {
  enum Verdict : unsigned char { kGoOn, kRuleOut, kHandOver };
  static constexpr std::size_t kMostBytes = 8;
  std::size_t length = 0;
  unsigned char verdict[kMostBytes][256];
};

class LineReader {
 public:
  // Reads the open `file` from where it stands; one reader per list.
  explicit LineReader(platform::File& file) : file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The current line a piece at a time, where it lies in the buffer: a
  // piece holds as much of the line as the buffer does, and `ends` tells
  // whether the line ends with it (its line feed, and a CR right before
  // that, left out). A line within one read comes in one piece; a longer one
  // in several, the last perhaps empty. False at the end of the content.
  // However long a line, only the buffer holds any of it.
  bool ReadLinePiece(std::string_view& piece, bool& ends);
  // The same at the start of a line, passing over the lines that `filter`
  // rules out by their first bytes: such a line costs no more than finding
  // its end. Every line it does not rule out comes, and perhaps some that
  // it does.
  bool ReadLinePiece(std::string_view& piece, bool& ends, const LineStartFilter& filter);
  // Passes over the rest of the current line, keeping none of it.
  void SkipRestOfLine();

  // At the start of a line: as many whole lines as the buffer holds, each
  // with its line feed (a CR before it left in place). Valid until the next
  // read. False when the next line does not end within the buffer
  // (ReadLinePiece gives it) or the content has ended.
  bool ReadLines(std::string_view& lines);

 private:
  bool FillChunk();

  platform::File& file_;
  const unsigned char* chunk_ = nullptr;  // the file's buffer, cut at the end mark
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool content_ended_ = false;            // end of the file, or the 0x1A mark
  bool inside_line_ = false;              // a piece of the current line was given, not its end
  bool carriage_return_waiting_ = false;  // a CR ended the chunk: a line end if a LF follows
};

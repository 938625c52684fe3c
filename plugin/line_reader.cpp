/*
 * Hands out a text file's lines as views into the file's own buffer. All reading goes through
 * FillChunk, called only once next_ has reached filled_, so a refill never drops unread bytes.
 * When a line or its CR LF pair straddles two chunks, inside_line_ and carriage_return_waiting_
 * carry that state into the next call. Whole-line and filtered reads start at a line's beginning;
 * whatever they cannot settle is left at next_ for the plain ReadLinePiece.
 */
#include "plugin/line_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfFileMark = 0x1A;

}  // namespace

// The content ends at the first 0x1A: the chunk is cut there and nothing
// more is read.
bool LineReader::FillChunk() {
  // next_ and filled_ stay equal from here on, so every later call ends up here again and gets
  // false.
  if (content_ended_) return false;
  next_ = 0;
  filled_ = file_.ReadInPlace(chunk_, std::numeric_limits<std::size_t>::max());
  if (filled_ == 0) {
    content_ended_ = true;
    return false;
  }
  const void* mark = std::memchr(chunk_, kEndOfFileMark, filled_);
  if (mark != nullptr) {
    filled_ = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - chunk_);
    content_ended_ = true;
  }
  // A mark in the chunk's first byte leaves nothing to give, which counts as the end.
  return filled_ > 0;
}

bool LineReader::ReadLinePiece(std::string_view& piece, bool& ends) {
  // Static, because the caller's view outlives this call.
  static constexpr char kLoneCarriageReturn[] = {kCarriageReturn};
  if (next_ == filled_ && !FillChunk()) {
    ends = true;
    if (carriage_return_waiting_) {  // the content's last byte: an ordinary one
      carriage_return_waiting_ = false;
      inside_line_ = false;
      piece = std::string_view(kLoneCarriageReturn, 1);
      return true;
    }
    if (!inside_line_) return false;
    inside_line_ = false;  // the last line, without a line feed
    piece = {};
    return true;
  }
  const char* start = reinterpret_cast<const char*>(chunk_ + next_);
  // The CR held back from the last chunk is settled by this chunk's first byte. With chunks "AB\r"
  // and "C\n" the pieces are "AB", "\r" and "C"; next_ stays put for the second, so "C" is still
  // to come.
  if (carriage_return_waiting_) {
    carriage_return_waiting_ = false;
    if (*start == kLineFeed) {
      ++next_;
      ends = true;
      inside_line_ = false;
      piece = {};
    } else {
      ends = false;
      inside_line_ = true;
      piece = std::string_view(kLoneCarriageReturn, 1);
    }
    return true;
  }
  const std::size_t available = filled_ - next_;
  const void* line_feed = std::memchr(start, kLineFeed, available);
  std::size_t length = available;
  if (line_feed != nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - start);
    // Counted before the CR is trimmed: for "AB\r\n" next_ moves by 4 while the piece keeps 2
    // bytes.
    next_ += length + 1;
    // A CR right before the line feed belongs to the line end; a CR
    // anywhere else, the last byte of the content included, is a byte.
    if (length > 0 && static_cast<unsigned char>(start[length - 1]) == kCarriageReturn) --length;
  } else {
    next_ = filled_;
    if (static_cast<unsigned char>(start[length - 1]) == kCarriageReturn) {
      carriage_return_waiting_ = true;
      --length;
    }
  }
  ends = line_feed != nullptr;
  inside_line_ = !ends;
  piece = std::string_view(start, length);
  return true;
}

void LineReader::SkipRestOfLine() {
  carriage_return_waiting_ = false;
  while (inside_line_) {
    if (next_ == filled_ && !FillChunk()) {
      inside_line_ = false;
      return;
    }
    const unsigned char* start = chunk_ + next_;
    const void* line_feed = std::memchr(start, kLineFeed, filled_ - next_);
    if (line_feed == nullptr) {
      next_ = filled_;
    } else {
      next_ = static_cast<std::size_t>(static_cast<const unsigned char*>(line_feed) - chunk_) + 1;
      inside_line_ = false;
    }
  }
}

bool LineReader::ReadLinePiece(std::string_view& piece, bool& ends, const LineStartFilter& filter) {
  for (;;) {
    if (next_ == filled_ && !FillChunk()) return false;
    const unsigned char* at = chunk_ + next_;
    const unsigned char* const end = chunk_ + filled_;
    bool ruled_out_runs_on = false;
    while (at < end) {
      // A verdict only from bytes in this read; a line that runs on is handed over.
      LineStartFilter::Verdict verdict = LineStartFilter::kHandOver;
      const std::size_t looked_at = std::min(filter.length, static_cast<std::size_t>(end - at));
      std::size_t i = 0;
      for (; i < looked_at; ++i) {
        verdict = static_cast<LineStartFilter::Verdict>(filter.verdict[i][at[i]]);
        if (verdict != LineStartFilter::kGoOn) break;
      }
      if (verdict != LineStartFilter::kRuleOut) break;
      // The search starts at the deciding byte itself, since that may be the line feed, as in an
      // empty line.
      const void* line_feed =
          std::memchr(at + i, kLineFeed, static_cast<std::size_t>(end - at - i));
      if (line_feed == nullptr) {
        ruled_out_runs_on = true;
        break;
      }
      at = static_cast<const unsigned char*>(line_feed) + 1;
    }
    next_ = static_cast<std::size_t>(at - chunk_);
    if (ruled_out_runs_on) {
      // Its rest goes unseen, however long.
      next_ = filled_;
      // SkipRestOfLine does nothing unless a line is marked as open.
      inside_line_ = true;
      SkipRestOfLine();
      continue;
    }
    if (next_ == filled_) continue;
    return ReadLinePiece(piece, ends);
  }
}

bool LineReader::ReadLines(std::string_view& lines) {
  if (next_ == filled_ && !FillChunk()) return false;
  const char* start = reinterpret_cast<const char*>(chunk_ + next_);
  // Backs up to the last line feed: of "A,1,2\nB,3" the first 6 bytes are given and "B,3" stays.
  std::size_t whole = filled_ - next_;
  while (whole > 0 && static_cast<unsigned char>(start[whole - 1]) != kLineFeed) --whole;
  // next_ has not moved, so ReadLinePiece can take the same line from its start.
  if (whole == 0) return false;
  lines = std::string_view(start, whole);
  next_ += whole;
  return true;
}

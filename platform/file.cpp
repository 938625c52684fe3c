#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfFileMark = 0x1A;

}  // namespace

bool File::Open(const FilePath& path, Mode mode) {
  Close();
  raw_ = OpenRawFile(path);
  mode_ = mode;
  return IsOpen();
}

void File::Close() {
  if (raw_ != kNoRawFile) CloseRawFile(raw_);
  raw_ = kNoRawFile;
  content_ended_ = false;
  next_ = 0;
  filled_ = 0;
  spanning_line_.clear();
}

// In text mode the content ends at the first 0x1A: the buffer is cut there
// and nothing more is read.
bool File::FillBuffer() {
  if (content_ended_) return false;
  if (!buffer_) buffer_.reset(new unsigned char[kBufferBytes]);
  const std::int64_t got = ReadRawFile(raw_, buffer_.get(), kBufferBytes);
  if (got < 0) throw ReadError();
  next_ = 0;
  filled_ = static_cast<std::size_t>(got);
  if (mode_ == Mode::kText) {
    const void* mark = std::memchr(buffer_.get(), kEndOfFileMark, filled_);
    if (mark != nullptr) {
      filled_ = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - buffer_.get());
      content_ended_ = true;
    }
  }
  if (filled_ == 0) content_ended_ = true;
  return filled_ > 0;
}

bool File::ReadLine(std::string_view& line) {
  spanning_line_.clear();
  // A CR right before the line feed belongs to the line end; a CR anywhere
  // else, the last byte of the content included, is an ordinary byte.
  auto without_carriage_return = [](std::string_view text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) == kCarriageReturn) {
      text.remove_suffix(1);
    }
    return text;
  };
  for (;;) {
    if (next_ == filled_ && !FillBuffer()) {
      if (spanning_line_.empty()) return false;
      line = spanning_line_;  // the last line, without a line feed
      return true;
    }
    const char* start = reinterpret_cast<const char*>(buffer_.get() + next_);
    const std::size_t available = filled_ - next_;
    const void* line_feed = std::memchr(start, kLineFeed, available);
    if (line_feed == nullptr) {
      spanning_line_.append(start, available);
      next_ = filled_;
      continue;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - start);
    next_ += length + 1;
    if (spanning_line_.empty()) {
      line = without_carriage_return(std::string_view(start, length));
    } else {
      spanning_line_.append(start, length);
      line = without_carriage_return(spanning_line_);
    }
    return true;
  }
}

bool File::ReadLine(std::string_view& line, const LineStartFilter& filter) {
  for (;;) {
    if (next_ == filled_ && !FillBuffer()) return false;
    const unsigned char* at = buffer_.get() + next_;
    const unsigned char* const end = buffer_.get() + filled_;
    bool whole_line_ahead = true;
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
      const void* line_feed =
          std::memchr(at + i, kLineFeed, static_cast<std::size_t>(end - at - i));
      if (line_feed == nullptr) {
        whole_line_ahead = false;
        break;
      }
      at = static_cast<const unsigned char*>(line_feed) + 1;
    }
    next_ = static_cast<std::size_t>(at - buffer_.get());
    if (next_ == filled_) continue;
    if (whole_line_ahead) return ReadLine(line);
    // Ruled out, and it runs on into the next read: its rest goes unseen.
    std::string_view rest;
    ReadLine(rest);
  }
}

bool File::ReadLines(std::string_view& lines) {
  spanning_line_.clear();
  if (next_ == filled_ && !FillBuffer()) return false;
  const char* start = reinterpret_cast<const char*>(buffer_.get() + next_);
  std::size_t available = filled_ - next_;
  std::size_t whole = available;
  while (whole > 0 && static_cast<unsigned char>(start[whole - 1]) != kLineFeed) --whole;
  if (whole > 0) {
    lines = std::string_view(start, whole);
    next_ += whole;
    return true;
  }
  for (;;) {
    spanning_line_.append(start, available);
    next_ = filled_;
    if (!FillBuffer()) break;  // the last line, without a line feed
    start = reinterpret_cast<const char*>(buffer_.get());
    available = filled_;
    const void* line_feed = std::memchr(start, kLineFeed, available);
    if (line_feed != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - start) + 1;
      spanning_line_.append(start, length);
      next_ = length;
      break;
    }
  }
  lines = spanning_line_;
  return true;
}

bool File::ReadLine(std::string& line) {
  std::string_view view;
  const bool got = ReadLine(view);
  if (got) {
    line.assign(view);
  } else {
    line.clear();
  }
  return got;
}

std::size_t File::Read(void* destination, std::size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < count) {
    const unsigned char* bytes = nullptr;
    const std::size_t take = ReadInPlace(bytes, count - done);
    if (take == 0) break;
    std::memcpy(out + done, bytes, take);
    done += take;
  }
  return done;
}

std::size_t File::ReadInPlace(const unsigned char*& bytes, std::size_t most) {
  if (next_ == filled_ && !FillBuffer()) return 0;
  const std::size_t take = std::min(most, filled_ - next_);
  bytes = buffer_.get() + next_;
  next_ += take;
  return take;
}

bool File::Seek(std::uint64_t offset) {
  next_ = filled_ = 0;
  content_ended_ = false;
  return SeekRawFile(raw_, offset);
}

}  // namespace platform

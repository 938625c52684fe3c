#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr int kEndOfContent = -1;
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
}

bool File::FillBuffer() {
  if (content_ended_) return false;
  const std::int64_t got = ReadRawFile(raw_, buffer_, kBufferBytes);
  if (got < 0) throw ReadError();
  next_ = 0;
  filled_ = static_cast<std::size_t>(got);
  if (filled_ == 0) content_ended_ = true;
  return filled_ > 0;
}

int File::PeekByte() {
  if (next_ == filled_ && !FillBuffer()) return kEndOfContent;
  const unsigned char byte = buffer_[next_];
  if (mode_ == Mode::kText && byte == kEndOfFileMark) {
    content_ended_ = true;
    next_ = filled_ = 0;
    return kEndOfContent;
  }
  return byte;
}

int File::NextByte() {
  const int byte = PeekByte();
  if (byte != kEndOfContent) ++next_;
  return byte;
}

bool File::ReadLine(std::string& line) {
  line.clear();
  int byte = NextByte();
  if (byte == kEndOfContent) return false;
  for (; byte != kEndOfContent; byte = NextByte()) {
    if (byte == kLineFeed) break;
    if (byte == kCarriageReturn && PeekByte() == kLineFeed) {
      ++next_;
      break;
    }
    line.push_back(static_cast<char>(byte));
  }
  return true;
}

std::size_t File::Read(void* destination, std::size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < count) {
    if (next_ == filled_ && !FillBuffer()) break;
    const std::size_t take = std::min(count - done, filled_ - next_);
    std::memcpy(out + done, buffer_ + next_, take);
    next_ += take;
    done += take;
  }
  return done;
}

bool File::Seek(std::uint64_t offset) {
  next_ = filled_ = 0;
  content_ended_ = false;
  return SeekRawFile(raw_, offset);
}

}  // namespace platform

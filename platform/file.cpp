/*
 * Hands out a raw file's bytes from one 64 KiB buffer. The unread bytes lie from next_ up to
 * filled_; ReadInPlace lends a piece of them and refills only when none are left, while Read
 * copies such pieces until it has enough or the file ends.
 */
#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace platform {
bool File::Open(const FilePath& path) {
  Close();
  raw_ = OpenRawFile(path);
  return IsOpen();
}

void File::Close() {
  if (raw_ != kNoRawFile) CloseRawFile(raw_);
  raw_ = kNoRawFile;
  ended_ = false;
  next_ = 0;
  filled_ = 0;
}

bool File::FillBuffer() {
  if (ended_) return false;
  if (!buffer_) buffer_.reset(new unsigned char[kBufferBytes]);
  const std::int64_t got = ReadRawFile(raw_, buffer_.get(), kBufferBytes);
  if (got < 0) throw ReadError();
  next_ = 0;
  filled_ = static_cast<std::size_t>(got);
  // Remembered so that later reads return 0 without asking the platform again, until Close or Seek
  // clears it.
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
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
  // The buffered bytes belong to the old position; dropping them makes the next read refill from
  // the new one.
  next_ = filled_ = 0;
  ended_ = false;
  return SeekRawFile(raw_, offset);
}

}  // namespace platform

// Reads a fuzz input front to back: single bytes for choices, counted or
// separated runs of bytes, and whatever is left. Past the end every byte is
// 0 and every run empty, so any input, the empty one too, means something.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korva_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t TakeByte() { return at_ < size_ ? data_[at_++] : 0; }

  std::string TakeBytes(std::size_t count) {
    const std::size_t take = std::min(count, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
    at_ += take;
    return bytes;
  }

  // The bytes before the next `separator`, which is passed over.
  std::string TakeUntil(char separator) {
    std::size_t end = at_;
    while (end < size_ && data_[end] != static_cast<std::uint8_t>(separator)) ++end;
    std::string bytes = TakeBytes(end - at_);
    if (at_ < size_) ++at_;
    return bytes;
  }

  std::string TakeRest() { return TakeBytes(size_ - at_); }

  std::size_t Left() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace korva_fuzz

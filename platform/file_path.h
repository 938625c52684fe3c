// A file's path as the host passed it, in the encoding it came in: bytes in
// the ANSI code page (the plain exports), or UTF-16 (the W exports of the
// 64-bit plug-in). The core only ever appends ASCII suffixes to a path, so it
// never converts one; each encoding is opened by its own file API.
#pragma once

#include <string>
#include <utility>

namespace platform {

class FilePath {
 public:
  FilePath() = default;
  FilePath(std::string ansi) : ansi_(std::move(ansi)) {}
  FilePath(const char* ansi) : ansi_(ansi) {}
  FilePath(std::u16string utf16) : utf16_(std::move(utf16)), is_utf16_(true) {}

  bool is_utf16() const { return is_utf16_; }
  const std::string& ansi() const { return ansi_; }       // empty for a UTF-16 path
  const std::u16string& utf16() const { return utf16_; }  // empty for an ANSI path

  // This path followed by `suffix` (ASCII), in this path's encoding.
  FilePath operator+(const char* suffix) const {
    if (!is_utf16_) return FilePath(ansi_ + suffix);
    std::u16string wide = utf16_;
    for (const char* at = suffix; *at != '\0'; ++at) wide.push_back(static_cast<char16_t>(*at));
    return FilePath(std::move(wide));
  }

  friend bool operator==(const FilePath& a, const FilePath& b) {
    return a.is_utf16_ == b.is_utf16_ && a.ansi_ == b.ansi_ && a.utf16_ == b.utf16_;
  }
  friend bool operator!=(const FilePath& a, const FilePath& b) { return !(a == b); }

 private:
  std::string ansi_;
  std::u16string utf16_;
  bool is_utf16_ = false;
};

}  // namespace platform

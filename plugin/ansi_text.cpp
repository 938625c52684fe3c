#include "plugin/ansi_text.h"

#include <limits>

#include "platform/platform.h"

namespace ansi_text {

std::size_t CharacterLength(const std::string& text, std::size_t at) {
  const bool pair =
      platform::IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size();
  return pair ? 2 : 1;
}

std::size_t FindFirstCharacter(const std::string& text, char ch, std::size_t from) {
  for (std::size_t at = from; at < text.size(); at += CharacterLength(text, at)) {
    if (text[at] == ch && CharacterLength(text, at) == 1) return at;
  }
  return kNotFound;
}

std::size_t FindLastCharacter(const std::string& text, char ch) {
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) {
    if (text[at] == ch && CharacterLength(text, at) == 1) last = at;
  }
  return last;
}

bool ContainsText(const std::string& text, const std::string& needle) {
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) {
    if (text.compare(at, needle.size(), needle) == 0) return true;
  }
  return needle.empty();
}

void UpperCaseText(std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    auto* character = reinterpret_cast<unsigned char*>(&text[at]);
    if (platform::IsLeadByte(character[0])) {
      if (at + 1 == text.size() || !platform::UpperCaseCharacter(character, 2)) return;
      at += 2;
    } else {
      platform::UpperCaseCharacter(character, 1);  // a refused byte simply keeps its form
      at += 1;
    }
  }
}

std::int32_t ReadDecimalNumber(const std::string& text, std::size_t from) {
  std::size_t at = from;
  auto is_space = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
  while (at < text.size() && is_space(text[at])) ++at;

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }

  constexpr std::int64_t kLargestMagnitude =
      static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > kLargestMagnitude) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace ansi_text

// Models of the plug-in's rules, written apart from its code, that the fuzz
// targets compare it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace korva_fuzz {

// A decimal number as the pattern list holds it: white space, one sign,
// digits; a number beyond 32 signed bits gives 0.
inline std::int32_t ModelNumber(const std::string& text, std::size_t at) {
  auto is_space = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
  while (at < text.size() && is_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > (std::int64_t{1} << 31)) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return value > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(value);
}

}  // namespace korva_fuzz

// Models of the plug-in's rules, written apart from its code, that the fuzz
// targets compare it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korva_fuzz {

// The texts of the lines of a run of lines as the list's rules cut them: a
// line ends at a line feed, the CR right before it is no part of it, and a
// NUL ends a line's text. A line feed at the end starts no further line.
inline std::vector<std::string> ModelLineTexts(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t line_feed = content.find('\n', start);
    std::string line = content.substr(
        start, line_feed == std::string::npos ? std::string::npos : line_feed - start);
    if (line_feed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, line.find('\0')));
    if (line_feed == std::string::npos) break;
    start = line_feed + 1;
  }
  return lines;
}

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

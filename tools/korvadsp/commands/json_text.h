// Text in JSON, for `info --json` and the browser page's answers.
#pragma once

#include <cstdio>
#include <string>

namespace korvadsp {

// `text` as a JSON string: '"', '\' and the control characters escaped,
// every other byte as it stands (UTF-8 text stays UTF-8).
inline std::string QuoteForJson(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

}  // namespace korvadsp

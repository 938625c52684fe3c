// The character walk as the fast paths must answer it: the platform asked
// about every byte and every character, one call at a time. Tests hold the
// tables and searches of plugin/ansi_text to it, natively and under Wine.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace plain_walk {

inline std::size_t PlainLength(const std::string& text, std::size_t at) {
  return platform::IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

inline std::string PlainUpperCase(std::string text) {
  for (std::size_t at = 0; at < text.size();) {
    auto* character = reinterpret_cast<unsigned char*>(&text[at]);
    if (platform::IsLeadByte(character[0])) {
      if (at + 1 == text.size() || !platform::UpperCaseCharacter(character, 2)) break;
      at += 2;
    } else {
      platform::UpperCaseCharacter(character, 1);
      at += 1;
    }
  }
  return text;
}

inline bool PlainContains(const std::string& text, const std::string& needle) {
  if (needle.empty()) return true;
  for (std::size_t at = 0; at < text.size(); at += PlainLength(text, at)) {
    if (text[at] == needle[0] && text.compare(at, needle.size(), needle) == 0) return true;
  }
  return false;
}

}  // namespace plain_walk

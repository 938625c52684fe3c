// Whether a line's text, upper-cased, begins with a prefix, as the entry
// lookup decides it for a line in one piece. Natively and under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/ansi_text.h"

namespace line_start {

inline bool UpperCasedLineBeginsWith(std::string_view line, const std::string& prefix,
                                     ansi_text::DoubleByteForms& forms) {
  ansi_text::PrefixedLineReading reading(prefix);
  ansi_text::ReadPrefixedLinePiece(reading, line, forms);
  std::int32_t first = 0;
  std::int32_t second = 0;
  return ansi_text::FinishPrefixedLine(reading, first, second);
}

}  // namespace line_start

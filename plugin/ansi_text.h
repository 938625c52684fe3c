// Texts in the system's ANSI code page, walked character by character: in a
// double-byte code page a lead byte and the byte after it are one character,
// so the second byte of a Shift-JIS character is never taken for a
// backslash, a dot or a comma. No walk reads past the end of a text; a lead
// byte that is the last byte of a text is a character by itself.
//
// Each byte's answers (lead byte or not, its single-byte upper-case form)
// come from the code page's tables; only a double-byte character is handed
// to the platform's case mapping, and only where its form decides something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace ansi_text {

constexpr std::size_t kNotFound = std::string::npos;

// Bytes of the character that starts at `at`: 1, or 2 for a double-byte one.
std::size_t CharacterLength(const std::string& text, std::size_t at);

// Index of the first or last character that is exactly `ch`, or kNotFound.
std::size_t FindFirstCharacter(const std::string& text, char ch, std::size_t from = 0);
std::size_t FindLastCharacter(const std::string& text, char ch);

// Whether `needle` starts at some character boundary of `text`.
bool ContainsText(const std::string& text, const std::string& needle);

// The upper-case forms of the double-byte characters that one search
// through a list meets, each asked of the platform once and kept for that
// search only.
struct DoubleByteForms {
  static constexpr std::size_t kSlots = 256;
  enum State : unsigned char { kNotAsked, kForm, kRefused };
  std::uint16_t character[kSlots];
  std::uint16_t form[kSlots];
  unsigned char state[kSlots] = {};
};

// What one search through a list works with: the line it upper-cases whole,
// kept from one line to the next for its room, and the forms met so far.
struct SearchScratch {
  std::string line;
  DoubleByteForms forms;
};

// Upper-cases in place, character by character. A lead byte that ends the
// text, or a double-byte character the code page refuses, ends the walk:
// it and everything after it stay as they are.
void UpperCaseText(std::string& text, DoubleByteForms* forms = nullptr);

// A line of a list as it is read: its text ends at its first NUL byte.
std::string_view TextOfLine(std::string_view line);

// Whether the line's text, upper-cased, begins with `prefix`. Upper-cases
// no further than the comparison needs, and stops at the first byte that
// differs.
bool UpperCasedLineBeginsWith(std::string_view line, const std::string& prefix,
                              DoubleByteForms& forms);

// The verdicts on a line's first bytes for a search of lines that,
// upper-cased, begin with `prefix`: a single-byte character whose form is
// not the prefix's byte rules the line out, and so does the end of the line
// (a line feed) before the prefix's end; a lead byte hands the line over.
platform::LineStartFilter PrefixFilter(const std::string& prefix);

// What a search for one needle through many lines knows of each byte,
// worked out once for the needle.
struct NeedleSearch {
  std::string needle;
  unsigned char byte_kind[256];
  // Whether a run of lines without NUL and without bytes from 0x80 up can be
  // searched as one text: no such byte is or becomes a lead byte, and the
  // needle holds no line end.
  bool plain_runs_at_once;
  unsigned char skip[256];  // how far the needle may move on, by the byte under its end
};
NeedleSearch PrepareNeedleSearch(const std::string& needle);

// Whether the line's text, upper-cased, holds the needle at a character
// boundary: ContainsText of the upper-cased text. A line of single-byte
// characters is searched where it lies; any other is upper-cased into the
// scratch line.
bool UpperCasedLineContains(std::string_view line, const NeedleSearch& search,
                            SearchScratch& scratch);

// UpperCasedLineContains for each line of a run that File::ReadLines gives:
// whether any of them holds the needle.
bool UpperCasedLinesContain(std::string_view lines, const NeedleSearch& search,
                            SearchScratch& scratch);

// A decimal number at the start of `text`: white space skipped, one optional
// sign, digits up to the first byte that is not one; no digits give 0. A
// number that does not fit in 32 signed bits gives 0, which no caller takes
// as a size.
std::int32_t ReadDecimalNumber(const std::string& text, std::size_t from = 0);

}  // namespace ansi_text

// Texts in the system's ANSI code page, walked character by character: in a
// double-byte code page a lead byte and the byte after it are one character,
// so the second byte of a Shift-JIS character is never taken for a
// backslash, a dot or a comma. No walk reads past the end of a text; a lead
// byte that is the last byte of a text is a character by itself.
//
// Each byte's answers (lead byte or not, its single-byte upper-case form)
// come from the code page's tables; only a double-byte character is handed
// to the platform's case mapping, and only where its form decides something.
// That form is a double-byte character again (platform.h), so upper-casing
// never moves a character boundary.
//
// A byte that is not a lead byte ends its character, whatever came before
// it: a character boundary follows it. So a needle without lead bytes can
// only stand on a run of single-byte characters, and the searches below find
// where it may stand by its bytes alone, many places at once, and settle the
// character boundary and the upper-casing only around those places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/line_reader.h"

namespace ansi_text {

constexpr std::size_t kNotFound = std::string::npos;

// Index of the first or last character that is exactly `ch`, or kNotFound.
std::size_t FindFirstCharacter(const std::string& text, char ch, std::size_t from = 0);
std::size_t FindLastCharacter(const std::string& text, char ch);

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

// The verdicts on a line's first bytes for a search of lines that,
// upper-cased, begin with `prefix`: a single-byte character whose form is
// not the prefix's byte rules the line out, and so does the end of the line
// (a line feed) before the prefix's end; a lead byte hands the line over
// where the prefix's byte is a lead byte too, and rules it out elsewhere.
LineStartFilter PrefixFilter(const std::string& prefix);

// What a search for one needle through many lines knows of each byte,
// worked out once for the needle.
struct NeedleSearch {
  std::string needle;
  unsigned char byte_kind[256];
  // Whether the needle holds no lead byte and no NUL, and no single-byte
  // form in the code page is a lead byte: then it stands only on single-byte
  // characters, and the places where it may stand are found by their bytes.
  bool single_byte_needle;
  // Each byte as it is compared with the needle's bytes in such a search:
  // its single-byte form, a lead byte itself (never a byte of the needle).
  unsigned char form[256];
  // The bytes that may stand under the needle's first and its last byte
  // (that byte, and those whose form it is), for a search of many places at
  // once; none (0) when there are more of them.
  static constexpr std::size_t kMostEndBytes = 4;
  unsigned char first_bytes[kMostEndBytes];
  unsigned char last_bytes[kMostEndBytes];
  unsigned char first_byte_count;
  unsigned char last_byte_count;
  unsigned char skip[256];  // how far the needle may move on, by the byte under its end
  bool code_page_has_lead_bytes;
  bool lead_bytes_have_top_bit;  // every lead byte is 0x80 or above
};
NeedleSearch PrepareNeedleSearch(const std::string& needle);

// For a single-byte needle: the first place from `from` on where each byte
// of `text` is the needle's byte or has it as its form, or kNotFound. Such a
// place holds the needle only if it begins a character, and if each byte's
// form is the needle's byte before the upper-casing ends (each byte itself
// after it); the search does not settle that.
std::size_t FindNeedleBytes(const unsigned char* text, std::size_t size, std::size_t from,
                            const NeedleSearch& search);

// Whether the line's text, upper-cased, holds the needle at one of its
// character boundaries. A line of single-byte
// characters is searched where it lies; any other is upper-cased into the
// scratch line.
bool UpperCasedLineContains(std::string_view line, const NeedleSearch& search,
                            SearchScratch& scratch);

// UpperCasedLineContains for each line of a run that LineReader::ReadLines gives:
// whether any of them holds the needle. A single-byte needle is looked for
// in the whole run by its bytes, and only a line where they stand is
// searched as a line.
bool UpperCasedLinesContain(std::string_view lines, const NeedleSearch& search,
                            SearchScratch& scratch);

// --- A line that arrives in pieces ---------------------------------------------
// A line longer than one read is looked at as it passes: the walks below
// carry a lead byte across the edge of two pieces and keep no more of the
// line than their needle's length.

// Upper-cases a line's text piece by piece as UpperCaseText does a whole
// text: a lead byte that ends a piece waits for the byte after it, a refused
// double-byte character leaves it and the rest as they are, and a NUL ends
// the text.
struct UpperCasingStream {
  bool text_ended = false;
  bool casing_ended = false;
  bool lead_waiting = false;
  unsigned char lead = 0;
};

// The listing test's search through one such line: UpperCasedLineContains of
// the whole line, holding a few KiB of it at a time and the needle's length.
// A single-byte needle is looked for in each run of single-byte characters
// as it lies in the piece; only the double-byte characters between the runs
// are walked one by one, and asked for their forms until the upper-casing
// ends.
struct StreamedLineSearch {
  UpperCasingStream casing;
  std::string window;  // upper-cased bytes from a character start on, not yet searched through
  // For a single-byte needle: the last bytes, fewer than the needle's, of
  // the run of single-byte characters that the line has ended with so far,
  // as the line holds them.
  std::string run_tail;
};
// Whether the line, as far as it has come, holds the needle.
bool SearchLinePiece(StreamedLineSearch& line, std::string_view piece, const NeedleSearch& search,
                     DoubleByteForms& forms);
// At the line's end: whether its last bytes hold the needle.
bool FinishLineSearch(StreamedLineSearch& line, const NeedleSearch& search);

// A decimal number read a byte at a time: white space skipped, one optional
// sign, digits up to the first byte that is not one.
struct NumberReading {
  enum Stage : unsigned char { kSpace, kDigits, kDone };
  Stage stage = kSpace;
  bool negative = false;
  std::int64_t magnitude = 0;  // up to one past the largest that a signed 32-bit number holds
};
void ReadNumberByte(NumberReading& number, unsigned char byte);
// No digits give 0, and so does a number that does not fit in 32 signed
// bits, which no caller takes as a size.
std::int32_t ValueOf(const NumberReading& number);

// The entry lookup's reading of one line as it arrives: whether its text,
// upper-cased, begins with `prefix`, and the numbers after its first and
// its second comma (found by the character walk). Without a second comma
// both numbers come from the text after the first; without any comma, from
// the line's start. No byte of the line is kept.
struct PrefixedLineReading {
  explicit PrefixedLineReading(const std::string& line_prefix) : prefix(&line_prefix) {}
  const std::string* prefix;
  UpperCasingStream casing;
  std::size_t seen = 0;  // upper-cased bytes taken
  bool ruled_out = false;
  bool second_byte_next = false;
  int commas = 0;  // counted up to two
  NumberReading at_start, after_first_comma, after_second_comma;
};
// Takes the next piece of the line. False once the rest can change nothing:
// the line does not begin with the prefix, or both numbers are read.
bool ReadPrefixedLinePiece(PrefixedLineReading& line, std::string_view piece,
                           DoubleByteForms& forms);
// At the line's end (or once the rest can change nothing): whether it begins
// with the prefix, and then its two numbers.
bool FinishPrefixedLine(PrefixedLineReading& line, std::int32_t& first, std::int32_t& second);

}  // namespace ansi_text

#include "plugin/ansi_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ansi_text {
namespace {

using platform::CodePageTables;

std::size_t LengthAt(const CodePageTables& tables, const unsigned char* text, std::size_t size,
                     std::size_t at) {
  return tables.lead_byte[text[at]] && at + 1 < size ? 2 : 1;
}

const unsigned char* BytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The kinds of byte a search through a line tells apart.
enum ByteKind : unsigned char {
  kPlainByte = 0,    // a single-byte character whose form cannot start the needle
  kNeedleStart = 1,  // a single-byte character whose upper-case form is the needle's first byte
  kDoubleByte = 2,   // a lead byte, or a byte whose upper-case form is one: the full walk decides
  kEndOfText = 3,    // NUL
};

// The platform's answer for one double-byte character, through `forms`
// when there are any.
bool UpperCaseDoubleByte(unsigned char* character, DoubleByteForms* forms) {
  if (forms == nullptr) return platform::UpperCaseCharacter(character, 2);
  const auto code = static_cast<std::uint16_t>(character[0] << 8 | character[1]);
  const std::size_t slot = (character[0] * 31u + character[1]) % DoubleByteForms::kSlots;
  if (forms->state[slot] == DoubleByteForms::kNotAsked || forms->character[slot] != code) {
    unsigned char asked[2] = {character[0], character[1]};
    const bool taken = platform::UpperCaseCharacter(asked, 2);
    forms->character[slot] = code;
    forms->form[slot] = static_cast<std::uint16_t>(asked[0] << 8 | asked[1]);
    forms->state[slot] = taken ? DoubleByteForms::kForm : DoubleByteForms::kRefused;
  }
  if (forms->state[slot] == DoubleByteForms::kRefused) return false;
  character[0] = static_cast<unsigned char>(forms->form[slot] >> 8);
  character[1] = static_cast<unsigned char>(forms->form[slot] & 0xFF);
  return true;
}

bool ContainsUpperCased(const CodePageTables& tables, const unsigned char* text, std::size_t size,
                        const std::string& needle) {
  for (std::size_t at = 0; at < size; at += LengthAt(tables, text, size, at)) {
    if (size - at >= needle.size() && std::memcmp(text + at, needle.data(), needle.size()) == 0) {
      return true;
    }
  }
  return needle.empty();
}

}  // namespace

std::size_t FindFirstCharacter(const std::string& text, char ch, std::size_t from) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const unsigned char* bytes = BytesOf(text);
  for (std::size_t at = from; at < text.size();) {
    const std::size_t length = LengthAt(tables, bytes, text.size(), at);
    if (text[at] == ch && length == 1) return at;
    at += length;
  }
  return kNotFound;
}

std::size_t FindLastCharacter(const std::string& text, char ch) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const unsigned char* bytes = BytesOf(text);
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = LengthAt(tables, bytes, text.size(), at);
    if (text[at] == ch && length == 1) last = at;
    at += length;
  }
  return last;
}

void UpperCaseText(std::string& text, DoubleByteForms* forms) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  auto* bytes = reinterpret_cast<unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    if (tables.lead_byte[bytes[at]]) {
      if (at + 1 == size || !UpperCaseDoubleByte(bytes + at, forms)) return;
      at += 2;
    } else {
      bytes[at] = tables.upper_case[bytes[at]];
      at += 1;
    }
  }
}

std::string_view TextOfLine(std::string_view line) {
  const void* nul = std::memchr(line.data(), '\0', line.size());
  if (nul == nullptr) return line;
  return line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
}

LineStartFilter PrefixFilter(const std::string& prefix) {
  using Filter = LineStartFilter;
  const CodePageTables& tables = platform::CurrentCodePageTables();
  Filter filter;
  filter.length = std::min(prefix.size(), Filter::kMostBytes);
  // A line goes on past byte i only where that byte is a single-byte
  // character, so each byte looked at begins a character. A lead byte there
  // stays a lead byte upper-cased (its form is a double-byte character, or
  // it is left as it is): it can only be the prefix's byte if that is a lead
  // byte too.
  for (std::size_t i = 0; i < filter.length; ++i) {
    const auto wanted = static_cast<unsigned char>(prefix[i]);
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned char verdict = tables.upper_case[byte] == wanted ? Filter::kGoOn : Filter::kRuleOut;
      if (byte == '\n') verdict = Filter::kRuleOut;
      if (tables.lead_byte[byte]) {
        verdict = tables.lead_byte[wanted] ? Filter::kHandOver : Filter::kRuleOut;
      }
      filter.verdict[i][byte] = verdict;
    }
  }
  return filter;
}

NeedleSearch PrepareNeedleSearch(const std::string& needle) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  NeedleSearch search{};
  search.needle = needle;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned char upper = tables.upper_case[byte];
    ByteKind kind = kPlainByte;
    if (byte == 0) {
      kind = kEndOfText;
    } else if (tables.lead_byte[byte] || tables.lead_byte[upper]) {
      kind = kDoubleByte;
    } else if (!needle.empty() && upper == static_cast<unsigned char>(needle[0])) {
      kind = kNeedleStart;
    }
    search.byte_kind[byte] = kind;
  }

  bool single_byte = !needle.empty();
  for (const char ch : needle) {
    const auto byte = static_cast<unsigned char>(ch);
    single_byte = single_byte && byte != 0 && !tables.lead_byte[byte];
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool lead = tables.lead_byte[byte];
    single_byte = single_byte && (lead || !tables.lead_byte[tables.upper_case[byte]]);
    search.form[byte] = lead ? static_cast<unsigned char>(byte) : tables.upper_case[byte];
    search.code_page_has_lead_bytes = search.code_page_has_lead_bytes || lead;
  }
  search.single_byte_needle = single_byte;
  search.lead_bytes_have_top_bit = true;
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    if (tables.lead_byte[byte]) search.lead_bytes_have_top_bit = false;
  }
  // The bytes that may stand under one byte of the needle, if few enough.
  auto collect = [&](unsigned char wanted, unsigned char* bytes, unsigned char& count) {
    std::size_t found = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (byte != wanted && search.form[byte] != wanted) continue;
      if (found < NeedleSearch::kMostEndBytes) bytes[found] = static_cast<unsigned char>(byte);
      ++found;
    }
    count = static_cast<unsigned char>(found <= NeedleSearch::kMostEndBytes ? found : 0);
  };
  if (single_byte) {
    collect(static_cast<unsigned char>(needle.front()), search.first_bytes,
            search.first_byte_count);
    collect(static_cast<unsigned char>(needle.back()), search.last_bytes, search.last_byte_count);
  }
  // The needle may move on by the distance from the last of its bytes but
  // its final one that the byte may stand under; a move of at most 255.
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::size_t skip = needle.size();
    for (std::size_t i = 0; i + 1 < needle.size(); ++i) {
      const auto wanted = static_cast<unsigned char>(needle[i]);
      if (byte == wanted || search.form[byte] == wanted) skip = needle.size() - 1 - i;
    }
    search.skip[byte] = static_cast<unsigned char>(std::min<std::size_t>(skip, 255));
  }
  return search;
}

namespace {

bool NeedleBytesAt(const unsigned char* text, const NeedleSearch& search) {
  const std::string& needle = search.needle;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    const auto wanted = static_cast<unsigned char>(needle[i]);
    if (text[i] != wanted && search.form[text[i]] != wanted) return false;
  }
  return true;
}

#if defined(__SSE2__)
// Sixteen places at a time, where the processor compares sixteen bytes at
// once (every x86-64 one). Finding none, it leaves `at` at the first place
// it has not looked at.
std::size_t FindNeedleBytesSixteenAtATime(const unsigned char* text, std::size_t size,
                                          std::size_t& at, const NeedleSearch& search) {
  constexpr std::size_t kPlaces = 16;
  const std::size_t length = search.needle.size();
  auto marks_of = [](__m128i bytes, const unsigned char* wanted, std::size_t count) {
    __m128i marks = _mm_setzero_si128();
    for (std::size_t i = 0; i < count; ++i) {
      const __m128i copies = _mm_set1_epi8(static_cast<char>(wanted[i]));
      marks = _mm_or_si128(marks, _mm_cmpeq_epi8(bytes, copies));
    }
    return marks;
  };
  for (; size - at >= length - 1 + kPlaces; at += kPlaces) {
    const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + length - 1));
    auto places = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(marks_of(firsts, search.first_bytes, search.first_byte_count),
                      marks_of(lasts, search.last_bytes, search.last_byte_count))));
    for (std::size_t k = 0; places != 0; ++k, places >>= 1) {
      if ((places & 1) != 0 && NeedleBytesAt(text + at + k, search)) return at + k;
    }
  }
  return kNotFound;
}
#endif

}  // namespace

// Places are ruled out sixteen at a time where the processor can, by the
// bytes under the needle's first and last byte; elsewhere, and after them,
// the needle moves on by the byte under its end. The few places left are
// compared byte by byte.
std::size_t FindNeedleBytes(const unsigned char* text, std::size_t size, std::size_t from,
                            const NeedleSearch& search) {
  const std::size_t length = search.needle.size();
  if (length == 0 || from > size || size - from < length) return kNotFound;
  std::size_t at = from;
#if defined(__SSE2__)
  if (search.first_byte_count != 0 && search.last_byte_count != 0) {
    const std::size_t found = FindNeedleBytesSixteenAtATime(text, size, at, search);
    if (found != kNotFound) return found;
  }
#endif
  const std::size_t last = length - 1;
  const auto wanted_last = static_cast<unsigned char>(search.needle[last]);
  while (size - at >= length) {
    const unsigned char byte = text[at + last];
    if ((byte == wanted_last || search.form[byte] == wanted_last) &&
        NeedleBytesAt(text + at, search)) {
      return at;
    }
    at += search.skip[byte];
  }
  return kNotFound;
}

namespace {

// Whether the text, upper-cased, holds `wanted` in any of its bytes: the
// walk of UpperCaseText without its writes. A text that lacks the needle's
// first byte lacks the needle.
bool UpperCasedTextHolds(std::string_view text, unsigned char wanted, DoubleByteForms& forms) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    if (!tables.lead_byte[bytes[at]]) {
      if (tables.upper_case[bytes[at]] == wanted) return true;
      ++at;
      continue;
    }
    unsigned char character[2] = {bytes[at], 0};
    if (at + 1 < size) character[1] = bytes[at + 1];
    if (at + 1 == size || !UpperCaseDoubleByte(character, &forms)) {
      // Upper-casing ends here: the rest stands as it is.
      return std::memchr(bytes + at, wanted, size - at) != nullptr;
    }
    if (character[0] == wanted || character[1] == wanted) return true;
    at += 2;
  }
  return false;
}

}  // namespace

// Up to its first double-byte character a line upper-cases byte by byte
// through the table, and every byte starts a character: the needle is
// looked for right there. A line with a double-byte character is upper-cased
// whole and walked, as any text is.
bool UpperCasedLineContains(std::string_view line, const NeedleSearch& search,
                            SearchScratch& scratch) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const std::string& needle = search.needle;
  if (needle.empty()) return true;
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  auto full_walk = [&] {
    const std::string_view whole = TextOfLine(line);
    if (!UpperCasedTextHolds(whole, static_cast<unsigned char>(needle[0]), scratch.forms)) {
      return false;
    }
    scratch.line.assign(whole.data(), whole.size());
    UpperCaseText(scratch.line, &scratch.forms);
    return ContainsUpperCased(tables, BytesOf(scratch.line), scratch.line.size(), needle);
  };
  const unsigned char* const kinds = search.byte_kind;
  for (std::size_t at = 0; at < size; ++at) {
    // Four plain bytes at a time: one test for the common run.
    while (size - at >= 4 && (kinds[text[at]] | kinds[text[at + 1]] | kinds[text[at + 2]] |
                              kinds[text[at + 3]]) == kPlainByte) {
      at += 4;
    }
    if (at == size) break;
    const unsigned char kind = kinds[text[at]];
    if (kind == kPlainByte) continue;
    if (kind == kEndOfText) return false;
    if (kind == kDoubleByte) return full_walk();
    // A possible start: the needle's other bytes, as far as the text goes.
    std::size_t matched = 1;
    for (; matched < needle.size(); ++matched) {
      if (at + matched == size) return false;  // every later start runs past the end too
      const unsigned char byte = text[at + matched];
      const unsigned char next_kind = search.byte_kind[byte];
      if (next_kind == kEndOfText) return false;
      if (next_kind == kDoubleByte) return full_walk();
      if (tables.upper_case[byte] != static_cast<unsigned char>(needle[matched])) break;
    }
    if (matched == needle.size()) return true;
  }
  return false;
}

namespace {

// Only the lines that hold the needle's bytes somewhere are searched as
// lines. The run begins at a line's start.
bool LinesWithNeedleBytesContain(std::string_view lines, const NeedleSearch& search,
                                 SearchScratch& scratch) {
  const auto* text = reinterpret_cast<const unsigned char*>(lines.data());
  const std::size_t size = lines.size();
  std::size_t line_start = 0;
  for (std::size_t at = FindNeedleBytes(text, size, 0, search); at != kNotFound;
       at = FindNeedleBytes(text, size, line_start, search)) {
    for (std::size_t back = at; back > line_start; --back) {
      if (text[back - 1] == '\n') {
        line_start = back;
        break;
      }
    }
    const void* line_feed = std::memchr(text + at, '\n', size - at);
    const std::size_t line_end =
        line_feed == nullptr
            ? size
            : static_cast<std::size_t>(static_cast<const unsigned char*>(line_feed) - text);
    std::string_view line = lines.substr(line_start, line_end - line_start);
    if (line_feed != nullptr && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (UpperCasedLineContains(line, search, scratch)) return true;
    if (line_feed == nullptr) return false;
    line_start = line_end + 1;
  }
  return false;
}

}  // namespace

bool UpperCasedLinesContain(std::string_view lines, const NeedleSearch& search,
                            SearchScratch& scratch) {
  if (search.single_byte_needle) return LinesWithNeedleBytesContain(lines, search, scratch);
  while (!lines.empty()) {
    const std::size_t line_feed = lines.find('\n');
    std::string_view line = lines.substr(0, line_feed);
    if (line_feed != std::string_view::npos) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.remove_prefix(line_feed + 1);
    } else {
      lines = {};
    }
    if (UpperCasedLineContains(line, search, scratch)) return true;
  }
  return false;
}

// --- A line that arrives in pieces ---------------------------------------------

namespace {

// Hands `emit` the upper-cased bytes that `piece` completes, in order, until
// it answers false; false then.
template <typename Emit>
bool UpperCasePiece(UpperCasingStream& stream, std::string_view piece, DoubleByteForms& forms,
                    Emit emit) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  for (const char next : piece) {
    if (stream.text_ended) return true;
    const auto byte = static_cast<unsigned char>(next);
    if (stream.lead_waiting) {
      stream.lead_waiting = false;
      if (byte == 0) {  // a lead byte that ends the text stays as it is
        stream.text_ended = true;
        return emit(stream.lead);
      }
      unsigned char character[2] = {stream.lead, byte};
      if (!UpperCaseDoubleByte(character, &forms)) stream.casing_ended = true;
      if (!emit(character[0]) || !emit(character[1])) return false;
      continue;
    }
    if (byte == 0) {
      stream.text_ended = true;
      return true;
    }
    if (stream.casing_ended) {
      if (!emit(byte)) return false;
    } else if (tables.lead_byte[byte]) {
      stream.lead_waiting = true;
      stream.lead = byte;
    } else if (!emit(tables.upper_case[byte])) {
      return false;
    }
  }
  return true;
}

// The line's end: a lead byte still waiting is a character by itself.
template <typename Emit>
void FinishUpperCasing(UpperCasingStream& stream, Emit emit) {
  if (stream.lead_waiting && !stream.text_ended) emit(stream.lead);
  stream.lead_waiting = false;
  stream.text_ended = true;
}

// Tries the window's character starts that have the needle's length of
// bytes after them, and keeps from the first one that has not. Before the
// line's end a lead byte at the window's end waits for its second byte.
bool SearchWindow(std::string& window, const std::string& needle, bool line_ended) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const auto* bytes = BytesOf(window);
  const std::size_t size = window.size();
  std::size_t at = 0;
  while (at + needle.size() <= size) {
    if (std::memcmp(bytes + at, needle.data(), needle.size()) == 0) return true;
    if (tables.lead_byte[bytes[at]] && at + 1 == size && !line_ended) break;
    at += LengthAt(tables, bytes, size, at);
  }
  window.erase(0, std::min(at, size));
  return false;
}

// Eight bytes at a time.
using Word = std::uint64_t;
constexpr Word kOnes = 0x0101010101010101u;
constexpr Word kTops = 0x8080808080808080u;

Word LoadWord(const unsigned char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first lead byte or NUL in text[from, size), or size.
std::size_t FindLeadByteOrNul(const NeedleSearch& search, const unsigned char* text,
                              std::size_t size, std::size_t from) {
  if (!search.code_page_has_lead_bytes) {
    const void* nul = std::memchr(text + from, '\0', size - from);
    return nul == nullptr ? size
                          : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - text);
  }
  const CodePageTables& tables = platform::CurrentCodePageTables();
  // Where every lead byte has its top bit, words of bytes from 0x01 to 0x7F
  // are passed over whole.
  const std::size_t step = search.lead_bytes_have_top_bit ? sizeof(Word) : size;
  std::size_t at = from;
  for (;;) {
    if (search.lead_bytes_have_top_bit) {
      while (size - at >= sizeof(Word)) {
        const Word word = LoadWord(text + at);
        if (((word - kOnes) | word) & kTops) break;
        at += sizeof(Word);
      }
    }
    const std::size_t end = size - at > step ? at + step : size;
    for (; at < end; ++at) {
      if (text[at] == 0 || tables.lead_byte[text[at]]) return at;
    }
    if (at == size) return size;
  }
}

// Whether a run of single-byte characters, going on from the line's run
// tail, holds the needle: every byte begins a character, and stands as it
// is once the upper-casing has ended, else as its form. Keeps the run's
// last bytes as the new tail.
bool RunHoldsNeedle(StreamedLineSearch& line, const unsigned char* run, std::size_t size,
                    const NeedleSearch& search) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  const std::string& needle = search.needle;
  const std::size_t length = needle.size();
  const bool cased = !line.casing.casing_ended;
  auto holds_at = [&](auto byte_at, std::size_t start) {
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned char byte = byte_at(start + i);
      if ((cased ? tables.upper_case[byte] : byte) != static_cast<unsigned char>(needle[i])) {
        return false;
      }
    }
    return true;
  };
  // Places that begin in the tail and end in the run.
  std::string& tail = line.run_tail;
  auto joined = [&](std::size_t at) {
    return at < tail.size() ? static_cast<unsigned char>(tail[at]) : run[at - tail.size()];
  };
  for (std::size_t start = 0; start < tail.size() && start + length <= tail.size() + size;
       ++start) {
    if (holds_at(joined, start)) return true;
  }
  auto in_run = [&](std::size_t at) { return run[at]; };
  for (std::size_t at = FindNeedleBytes(run, size, 0, search); at != kNotFound;
       at = FindNeedleBytes(run, size, at + 1, search)) {
    if (holds_at(in_run, at)) return true;
  }
  const std::size_t kept = length - 1;
  if (size >= kept) {
    tail.assign(reinterpret_cast<const char*>(run) + (size - kept), kept);
  } else {
    tail.append(reinterpret_cast<const char*>(run), size);
    if (tail.size() > kept) tail.erase(0, tail.size() - kept);
  }
  return false;
}

// SearchLinePiece for a single-byte needle: the runs of single-byte
// characters are searched as they lie; a double-byte character between two
// of them ends the first, and its form is asked until the upper-casing ends.
bool SearchRunsOfLinePiece(StreamedLineSearch& line, std::string_view piece,
                           const NeedleSearch& search, DoubleByteForms& forms) {
  const CodePageTables& tables = platform::CurrentCodePageTables();
  UpperCasingStream& casing = line.casing;
  const auto* text = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  auto take_double_byte = [&](unsigned char lead, unsigned char second) {
    unsigned char character[2] = {lead, second};
    if (!casing.casing_ended && !UpperCaseDoubleByte(character, &forms)) {
      casing.casing_ended = true;
    }
  };
  if (casing.text_ended || size == 0) return false;
  std::size_t at = 0;
  if (casing.lead_waiting) {
    casing.lead_waiting = false;
    if (text[0] == 0) {  // the lead byte ends the text, a character by itself
      casing.text_ended = true;
      return false;
    }
    take_double_byte(casing.lead, text[0]);
    at = 1;
  }
  while (at < size) {
    // Double-byte characters, one after another.
    if (tables.lead_byte[text[at]]) line.run_tail.clear();
    for (; at < size && tables.lead_byte[text[at]]; at += 2) {
      if (at + 1 == size) {
        casing.lead_waiting = true;
        casing.lead = text[at];
        return false;
      }
      if (text[at + 1] == 0) {  // the lead byte ends the text
        casing.text_ended = true;
        return false;
      }
      take_double_byte(text[at], text[at + 1]);
    }
    if (at == size) break;
    // Then a run of single-byte characters, up to the next lead byte.
    const std::size_t stop = FindLeadByteOrNul(search, text, size, at);
    if (RunHoldsNeedle(line, text + at, stop - at, search)) return true;
    if (stop < size && text[stop] == 0) {
      casing.text_ended = true;
      break;
    }
    at = stop;
  }
  return false;
}

}  // namespace

bool SearchLinePiece(StreamedLineSearch& line, std::string_view piece, const NeedleSearch& search,
                     DoubleByteForms& forms) {
  if (search.single_byte_needle) return SearchRunsOfLinePiece(line, piece, search, forms);
  // A few KiB at a time: the window never grows much beyond the needle.
  constexpr std::size_t kStepBytes = 4096;
  for (std::size_t at = 0; at < piece.size(); at += kStepBytes) {
    UpperCasePiece(line.casing, piece.substr(at, kStepBytes), forms, [&](unsigned char byte) {
      line.window.push_back(static_cast<char>(byte));
      return true;
    });
    if (SearchWindow(line.window, search.needle, false)) return true;
  }
  return false;
}

bool FinishLineSearch(StreamedLineSearch& line, const NeedleSearch& search) {
  // A lead byte still waiting is a character by itself: no single-byte
  // needle takes it, and the run tail is shorter than the needle.
  if (search.single_byte_needle) {
    line.casing.lead_waiting = false;
    line.casing.text_ended = true;
    return false;
  }
  FinishUpperCasing(line.casing, [&](unsigned char byte) {
    line.window.push_back(static_cast<char>(byte));
    return true;
  });
  return SearchWindow(line.window, search.needle, true);
}

void ReadNumberByte(NumberReading& number, unsigned char byte) {
  constexpr std::int64_t kLargestMagnitude =
      static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  switch (number.stage) {
    case NumberReading::kSpace:
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return;
      number.stage = NumberReading::kDigits;
      if (byte == '+' || byte == '-') {
        number.negative = byte == '-';
        return;
      }
      [[fallthrough]];
    case NumberReading::kDigits:
      if (byte < '0' || byte > '9') {
        number.stage = NumberReading::kDone;
        return;
      }
      number.magnitude = number.magnitude * 10 + (byte - '0');
      // Too large already: no later digit can bring it back.
      if (number.magnitude > kLargestMagnitude) number.stage = NumberReading::kDone;
      return;
    case NumberReading::kDone:
      return;
  }
}

std::int32_t ValueOf(const NumberReading& number) {
  const std::int64_t value = number.negative ? -number.magnitude : number.magnitude;
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

namespace {

// One upper-cased byte of the line; false once the rest can change nothing.
bool TakePrefixedLineByte(const CodePageTables& tables, PrefixedLineReading& line,
                          unsigned char byte) {
  const std::string& prefix = *line.prefix;
  if (line.seen < prefix.size() && byte != static_cast<unsigned char>(prefix[line.seen])) {
    line.ruled_out = true;
    return false;
  }
  ++line.seen;
  ReadNumberByte(line.at_start, byte);
  if (line.commas >= 1) ReadNumberByte(line.after_first_comma, byte);
  if (line.commas >= 2) ReadNumberByte(line.after_second_comma, byte);
  const bool starts_character = !line.second_byte_next;
  line.second_byte_next = starts_character && tables.lead_byte[byte];
  if (starts_character && byte == ',' && line.commas < 2) ++line.commas;
  return !(line.seen >= prefix.size() && line.commas == 2 &&
           line.after_second_comma.stage == NumberReading::kDone);
}

}  // namespace

bool ReadPrefixedLinePiece(PrefixedLineReading& line, std::string_view piece,
                           DoubleByteForms& forms) {
  if (line.ruled_out) return false;
  const CodePageTables& tables = platform::CurrentCodePageTables();
  return UpperCasePiece(
             line.casing, piece, forms,
             [&](unsigned char byte) { return TakePrefixedLineByte(tables, line, byte); }) &&
         !line.casing.text_ended;
}

bool FinishPrefixedLine(PrefixedLineReading& line, std::int32_t& first, std::int32_t& second) {
  if (!line.ruled_out) {
    const CodePageTables& tables = platform::CurrentCodePageTables();
    FinishUpperCasing(line.casing,
                      [&](unsigned char byte) { return TakePrefixedLineByte(tables, line, byte); });
  }
  if (line.ruled_out || line.seen < line.prefix->size()) return false;
  const NumberReading& width = line.commas == 0 ? line.at_start : line.after_first_comma;
  first = ValueOf(width);
  second = line.commas == 2 ? ValueOf(line.after_second_comma) : first;
  return true;
}

}  // namespace ansi_text

// Fuzz target for the character walk over ANSI texts: the searches, the
// upper-casing, the number reader and the path split, in each code page of
// the stand-in.
//
// Input: one byte of options (bit 0: Shift-JIS; else bit 1: code page 1252,
// else the stand-in's own single-byte one), one byte giving the length
// of a needle, the needle, then the text. Both may hold any byte, NUL too.
//
// The walk must stay inside the text, find only what a search over the
// character boundaries finds, keep a text's length and its boundaries when
// upper-casing it, and read a defined number from every position.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/ansi_text.h"
#include "plugin/data_set.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/models.h"

namespace {

using namespace ansi_text;
using korva_fuzz::ModelNumber;

constexpr std::uint8_t kShiftJis = 0x01;
constexpr std::uint8_t kWestern = 0x02;

// Bytes of the character at `at`, from the platform's own answer: a lead
// byte and the byte after it, unless the lead byte ends the text.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  return platform::IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2
                                                                                             : 1;
}

// Where each character starts, by a walk that trusts nothing but
// CharacterLength and checks each step stays inside the text.
std::vector<std::size_t> CharacterStarts(const std::string& text, bool shift_jis) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterLength(text, at);
    FUZZ_CHECK(length == 1 || length == 2);
    FUZZ_CHECK(at + length <= text.size());
    if (!shift_jis) FUZZ_CHECK(length == 1);
    starts.push_back(at);
    at += length;
  }
  return starts;
}

bool IsLoneCharacter(const std::string& text, std::size_t at, char ch) {
  return text[at] == ch && CharacterLength(text, at) == 1;
}

// Evenly spread boundaries (or positions) at which a search is also started:
// a bounded number, so that the checks stay linear in the text's length.
constexpr std::size_t kSpreadStarts = 8;

void CheckSearches(const std::string& text, const std::vector<std::size_t>& starts, char ch) {
  // next[i]: the first lone `ch` at or after boundary i; next[starts.size()]
  // stands for the end of the text. One pass from the back.
  std::vector<std::size_t> next(starts.size() + 1, kNotFound);
  for (std::size_t i = starts.size(); i-- > 0;) {
    next[i] = IsLoneCharacter(text, starts[i], ch) ? starts[i] : next[i + 1];
  }
  std::size_t last = kNotFound;
  for (std::size_t at : starts) {
    if (IsLoneCharacter(text, at, ch)) last = at;
  }
  FUZZ_CHECK(FindFirstCharacter(text, ch) == next[0]);
  FUZZ_CHECK(FindLastCharacter(text, ch) == last);

  // Every occurrence in turn, each search starting just after the one before
  // (a lone `ch` is one byte, so the next boundary follows it): the searches
  // cover disjoint runs of the text.
  std::size_t i = 0;
  while (true) {
    const std::size_t from = i < starts.size() ? starts[i] : text.size();
    const std::size_t found = FindFirstCharacter(text, ch, from);
    FUZZ_CHECK(found == next[i]);
    if (found == kNotFound) break;
    while (starts[i] != found) ++i;
    ++i;
  }
  // And from a few boundaries anywhere.
  for (std::size_t k = 0; k < kSpreadStarts && !starts.empty(); ++k) {
    const std::size_t index = k * starts.size() / kSpreadStarts;
    FUZZ_CHECK(FindFirstCharacter(text, ch, starts[index]) == next[index]);
  }
  FUZZ_CHECK(FindFirstCharacter(text, ch, text.size()) == kNotFound);
}

// A number as the entry lookup reads it: the bytes from `from` given to
// ReadNumberByte (once it is done no byte changes it), then ValueOf.
std::int32_t ReadNumberAsTheLookupDoes(const std::string& text, std::size_t from) {
  NumberReading number;
  for (std::size_t at = from; at < text.size() && number.stage != NumberReading::kDone; ++at) {
    ReadNumberByte(number, static_cast<unsigned char>(text[at]));
  }
  return ValueOf(number);
}

// The number reader from where the lookup starts it (after each comma), from
// a few positions anywhere, and from the end and beyond. The runs read after
// different commas do not overlap, so this stays linear.
void CheckNumbers(const std::string& text) {
  std::vector<std::size_t> positions = {0, text.size(), text.size() + 1};
  for (std::size_t k = 1; k < kSpreadStarts; ++k) positions.push_back(k * text.size() / kSpreadStarts);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == ',') positions.push_back(at + 1);
  }
  for (std::size_t at : positions) {
    FUZZ_CHECK(ReadNumberAsTheLookupDoes(text, at) == ModelNumber(text, at));
  }
}

bool ModelContains(const std::string& text, const std::vector<std::size_t>& starts,
                   const std::string& needle) {
  if (needle.empty()) return true;
  for (std::size_t at : starts) {
    if (text.size() - at >= needle.size() && text.compare(at, needle.size(), needle) == 0) {
      return true;
    }
  }
  return false;
}

bool ModelTextContains(std::string text, const std::string& needle, bool shift_jis) {
  UpperCaseText(text);
  return ModelContains(text, CharacterStarts(text, shift_jis), needle);
}

// The listing test's searches of one line's text, upper-cased: the whole
// line at once, and in pieces as a line longer than one read comes (cut in
// two, and one to three bytes at a time), each against the model on the
// upper-cased text. Then the text as a run of lines, its line feeds ending
// them.
void CheckLineSearches(const std::string& text, const std::string& needle, bool shift_jis) {
  const bool expected = ModelTextContains(text.substr(0, text.find('\0')), needle, shift_jis);
  const NeedleSearch search = PrepareNeedleSearch(needle);
  SearchScratch scratch;
  FUZZ_CHECK(UpperCasedLineContains(text, search, scratch) == expected);
  auto streamed = [&](std::size_t piece_bytes) {
    StreamedLineSearch line;
    for (std::size_t at = 0; at < text.size(); at += piece_bytes) {
      if (SearchLinePiece(line, std::string_view(text).substr(at, piece_bytes), search,
                          scratch.forms)) {
        return true;
      }
    }
    return FinishLineSearch(line, search);
  };
  FUZZ_CHECK(streamed(text.size() / 2 + 1) == expected);
  for (const std::size_t piece_bytes : {1, 2, 3}) FUZZ_CHECK(streamed(piece_bytes) == expected);

  bool in_some_line = false;
  for (const std::string& line : korva_fuzz::ModelLineTexts(text)) {
    in_some_line = in_some_line || ModelTextContains(line, needle, shift_jis);
  }
  FUZZ_CHECK(UpperCasedLinesContain(text, search, scratch) == in_some_line);
}

// The bytes of a needle without lead bytes: each byte of the text the
// needle's, or (not a lead byte) upper-cased to it. The first such place
// from a few positions on, against a plain search for every place.
void CheckNeedleBytes(const std::string& text, const std::string& needle) {
  const NeedleSearch search = PrepareNeedleSearch(needle);
  if (!search.single_byte_needle) return;
  auto stands_for = [](char byte, char wanted) {
    unsigned char character = static_cast<unsigned char>(byte);
    if (byte == wanted) return true;
    if (platform::IsLeadByte(character) || !platform::UpperCaseCharacter(&character, 1)) {
      return false;
    }
    return character == static_cast<unsigned char>(wanted);
  };
  // next[i]: the first place at or after i.
  std::vector<std::size_t> next(text.size() + 2, kNotFound);
  for (std::size_t at = text.size() + 1; at-- > 0;) {
    bool holds = at + needle.size() <= text.size();
    for (std::size_t i = 0; holds && i < needle.size(); ++i) {
      holds = stands_for(text[at + i], needle[i]);
    }
    next[at] = holds ? at : next[at + 1];
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t k = 0; k <= kSpreadStarts; ++k) {
    const std::size_t from = k * (text.size() + 1) / kSpreadStarts;
    FUZZ_CHECK(FindNeedleBytes(bytes, text.size(), from, search) == next[from]);
  }
}

// The upper-case form of a single-byte character: a-z become A-Z in every
// code page; in 1252 also a-grave to thorn but the division sign, s, oe and
// z with caron (0x9A 0x9C 0x9E), and y with diaeresis (0xFF, to 0x9F).
unsigned char ModelSingleByteForm(unsigned char byte, bool western) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 'a' + 'A');
  if (!western) return byte;
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<unsigned char>(byte - 0x20);
  if (byte == 0x9A || byte == 0x9C || byte == 0x9E) return static_cast<unsigned char>(byte - 0x10);
  if (byte == 0xFF) return 0x9F;
  return byte;
}

void CheckUpperCasing(const std::string& text, const std::vector<std::size_t>& starts,
                      bool shift_jis, bool western) {
  std::string upper = text;
  UpperCaseText(upper);
  FUZZ_CHECK(upper.size() == text.size());
  FUZZ_CHECK(CharacterStarts(upper, shift_jis) == starts);
  std::string twice = upper;
  UpperCaseText(twice);
  FUZZ_CHECK(twice == upper);

  // A single-byte character changes only to its form. Before a refused
  // double-byte character, that is.
  for (std::size_t at : starts) {
    if (CharacterLength(text, at) != 1) continue;
    const auto before = static_cast<unsigned char>(text[at]);
    const auto after = static_cast<unsigned char>(upper[at]);
    if (before == after) continue;
    FUZZ_CHECK(after == ModelSingleByteForm(before, western));
  }
  if (!shift_jis) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      const auto byte = static_cast<unsigned char>(text[at]);
      FUZZ_CHECK(static_cast<unsigned char>(upper[at]) == ModelSingleByteForm(byte, western));
    }
  }
}

void CheckPathSplit(const std::string& path) {
  const DspPath split = SplitDspPath(path);
  const std::size_t separator = FindLastCharacter(path, '\\');
  const std::string file_name = separator == kNotFound ? path : path.substr(separator + 1);
  FUZZ_CHECK(split.folder == (separator == kNotFound ? std::string() : path.substr(0, separator)));

  const std::size_t dot = FindLastCharacter(file_name, '.');
  std::string base_name = dot == kNotFound ? file_name : file_name.substr(0, dot);
  FUZZ_CHECK(split.list_key.size() == base_name.size() + 1);
  FUZZ_CHECK(split.list_key.back() == ',');
  UpperCaseText(base_name);
  FUZZ_CHECK(split.list_key.compare(0, base_name.size(), base_name) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::stand_in;
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const bool shift_jis = (options & kShiftJis) != 0;
  const bool western = !shift_jis && (options & kWestern) != 0;
  const std::string needle = input.TakeBytes(input.TakeByte());
  const std::string text = input.TakeRest();
  SelectCodePage(shift_jis ? CodePage::kShiftJis
                           : western ? CodePage::kWestern : CodePage::kSingleByte);

  const std::vector<std::size_t> starts = CharacterStarts(text, shift_jis);
  for (char ch : {'\\', '.', ',', text.empty() ? '\0' : text[0]}) CheckSearches(text, starts, ch);

  CheckLineSearches(text, needle, shift_jis);
  CheckNeedleBytes(text, needle);

  CheckUpperCasing(text, starts, shift_jis, western);

  CheckNumbers(text);

  CheckPathSplit(text);
  CheckPathSplit(needle + "\\" + text);
  return 0;
}

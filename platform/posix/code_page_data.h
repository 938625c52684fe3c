// What the stand-in knows of each code page it plays, as data: the bytes that
// lead a double-byte character and the second bytes that may follow one, the
// characters the case mapping refuses, the upper-case forms, and the UTF-16
// unit of each single byte from 0x80 that spells one exactly. A character is
// named by its code: a single byte, or lead byte * 256 + second byte.
//
// Plain C++ over the tables alone, so that a Windows test can hold the
// stand-in's answers to the real platform's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::stand_in {

struct ByteRun {
  unsigned char first, last;
};
// The codes first..last are the codes first_form..first_form + (last - first)
// once upper-cased.
struct CaseRun {
  std::uint16_t first, last, first_form;
};
struct CodeRun {
  std::uint16_t first, last;
};
// The bytes first..last spell the units first_unit.. one each.
struct UnitRun {
  unsigned char first, last;
  char16_t first_unit;
};

template <typename Run>
struct Runs {
  const Run* items;
  std::size_t count;
  const Run* begin() const { return items; }
  const Run* end() const { return items + count; }
};
template <typename Run, std::size_t kCount>
constexpr Runs<Run> RunsOf(const Run (&runs)[kCount]) {
  return {runs, kCount};
}

struct CodePageData {
  Runs<ByteRun> lead_bytes;
  Runs<ByteRun> trail_bytes;  // the second bytes any lead byte may take
  Runs<CodeRun> refused;      // single bytes, and pairs of a lead and a trail byte
  Runs<CaseRun> upper_case;   // only the characters whose form differs
  Runs<UnitRun> units;        // bytes from 0x80 that are a character by themselves
};

// Code pages 932 and 1252, as the platform answers (code_page_data.inc).
const CodePageData& ShiftJisData();
const CodePageData& WesternData();
// The stand-in's own single-byte code page: each byte one character, only
// a-z have case, and the bytes from 0x80 spell U+0080-U+00FF (Latin-1).
const CodePageData& SingleByteData();

bool IsLeadByteIn(const CodePageData& data, unsigned char byte);
// As platform::UpperCaseCharacter: the form in place; false when the
// character is refused (a lead byte alone, a pair whose second byte is no
// trail byte, a code without a character).
bool UpperCaseCharacterIn(const CodePageData& data, unsigned char* character, std::size_t length);
// The single byte that spells `unit` exactly; false when none does.
bool ByteOfUnitIn(const CodePageData& data, char16_t unit, unsigned char& byte);

}  // namespace platform::stand_in

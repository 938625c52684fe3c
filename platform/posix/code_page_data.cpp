/*
 * Answers questions about a code page by searching its tables of inclusive runs: which bytes lead
 * a pair, what a character's upper-case form is, which byte spells a UTF-16 unit. Each query is
 * given the table set to search, so the functions keep no state of their own. A code outside the
 * runs is an ordinary answer: no lead byte, not refused, or without case.
 */
#include "platform/posix/code_page_data.h"

namespace platform::stand_in {
namespace {

// Code pages 932 and 1252, made from the platform's answers under Wine by
// scripts/code-page-data.sh.
#include "platform/posix/code_page_data.inc"

// The stand-in's own: no platform table stands behind it.
constexpr CaseRun kSingleByteUpperCase[] = {{0x0061, 0x007A, 0x0041}};
constexpr UnitRun kSingleByteUnits[] = {{0x80, 0xFF, 0x0080}};

// The empty lists for lead bytes, trail bytes and refused codes match nothing, so every byte is a
// character by itself.
constexpr CodePageData kSingleByteCodePage = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0},
                                              RunsOf(kSingleByteUpperCase),
                                              RunsOf(kSingleByteUnits)};

template <typename Run>
bool InRuns(const Runs<Run>& runs, unsigned code) {
  for (const Run& run : runs) {
    if (code >= run.first && code <= run.last) return true;
  }
  return false;
}

}  // namespace

const CodePageData& ShiftJisData() { return kShiftJisCodePage; }
const CodePageData& WesternData() { return kWesternCodePage; }
const CodePageData& SingleByteData() { return kSingleByteCodePage; }

bool IsLeadByteIn(const CodePageData& data, unsigned char byte) {
  return InRuns(data.lead_bytes, byte);
}

bool UpperCaseCharacterIn(const CodePageData& data, unsigned char* character, std::size_t length) {
  unsigned code = character[0];
  if (length == 2) {
    if (!IsLeadByteIn(data, character[0]) || !InRuns(data.trail_bytes, character[1])) return false;
    code = code * 256u + character[1];
  } else if (length != 1 || IsLeadByteIn(data, character[0])) {
    return false;
  }
  // Tested before anything is written, so a refused character keeps its bytes.
  if (InRuns(data.refused, code)) return false;
  for (const CaseRun& run : data.upper_case) {
    if (code >= run.first && code <= run.last) {
      // The offset within the run carries over: in the single-byte page 0x63 becomes 0x41 + (0x63
      // - 0x61) = 0x43.
      const unsigned form = run.first_form + (code - run.first);
      if (length == 1) {
        character[0] = static_cast<unsigned char>(form);
      } else {
        character[0] = static_cast<unsigned char>(form >> 8);
        character[1] = static_cast<unsigned char>(form & 0xFF);
      }
      break;
    }
  }
  return true;
}

bool ByteOfUnitIn(const CodePageData& data, char16_t unit, unsigned char& byte) {
  if (unit < 0x80) {  // ASCII is itself in every code page played here
    byte = static_cast<unsigned char>(unit);
    return true;
  }
  for (const UnitRun& run : data.units) {
    // A run stores only its first unit, so the last follows from the byte count: 0x80-0xFF
    // starting at 0x0080 ends at 0x0080 + 0x7F = 0x00FF.
    const unsigned last_unit = run.first_unit + (run.last - run.first);
    if (unit >= run.first_unit && unit <= last_unit) {
      byte = static_cast<unsigned char>(run.first + (unit - run.first_unit));
      return true;
    }
  }
  return false;
}

}  // namespace platform::stand_in

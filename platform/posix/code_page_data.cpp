#include "platform/posix/code_page_data.h"

namespace platform::stand_in {
namespace {

// The cased double-byte letters of Shift-JIS: full-width Latin, Greek and
// Cyrillic; half-width katakana are the single bytes 0xA1-0xDF.
constexpr ByteRun kShiftJisLeadBytes[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr ByteRun kShiftJisTrailBytes[] = {{0x40, 0x7E}, {0x80, 0xFC}};
constexpr CaseRun kShiftJisUpperCase[] = {
    {0x0061, 0x007A, 0x0041},  // a-z
    {0x8281, 0x829A, 0x8260},  // full-width a-z
    {0x83BF, 0x83D6, 0x839F},  // Greek alpha-omega
    {0x8470, 0x847E, 0x8440},  // Cyrillic a-n
    {0x8480, 0x8491, 0x844F},  // Cyrillic o-ya (0x847F is not a character)
};
constexpr UnitRun kShiftJisUnits[] = {{0xA1, 0xDF, 0xFF61}};

constexpr CaseRun kSingleByteUpperCase[] = {{0x0061, 0x007A, 0x0041}};
constexpr UnitRun kSingleByteUnits[] = {{0x80, 0xFF, 0x0080}};

constexpr CodePageData kShiftJis = {RunsOf(kShiftJisLeadBytes), RunsOf(kShiftJisTrailBytes),
                                {nullptr, 0}, RunsOf(kShiftJisUpperCase), RunsOf(kShiftJisUnits)};
constexpr CodePageData kSingleByte = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0},
                                  RunsOf(kSingleByteUpperCase), RunsOf(kSingleByteUnits)};

template <typename Run>
bool InRuns(const Runs<Run>& runs, unsigned code) {
  for (const Run& run : runs) {
    if (code >= run.first && code <= run.last) return true;
  }
  return false;
}

}  // namespace

const CodePageData& ShiftJisData() { return kShiftJis; }
const CodePageData& SingleByteData() { return kSingleByte; }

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
  if (InRuns(data.refused, code)) return false;
  for (const CaseRun& run : data.upper_case) {
    if (code >= run.first && code <= run.last) {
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
    const unsigned last_unit = run.first_unit + (run.last - run.first);
    if (unit >= run.first_unit && unit <= last_unit) {
      byte = static_cast<unsigned char>(run.first + (unit - run.first_unit));
      return true;
    }
  }
  return false;
}

}  // namespace platform::stand_in

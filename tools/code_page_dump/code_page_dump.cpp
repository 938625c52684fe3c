// Prints the platform's answers for every character of the system's ANSI
// code page, asked through the plug-in's own platform layer (linked in), so
// that they are exactly those of korvaDSP.spi. scripts/code-page-data.sh runs
// it under Wine and makes the stand-in's tables from what it prints.
//
// One fact a line, in hexadecimal, only where a character is not simply
// itself:
//   code-page 932
//   lead 81             a lead byte
//   upper 61 41         a single byte and its upper-case form
//   refused A0          a single byte the case mapping refuses
//   upper 8281 8260     a lead and a second byte, and their form
//   refused 8100        a pair the case mapping refuses
//   unit 80 20AC        a single byte from 0x80 that spells one UTF-16 unit exactly
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

void PrintSingleBytes() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (platform::IsLeadByte(static_cast<unsigned char>(byte))) {
      std::printf("lead %02X\n", byte);
      continue;
    }
    unsigned char character = static_cast<unsigned char>(byte);
    if (!platform::UpperCaseCharacter(&character, 1)) {
      std::printf("refused %02X\n", byte);
    } else if (character != byte) {
      std::printf("upper %02X %02X\n", byte, character);
    }
  }
}

void PrintPairs() {
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (!platform::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned second = 0; second < 256; ++second) {
      unsigned char character[2] = {static_cast<unsigned char>(lead),
                                    static_cast<unsigned char>(second)};
      if (!platform::UpperCaseCharacter(character, 2)) {
        std::printf("refused %02X%02X\n", lead, second);
      } else if (character[0] != lead || character[1] != second) {
        std::printf("upper %02X%02X %02X%02X\n", lead, second, character[0], character[1]);
      }
    }
  }
}

// The units that the exact conversion the UTF-16 exports use gives one byte
// from 0x80 (a lone surrogate is refused by it).
void PrintUnitsOfSingleBytes() {
  for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
    std::string ansi;
    if (platform::ConvertToAnsiExactly(std::u16string(1, static_cast<char16_t>(unit)), ansi) &&
        ansi.size() == 1) {
      std::printf("unit %02X %04X\n", static_cast<unsigned char>(ansi[0]), unit);
    }
  }
}

}  // namespace

int main() {
  std::printf("code-page %u\n", GetACP());
  PrintSingleBytes();
  PrintPairs();
  PrintUnitsOfSingleBytes();
  return std::fflush(stdout) == 0 ? 0 : 1;
}

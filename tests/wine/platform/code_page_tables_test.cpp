// The code page's tables, built when the library loads, against the
// platform's own answer for each byte and each double-byte character of code
// page 932. The core is linked in here, its Windows platform layer included,
// so the tables and walks are exactly those of korvaDSP.spi.
// Run with LANG=ja_JP.UTF-8, which gives Wine's processes code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "plugin/ansi_text.h"
#include "tests/support/line_start.h"
#include "tests/support/plain_walk.h"

namespace {

constexpr UINT kShiftJis = 932;

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[8];
  for (const char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(byte));
    text += digits;
  }
  return text;
}

using plain_walk::PlainUpperCase;

class CodePageTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), kShiftJis) << "these tests need code page 932: run with LANG=ja_JP.UTF-8";
  }
  const platform::CodePageTables& tables_ = platform::CurrentCodePageTables();
  // One search's worth of forms, met again and again across the characters.
  ansi_text::SearchScratch scratch_;
};

TEST_F(CodePageTablesTest, LeadBytesAreTheCodePagesForEveryByte) {
  int lead_bytes = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool lead = IsDBCSLeadByteEx(kShiftJis, static_cast<BYTE>(byte)) != FALSE;
    EXPECT_EQ(tables_.lead_byte[byte], lead) << "byte " << byte;
    lead_bytes += lead ? 1 : 0;
  }
  EXPECT_EQ(lead_bytes, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
}

TEST_F(CodePageTablesTest, SingleByteFormsAreThePlatformsForEveryByte) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (tables_.lead_byte[byte]) continue;
    unsigned char expected = static_cast<unsigned char>(byte);
    if (!platform::UpperCaseCharacter(&expected, 1)) expected = static_cast<unsigned char>(byte);
    EXPECT_EQ(tables_.upper_case[byte], expected) << "byte " << byte;
    // In code page 932 only a-z have a single-byte upper-case form.
    const bool lower_ascii = byte >= 'a' && byte <= 'z';
    EXPECT_EQ(tables_.upper_case[byte], lower_ascii ? byte - 'a' + 'A' : byte) << "byte " << byte;
  }
}

// Every lead byte with every second byte, at the start of a line, inside
// it, and as the needle: the walks over the tables, with the forms they
// keep, give what the walk that asks the platform about each character gives,
// whether a line is searched whole, a byte at a time or among other lines.
TEST_F(CodePageTablesTest, DoubleByteCharactersWalkAsThePlatformAnswers) {
  int cased = 0;
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (IsDBCSLeadByteEx(kShiftJis, static_cast<BYTE>(lead)) == FALSE) continue;
    for (unsigned second = 0; second < 256; ++second) {
      const std::string character{static_cast<char>(lead), static_cast<char>(second)};
      const std::string line = "a" + character + "b,1";
      const std::string text(ansi_text::TextOfLine(line));
      const std::string plain = PlainUpperCase(text);
      SCOPED_TRACE("line " + Hex(line) + ", upper-cased " + Hex(plain));

      std::string fast = text;
      ansi_text::UpperCaseText(fast, &scratch_.forms);
      ASSERT_EQ(Hex(fast), Hex(plain));
      cased += plain.compare(1, 2, character) != 0 ? 1 : 0;
      // A form is a double-byte character again: upper-casing moves no
      // character boundary, as the searches take it.
      unsigned char form[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(second)};
      if (platform::UpperCaseCharacter(form, 2)) {
        ASSERT_TRUE(tables_.lead_byte[form[0]]) << "form " << Hex(std::string(form, form + 2));
      }

      // The line begins with its own upper-cased form, and with none that
      // differs from it in the character's bytes.
      const std::string key = plain.substr(0, 4);
      ASSERT_TRUE(line_start::UpperCasedLineBeginsWith(line, key, scratch_.forms));
      for (std::size_t flipped = 1; flipped < key.size() && flipped < 3; ++flipped) {
        std::string other = key;
        other[flipped] = static_cast<char>(other[flipped] ^ 0x01);
        ASSERT_FALSE(line_start::UpperCasedLineBeginsWith(line, other, scratch_.forms))
            << "key " << Hex(other);
      }

      // Searched from inside a longer line, as the listing test does.
      const std::string longer = "xx" + line;
      std::string upper_longer = PlainUpperCase(longer.substr(0, longer.find('\0')));
      for (const std::string& needle : {plain.substr(1, 3), plain.substr(2, 2), character + "b"}) {
        const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(needle);
        const bool expected = plain_walk::PlainContains(upper_longer, needle);
        ASSERT_EQ(ansi_text::UpperCasedLineContains(longer, search, scratch_), expected)
            << "needle " << Hex(needle);
        // As a line that comes a byte at a time, and among other lines.
        ansi_text::StreamedLineSearch streamed;
        bool found = false;
        for (std::size_t at = 0; at < longer.size() && !found; ++at) {
          found = ansi_text::SearchLinePiece(streamed, std::string_view(longer).substr(at, 1),
                                             search, scratch_.forms);
        }
        found = found || ansi_text::FinishLineSearch(streamed, search);
        ASSERT_EQ(found, expected) << "needle " << Hex(needle) << ", a byte at a time";
        if (second != '\n' && second != '\r') {
          const std::string other = "\x83\x5C" "1";
          const std::string run = other + "\r\n" + longer + "\r\n" + other + "\n";
          ASSERT_EQ(ansi_text::UpperCasedLinesContain(run, search, scratch_),
                    expected || plain_walk::PlainContains(PlainUpperCase(other), needle))
              << "needle " << Hex(needle) << ", among other lines";
        }
      }
    }
  }
  // Full-width Latin, Greek and Cyrillic letters at the least.
  EXPECT_GE(cased, 26 + 24 + 33);
}

}  // namespace

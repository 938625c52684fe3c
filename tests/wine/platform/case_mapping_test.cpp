// The stand-in's code-page tables (platform/posix/code_page_data) against the
// real platform, in code page 932 or 1252, whichever the process has: for
// every byte and every lead byte with every second byte, the table must give
// what the plug-in's own platform layer gives (it is linked in here, exactly
// as korvaDSP.spi has it), and the real korvaDSP.spi must find each character
// in a list where the table says the stand-in finds it, and nowhere else.
// Run with LANG=ja_JP.UTF-8 (code page 932) and with LANG=C.UTF-8 (1252).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/code_page_data.h"
#include "platform_fixture.h"

namespace {

using platform::stand_in::CodePageData;
using wine_test::DataSet;
using wine_test::Hex;

// The stand-in's table of the process's code page; null for another one.
const CodePageData* StandInData() {
  switch (GetACP()) {
    case 932:
      return &platform::stand_in::ShiftJisData();
    case 1252:
      return &platform::stand_in::WesternData();
    default:
      return nullptr;
  }
}

std::string HexOf(unsigned code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, code < 0x100 ? "%02X" : "%04X", code);
  return digits;
}

// One answer of a case mapping for a character: its form, or refused.
struct Answer {
  bool taken;
  unsigned char form[2];
  bool operator==(const Answer& other) const {
    return taken == other.taken &&
           (!taken || (form[0] == other.form[0] && form[1] == other.form[1]));
  }
};

Answer PlatformAnswer(const std::string& character) {
  Answer answer{false, {static_cast<unsigned char>(character[0]), 0}};
  if (character.size() == 2) answer.form[1] = static_cast<unsigned char>(character[1]);
  answer.taken = platform::UpperCaseCharacter(answer.form, character.size());
  return answer;
}

Answer TableAnswer(const CodePageData& data, const std::string& character) {
  Answer answer{false, {static_cast<unsigned char>(character[0]), 0}};
  if (character.size() == 2) answer.form[1] = static_cast<unsigned char>(character[1]);
  answer.taken = platform::stand_in::UpperCaseCharacterIn(data, answer.form, character.size());
  return answer;
}

// Every character of the code page: each single byte that leads nothing, and
// each lead byte with each second byte.
std::vector<std::string> EveryCharacter() {
  std::vector<std::string> characters;
  for (unsigned first = 0; first < 256; ++first) {
    if (!platform::IsLeadByte(static_cast<unsigned char>(first))) {
      characters.push_back(std::string(1, static_cast<char>(first)));
      continue;
    }
    for (unsigned second = 0; second < 256; ++second) {
      characters.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  return characters;
}

unsigned CodeOf(const std::string& character) {
  unsigned code = 0;
  for (const char byte : character) code = code * 256 + static_cast<unsigned char>(byte);
  return code;
}

// The stand-in's walk over a text with its table: upper-casing that ends at
// a lone lead byte at the end or at a refused pair, and a search that starts
// only where a character starts.
std::string UpperCasedByTable(const CodePageData& data, std::string text) {
  for (std::size_t at = 0; at < text.size();) {
    auto* character = reinterpret_cast<unsigned char*>(&text[at]);
    if (platform::stand_in::IsLeadByteIn(data, character[0])) {
      if (at + 1 == text.size() ||
          !platform::stand_in::UpperCaseCharacterIn(data, character, 2)) {
        break;
      }
      at += 2;
    } else {
      platform::stand_in::UpperCaseCharacterIn(data, character, 1);
      at += 1;
    }
  }
  return text;
}
bool ContainsByTable(const CodePageData& data, const std::string& text, const std::string& key) {
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, key.size(), key) == 0) return true;
    const bool lead = platform::stand_in::IsLeadByteIn(data, static_cast<unsigned char>(text[at]));
    at += lead && at + 1 < text.size() ? 2 : 1;
  }
  return false;
}

class CaseMappingTest : public wine_test::PluginTest {
 protected:
  void SetUp() override {
    data_ = StandInData();
    ASSERT_NE(data_, nullptr) << "code page " << GetACP()
                              << ": run with LANG=ja_JP.UTF-8 (932) or LANG=C.UTF-8 (1252)";
    PluginTest::SetUp();
  }
  const CodePageData* data_ = nullptr;
};

TEST_F(CaseMappingTest, TheTableAnswersEveryCharacterAsThePlatform) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    ASSERT_EQ(platform::stand_in::IsLeadByteIn(*data_, value), platform::IsLeadByte(value))
        << "lead byte " << HexOf(byte);
  }
  int cased = 0;
  int refused = 0;
  for (const std::string& character : EveryCharacter()) {
    const Answer platform_answer = PlatformAnswer(character);
    EXPECT_TRUE(TableAnswer(*data_, character) == platform_answer)
        << "character " << HexOf(CodeOf(character));
    const bool kept = platform_answer.form[0] == static_cast<unsigned char>(character[0]) &&
                      (character.size() == 1 ||
                       platform_answer.form[1] == static_cast<unsigned char>(character[1]));
    refused += platform_answer.taken ? 0 : 1;
    cased += platform_answer.taken && !kept ? 1 : 0;
  }
  std::printf("code page %u: %d characters upper-cased, %d refused\n", GetACP(), cased, refused);
}

// Each unit that the exact conversion of the UTF-16 exports spells as one
// byte from 0x80 is spelled so by the stand-in, and no other unit is.
TEST_F(CaseMappingTest, TheTableSpellsEachUnitAsThePlatformInOneByte) {
  for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
    std::string ansi;
    const bool one_byte =
        platform::ConvertToAnsiExactly(std::u16string(1, static_cast<char16_t>(unit)), ansi) &&
        ansi.size() == 1;
    unsigned char byte = 0;
    const bool spelled =
        platform::stand_in::ByteOfUnitIn(*data_, static_cast<char16_t>(unit), byte);
    EXPECT_EQ(spelled, one_byte) << "U+" << HexOf(unit);
    if (spelled && one_byte) {
      EXPECT_EQ(byte, static_cast<unsigned char>(ansi[0])) << "U+" << HexOf(unit);
    }
  }
}

// Bytes a name or a list line cannot hold as they stand: NUL ends a text, a
// line feed a line, 0x1A the list; a lone backslash would end the folder.
bool CanStandInANameAndALine(const std::string& character) {
  for (const char byte : character) {
    if (byte == '\0' || byte == '\n' || byte == '\x1A') return false;
  }
  return character != "\\";
}

// For every character c, the real plug-in's IsSupported in two lists:
// the name P=c a against the line P=F A, where F is the platform's form of c,
// and the name R=F A against the line R=c a. The stand-in's answer comes from
// its table: the name's list key, upper-cased, in the upper-cased line. A
// character upper-cased alike finds its line both ways; a refused one ends
// upper-casing, so that a stays apart from A and neither is found.
TEST_F(CaseMappingTest, ThePluginFindsEveryCharacterWhereTheTableSaysTheStandInDoes) {
  std::vector<std::vector<std::string>> groups;  // by first byte
  unsigned last_first = 256;
  for (const std::string& character : EveryCharacter()) {
    if (!CanStandInANameAndALine(character)) continue;
    const unsigned first = character.size() == 2 ? static_cast<unsigned char>(character[0]) : 0;
    if (groups.empty() || first != last_first) groups.emplace_back();
    last_first = first;
    groups.back().push_back(character);
  }

  DataSet set;
  set.Write("DATA\\Object\\CHAR.PAL", wine_test::PaletteBytes());
  const std::string folder = set.PathOf("DATA\\PICS\\");
  int asked = 0;
  int found = 0;
  for (const std::vector<std::string>& group : groups) {
    struct Probe {
      std::string name;
      std::string line;
    };
    std::vector<Probe> probes;
    std::string list;
    for (const std::string& character : group) {
      const Answer form = PlatformAnswer(character);
      const std::string upper(reinterpret_cast<const char*>(form.form), character.size());
      const std::string code = HexOf(CodeOf(character));
      probes.push_back({"P" + code + "=" + character + "a", "P" + code + "=" + upper + "A,1,1"});
      probes.push_back({"R" + code + "=" + upper + "A", "R" + code + "=" + character + "a,1,1"});
    }
    for (const Probe& probe : probes) list += probe.line + "\r\n";
    set.Write("DATA\\DSP.LST", list);
    for (const Probe& probe : probes) {
      const std::string key = UpperCasedByTable(*data_, probe.name) + ",";
      const bool stand_in_finds = ContainsByTable(*data_, UpperCasedByTable(*data_, probe.line), key);
      const int supported = plugin_.IsSupported((folder + probe.name + ".DSP").c_str(), 0);
      EXPECT_EQ(supported, stand_in_finds ? 1 : 0)
          << "name " << Hex(probe.name) << ", line " << Hex(probe.line);
      ++asked;
      found += supported == 1 ? 1 : 0;
    }
    set.Remove("DATA\\DSP.LST");
  }
  std::printf("code page %u: %d names asked, %d found\n", GetACP(), asked, found);
}

}  // namespace

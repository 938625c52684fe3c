// The internals under the lookup, where a table of texts is clearer than a
// data set: the character walk (ansi_text), the path split (SplitDspPath)
// and the pattern list's line reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "plugin/line_reader.h"
#include "plugin/ansi_text.h"
#include "plugin/data_set.h"
#include "tests/lookup/lookup_fixture.h"

using namespace std::string_literals;
using platform::stand_in::CodePage;

namespace {

// --- SplitDspPath -------------------------------------------------------------

struct SplitCase {
  const char* label;
  CodePage code_page;
  std::string path;
  std::string folder;
  // The upper-cased base name with a comma added, ready to be searched for in a list line. An
  // empty base name leaves just ",".
  std::string list_key;
};
// GoogleTest finds this overload by the argument's type and prints the label in place of the raw
// fields.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

constexpr CodePage kSingle = CodePage::kSingleByte;
constexpr CodePage kSjis = CodePage::kShiftJis;
constexpr CodePage kWestern = CodePage::kWestern;

// The last separator character ends the folder, and the last dot after it ends the base name. In
// "C:\D\FOO.BAR.DSP" the cuts give "C:\D" and "FOO.BAR,", while a dot in the folder cuts nothing.
// Which bytes are separators depends on the code page: in "C:\D", 0x95, "\FOO.DSP" under
// Shift-JIS, 0x95 takes the backslash as its second byte, so the folder is only "C:" and the key
// starts with "D". Upper-casing stops at a pair the code page refuses, which is why " cd" stays
// lower-case in the last row.
const SplitCase kSplitCases[] = {
    {"PlainPath", kSingle, "C:\\GAME\\DSP\\FOO.DSP", "C:\\GAME\\DSP", "FOO,"},
    {"LowerCaseName", kSingle, "C:\\GAME\\DSP\\foo.dsp", "C:\\GAME\\DSP", "FOO,"},
    {"MixedCaseName", kSingle, "C:\\GAME\\DSP\\Foo.Dsp", "C:\\GAME\\DSP", "FOO,"},
    {"OtherExtension", kSingle, "C:\\GAME\\DSP\\FOO.BMP", "C:\\GAME\\DSP", "FOO,"},
    {"SeveralDots_AllButLastKept", kSingle, "C:\\D\\FOO.BAR.DSP", "C:\\D", "FOO.BAR,"},
    {"TrailingDot", kSingle, "C:\\D\\FOO.", "C:\\D", "FOO,"},
    {"DotInFolder", kSingle, "C:\\DATA.V2\\DSP\\FOO.DSP", "C:\\DATA.V2\\DSP", "FOO,"},
    {"DotInFolder_NoDotInName", kSingle, "C:\\DATA.V2\\FOO", "C:\\DATA.V2", "FOO,"},
    // Deliberate: a name without a dot is all base name.
    {"NoDot_WholeNameIsBaseName", kSingle, "C:\\D\\foo", "C:\\D", "FOO,"},
    {"LoneDotName_KeyIsComma", kSingle, "C:\\D\\.DSP", "C:\\D", ","},
    {"EmptyFileName", kSingle, "C:\\D\\", "C:\\D", ","},
    {"EmptyPath", kSingle, "", "", ","},
    {"NoBackslash_EmptyFolder", kSingle, "FOO.DSP", "", "FOO,"},
    {"DriveRoot", kSingle, "C:\\FOO.DSP", "C:", "FOO,"},
    {"SlashIsOrdinary", kSingle, "C:\\D\\A/B.DSP", "C:\\D", "A/B,"},
    {"SlashInFolderIsOrdinary", kSingle, "C:\\D/E\\FOO.DSP", "C:\\D/E", "FOO,"},
    {"DigitsAndSigns", kSingle, "C:\\D\\12-a_b.DSP", "C:\\D", "12-A_B,"},
    {"HighBytesKeepCase_SingleByte", kSingle, "C:\\D\\\xE9t\xE9.DSP", "C:\\D", "\xE9T\xE9,"},
    // Shift-JIS: 表 is 0x95 0x5C and ソ is 0x83 0x5C; their 0x5C is no separator.
    {"Sjis_FolderWithHyou", kSjis, "C:\\\x95\x5C" "X\\FOO.DSP", "C:\\\x95\x5C" "X", "FOO,"},
    {"Sjis_FolderEndingInSo", kSjis, "C:\\DATA\x83\x5C\\FOO.DSP", "C:\\DATA\x83\x5C", "FOO,"},
    {"Sjis_NameSo", kSjis, "C:\\D\\\x83\x5C.DSP", "C:\\D", "\x83\x5C,"},
    {"SingleByte_NameSoIsCut", kSingle, "C:\\D\\\x83\x5C.DSP", "C:\\D\\\x83", ","},
    {"Sjis_NameStartingWithHyou", kSjis, "C:\\D\\\x95\x5C" "foo.DSP", "C:\\D", "\x95\x5C" "FOO,"},
    {"Sjis_LeadByteBeforeBackslash", kSjis, "C:\\D\x95\\FOO.DSP", "C:", "D\x95\\FOO,"},
    {"Sjis_FullWidthLowerUpperCased", kSjis, "C:\\D\\\x82\x81\x82\x82.dsp", "C:\\D", "\x82\x60\x82\x61,"},
    {"Sjis_GreekLowerUpperCased", kSjis, "C:\\D\\\x83\xBF.dsp", "C:\\D", "\x83\x9F,"},
    {"Sjis_CyrillicLowerUpperCased", kSjis, "C:\\D\\\x84\x70\x84\x80.dsp", "C:\\D", "\x84\x40\x84\x4F,"},
    {"Sjis_TrailByteLikeLowerA_Unchanged", kSjis, "C:\\D\\\x82\x61.dsp", "C:\\D", "\x82\x61,"},
    {"SingleByte_TrailByteLikeLowerA_UpperCased", kSingle, "C:\\D\\\x82\x61.dsp", "C:\\D", "\x82\x41,"},
    {"Sjis_HalfWidthKatakanaHasNoCase", kSjis, "C:\\D\\\xCC\xDF\xD7.dsp", "C:\\D", "\xCC\xDF\xD7,"},
    {"Sjis_LoneLeadByteEndsPath_NoDot", kSjis, "C:\\D\\foo\x95", "C:\\D", "FOO\x95,"},
    {"Sjis_LoneLeadByteEndsPath_AfterDot", kSjis, "C:\\D\\foo.DSP\x95", "C:\\D", "FOO,"},
    {"Sjis_LoneLeadByteIsWholePath", kSjis, "\x95", "", "\x95,"},
    {"Sjis_RefusedPairEndsUpperCasing", kSjis, "C:\\D\\ab\x95 cd.x", "C:\\D", "AB\x95 cd,"},
};

class SplitDspPathTest : public StandInCaseTest<SplitCase> {};

TEST_P(SplitDspPathTest, GivesFolderAndListKey) {
  const SplitCase& c = GetParam();
  // Must come before the split, since both the cuts and the upper-casing depend on the selected
  // code page.
  platform::stand_in::SelectCodePage(c.code_page);
  const DspPath split = SplitDspPath(c.path);
  EXPECT_EQ(Printable(split.folder.ansi()), Printable(c.folder))
      << Printable(c.path) << " in " << CodePageName(c.code_page);
  EXPECT_EQ(Printable(split.list_key), Printable(c.list_key))
      << Printable(c.path) << " in " << CodePageName(c.code_page);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitDspPathTest, ::testing::ValuesIn(kSplitCases),
                         NameByLabel());

// --- ansi_text ----------------------------------------------------------------------

class AnsiTextTest : public StandInTest {};

TEST_F(AnsiTextTest, CharacterWalkFollowsTheCodePage) {
  // Five bytes at offsets 0 to 4: a, 0x95, 0x5C, b, 0x95. The literal is split before "b" because
  // b is a hex digit and would otherwise become part of the escape. The first two checks rely on
  // the fixture starting in a single-byte code page.
  const std::string text = "a\x95\x5C" "b\x95";
  // Single-byte: every byte a character of its own.
  EXPECT_EQ(ansi_text::FindFirstCharacter(text, '\\'), 2u);
  EXPECT_EQ(ansi_text::FindFirstCharacter(text, '\x95'), 1u);
  platform::stand_in::SelectCodePage(CodePage::kShiftJis);
  EXPECT_EQ(ansi_text::FindFirstCharacter(text, '\\'), ansi_text::kNotFound) << "0x5C inside a pair";
  // Offsets count bytes, not characters: the pair at 1 and 2 is one character, yet b is at 3.
  EXPECT_EQ(ansi_text::FindFirstCharacter(text, 'b'), 3u);
  EXPECT_EQ(ansi_text::FindFirstCharacter(text, '\x95'), 4u) << "a lead byte that ends the text is alone";
}

struct FindCase {
  const char* label;
  CodePage code_page;
  std::string text;
  char ch;
  // Byte offsets of the first and last match. They are equal when there is a single match, and
  // both are kNone when there is none.
  std::size_t first;
  std::size_t last;
};
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.label; }

constexpr std::size_t kNone = ansi_text::kNotFound;

// The same bytes can give different answers. For a, backslash, 0x95, 0x5C a single-byte page finds
// backslashes at 1 and 3, but under Shift-JIS the last two bytes are one character, so first and
// last are both 1. A lead byte with nothing after it counts as a character and can be found.
const FindCase kFindCases[] = {
    {"Backslashes_SingleByte", kSingle, "a\\b\\c", '\\', 1, 3},
    {"NoMatch", kSingle, "abc", '\\', kNone, kNone},
    {"Empty", kSingle, "", '.', kNone, kNone},
    {"TrailBackslash_SingleByte", kSingle, "a\\\x95\x5C", '\\', 1, 3},
    {"TrailBackslash_Sjis", kSjis, "a\\\x95\x5C", '\\', 1, 1},
    {"OnlyTrailBackslash_Sjis", kSjis, "\x83\x5C\x83\x5C", '\\', kNone, kNone},
    {"LoneLeadByteAtEnd_Sjis", kSjis, "a.b\x95", '.', 1, 1},
    {"SearchForLeadByteAlone_Sjis", kSjis, "x\x95", '\x95', 1, 1},
    {"LeadByteInsidePair_NotFoundAlone_Sjis", kSjis, "\x95\x5C", '\x95', kNone, kNone},
};

class FindCharacterTest : public StandInCaseTest<FindCase> {};

TEST_P(FindCharacterTest, FindsOnlyWholeCharacters) {
  const FindCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  EXPECT_EQ(ansi_text::FindFirstCharacter(c.text, c.ch), c.first) << Printable(c.text);
  EXPECT_EQ(ansi_text::FindLastCharacter(c.text, c.ch), c.last) << Printable(c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindCharacterTest, ::testing::ValuesIn(kFindCases),
                         NameByLabel());

// The start offset is inclusive. "FOO,4,2" has commas at 3 and 5, so a search from 4 passes over
// the first and gives 5. Starting at the text's length is allowed and finds nothing.
TEST_F(AnsiTextTest, FindFirstCharacterStartsAtFrom) {
  EXPECT_EQ(ansi_text::FindFirstCharacter("FOO,4,2", ',', 4), 5u);
  EXPECT_EQ(ansi_text::FindFirstCharacter("FOO,4", ',', 4), kNone);
  EXPECT_EQ(ansi_text::FindFirstCharacter("FOO,", ',', 4), kNone) << "from the end";
}

struct ContainsCase {
  const char* label;
  CodePage code_page;
  std::string text;
  std::string needle;
  bool contained;
};
void PrintTo(const ContainsCase& c, std::ostream* out) { *out << c.label; }

// The needle may match anywhere in the line, not just at its start, so "FOO," is found in
// "XFOO,4,2" as well. The match must begin at a character boundary: after 0x95 under Shift-JIS the
// F is the second byte of a pair, so "FOO," is not found, while after the whole pair 0x95 0x5C it
// is.
const ContainsCase kContainsCases[] = {
    {"AtStart", kSingle, "FOO,4,2", "FOO,", true},
    {"InsideLongerName", kSingle, "XFOO,4,2", "FOO,", true},
    {"AmongNumbers", kSingle, "OTHER,12,3", "12,", true},
    {"BlankBeforeComma", kSingle, "FOO ,4,2", "FOO,", false},
    {"EmptyText", kSingle, "", "FOO,", false},
    {"NeedleLongerThanText", kSingle, "FOO", "FOO,", false},
    {"AtVeryEnd", kSingle, "XXFOO,", "FOO,", true},
    {"LoneComma", kSingle, "A,B", ",", true},
    {"AfterLeadByte_SingleByte", kSingle, "\x95" "FOO,", "FOO,", true},
    {"AfterLeadByte_Sjis_NotAtTrailPosition", kSjis, "\x95" "FOO,", "FOO,", false},
    {"AfterWholePair_Sjis", kSjis, "\x95\x5C" "FOO,", "FOO,", true},
    {"LoneLeadByteEndsText_Sjis", kSjis, "FOO,\x95", "\x95", true},
    {"NeedleRunsPastEnd_Sjis", kSjis, "FOO\x95", "\x95,", false},
};

// The texts are upper-case already: each search gives the same answer for
// the line in one piece, and cut in two pieces at every byte, as a line that
// runs across two reads comes.
class LineContainsTest : public StandInCaseTest<ContainsCase> {};

TEST_P(LineContainsTest, SearchesAtCharacterBoundaries) {
  const ContainsCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  // Prepared after the code page is selected and then reused for the whole line and for every cut,
  // so a search must leave it fit for the next one.
  const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(c.needle);
  ansi_text::SearchScratch scratch;
  EXPECT_EQ(ansi_text::UpperCasedLineContains(c.text, search, scratch), c.contained)
      << Printable(c.needle) << " in " << Printable(c.text);
  // The cuts at 0 and at the full length make one piece empty, which must neither hide a match nor
  // invent one. An empty text still gets one round, with both pieces empty.
  for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
    ansi_text::StreamedLineSearch line;
    // Carries what is pending from one piece to the next, such as a needle begun or a pair cut in
    // half, so each cut needs a fresh one.
    bool found = ansi_text::SearchLinePiece(line, c.text.substr(0, cut), search, scratch.forms);
    found = found || ansi_text::SearchLinePiece(line, c.text.substr(cut), search, scratch.forms);
    // Settles what only the end of the line can decide. For "FOO," followed by 0x95, a piece
    // ending in 0x95 could still be continued by a second byte; only here is it known to stand
    // alone and to match the needle 0x95.
    found = found || ansi_text::FinishLineSearch(line, search);
    EXPECT_EQ(found, c.contained) << Printable(c.needle) << " in " << Printable(c.text)
                                  << " cut after byte " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineContainsTest, ::testing::ValuesIn(kContainsCases),
                         NameByLabel());

struct UpperCaseCase {
  const char* label;
  CodePage code_page;
  std::string text;
  std::string upper;
};
void PrintTo(const UpperCaseCase& c, std::ostream* out) { *out << c.label; }

// Upper-casing changes whole characters, so a second byte that looks like a letter stays: 0x82
// 0x61 is unchanged under Shift-JIS. Cyrillic needs two runs because 0x7F is no valid second byte:
// 0x84 0x7E becomes 0x84 0x4E, a step of 0x30, but 0x84 0x80 becomes 0x84 0x4F, a step of 0x31. An
// invalid or unassigned pair ends the walk, and what follows keeps its case. Small Roman numerals
// from either of two ranges map to the same capitals, 0x87 0x54 for the first, whereas the capital
// 0xFA 0x4A is left as it is.
const UpperCaseCase kUpperCaseCases[] = {
    {"Ascii", kSingle, "foo,4,2 bar", "FOO,4,2 BAR"},
    {"OnlyAToZ_SingleByte", kSingle, "\xE9\xE0z{`@", "\xE9\xE0Z{`@"},
    {"FullWidthUntouched_SingleByte", kSingle, "\x82\x81", "\x82\x81"},
    {"FullWidthLatin_Sjis", kSjis, "\x82\x81\x82\x9A", "\x82\x60\x82\x79"},
    {"Greek_Sjis", kSjis, "\x83\xBF\x83\xD6", "\x83\x9F\x83\xB6"},
    {"CyrillicBothRuns_Sjis", kSjis, "\x84\x70\x84\x7E\x84\x80\x84\x91", "\x84\x40\x84\x4E\x84\x4F\x84\x60"},
    {"UpperStaysUpper_Sjis", kSjis, "\x82\x60", "\x82\x60"},
    {"KanjiWithoutCase_Sjis", kSjis, "\x95\x5C" "a", "\x95\x5C" "A"},
    {"TrailByteLikeLetter_Sjis", kSjis, "\x82\x61" "a", "\x82\x61" "A"},
    {"HalfWidthKatakana_Sjis", kSjis, "\xCC\xDF" "a", "\xCC\xDF" "A"},
    {"LoneLeadByteEndsWalk_Sjis", kSjis, "ab\x95", "AB\x95"},
    {"RefusedPairEndsWalk_Sjis", kSjis, "ab\x95\x20" "cd", "AB\x95\x20" "cd"},
    {"UnassignedCodeEndsWalk_Sjis", kSjis, "ab\x85\x40" "cd", "AB\x85\x40" "cd"},
    {"SmallRomanNumerals_Sjis", kSjis, "\xFA\x40\xEE\xEF\xFA\x49\xFA\x4A", "\x87\x54\x87\x54\x87\x5D\xFA\x4A"},
    {"UserDefinedAreaHasNoCase_Sjis", kSjis, "\xF0\x40" "a", "\xF0\x40" "A"},
    // 1252: à-þ but ÷ (0xF7) become À-Þ; š œ ž 0x8A 0x8C 0x8E; ÿ Ÿ 0x9F;
    // ß and µ have no single-byte capital.
    {"LettersFrom80_Western", kWestern, "\xE0\xF6\xF7\xF8\xFE\x9A\x9C\x9E\xFF\xDF\xB5z",
     "\xC0\xD6\xF7\xD8\xDE\x8A\x8C\x8E\x9F\xDF\xB5Z"},
    {"Empty", kSjis, "", ""},
};

class UpperCaseTextTest : public StandInCaseTest<UpperCaseCase> {};

TEST_P(UpperCaseTextTest, UpperCasesCharacterByCharacter) {
  const UpperCaseCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  // A copy, because UpperCaseText works in place and the original is still needed for the failure
  // message.
  std::string text = c.text;
  ansi_text::UpperCaseText(text);
  EXPECT_EQ(Printable(text), Printable(c.upper)) << "from " << Printable(c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpperCaseTextTest, ::testing::ValuesIn(kUpperCaseCases),
                         NameByLabel());

struct NumberCase {
  const char* label;
  std::string text;
  std::int32_t value;
};
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.label; }

// White space, then at most one sign, then digits up to the first other byte; without digits the
// value is 0, so "0X10" gives 0 by stopping at X. Out-of-range values are neither clamped nor
// wrapped: 4294967300 is 2 to the 32nd plus 4 and would wrap to 4, but must read as 0. Leading
// zeros do not count towards the range.
const NumberCase kNumberCases[] = {
    {"Plain", "42", 42},
    {"LeadingZeros", "0004", 4},
    {"PlusSign", "+4", 4},
    {"MinusSign", "-4", -4},
    {"MinusZero", "-0", 0},
    {"NoDigits", "", 0},
    {"OnlySign", "-", 0},
    {"TwoSigns", "+-4", 0},
    {"SignThenBlank", "- 4", 0},
    {"Hex", "0X10", 0},
    {"TrailingText", "4X", 4},
    {"StopsAtComma", "4,2", 4},
    {"AllWhiteSpaceSkipped", " \t\n\v\f\r12", 12},
    {"OtherBytesNotSkipped", "\xA0" "12", 0},
    {"Largest", "2147483647", 2147483647},
    {"LargestWithLeadingZeros", "000000000000002147483647", 2147483647},
    {"Smallest", "-2147483648", INT32_MIN},
    // Deliberate: a number outside the signed 32-bit range reads as 0.
    {"OneAboveLargest", "2147483648", 0},
    {"OneBelowSmallest", "-2147483649", 0},
    {"FarTooLarge", "99999999999999999999999999999", 0},
    {"FarTooSmall", "-99999999999999999999999999999", 0},
    {"WrapsTo4In32Bits", "4294967300", 0},
};

// A number as the entry lookup reads it: the bytes from `from` given to
// ReadNumberByte (once it is done no byte changes it), then ValueOf.
std::int32_t ReadNumberAsTheLookupDoes(const std::string& text, std::size_t from = 0) {
  ansi_text::NumberReading number;
  // A text such as "42" runs out before the reading is done, so ValueOf must also accept a reading
  // that no closing byte has ended.
  for (std::size_t at = from; at < text.size() && number.stage != ansi_text::NumberReading::kDone;
       ++at) {
    // The cast keeps bytes from 0x80 up positive where char is signed; 0xA0 would otherwise arrive
    // as a negative number.
    ansi_text::ReadNumberByte(number, static_cast<unsigned char>(text[at]));
  }
  return ansi_text::ValueOf(number);
}

class NumberReadingTest : public StandInCaseTest<NumberCase> {};

TEST_P(NumberReadingTest, ReadsTheNumberAtTheStart) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ReadNumberAsTheLookupDoes(c.text), c.value) << Printable(c.text);
  // The same number behind a four-byte prefix, read from offset 4, must give the same value, as it
  // does after the name in a list line.
  EXPECT_EQ(ReadNumberAsTheLookupDoes("FOO," + c.text, 4), c.value)
      << "after FOO, " << Printable(c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberReadingTest, ::testing::ValuesIn(kNumberCases),
                         NameByLabel());

// --- LineReader over platform::File ------------------------------------------------------

struct TextModeCase {
  const char* label;
  std::string content;
  // The expected lines without their line ends.
  std::vector<std::string> lines;
};
void PrintTo(const TextModeCase& c, std::ostream* out) { *out << c.label; }

// Longer than two buffers, so the line cannot come out of a single read and its pieces have to be
// joined.
const std::string kLongLine(10000, 'L');
const std::string kFirstBufferLine(4095, 'A');  // its CR is the last byte of the first buffer

// A line feed ends a line, and one CR directly before it is dropped, so "A", CR, CR, LF gives "A"
// and a CR. Any other CR is kept. The byte 0x1A ends the content wherever it stands. After the
// last line feed a further line exists only if bytes follow: "A" and LF is one line, and a lone LF
// is one empty line. The last two rows put the CR LF pair and the end mark across the buffer edge:
// 4095 bytes and Z fill the first buffer, so 0x1A opens the second.
const TextModeCase kTextModeCases[] = {
    {"LineFeeds", "FOO,4,2\nBAR,1,1\n", {"FOO,4,2", "BAR,1,1"}},
    {"CrLf", "FOO,4,2\r\nBAR,1,1\r\n", {"FOO,4,2", "BAR,1,1"}},
    {"MixedEnds", "A\r\nB\nC", {"A", "B", "C"}},
    {"LastLineWithoutLineFeed", "A\nB", {"A", "B"}},
    {"OnlyLine", "A", {"A"}},
    {"Empty", "", {}},
    {"OnlyLineFeed", "\n", {""}},
    {"EmptyLines", "\n\nA\n\n", {"", "", "A", ""}},
    {"LoneCrIsOrdinary", "A\rB\rC", {"A\rB\rC"}},
    {"LoneCrAtEnd", "A\r", {"A\r"}},
    {"CrCrLf", "A\r\r\nB", {"A\r", "B"}},
    {"CrBeforeEndMark", "A\r\x1A" "B", {"A\r"}},
    {"EndMarkEndsContent", "A\nB\x1A" "C\nD\n", {"A", "B"}},
    {"EndMarkFirst", "\x1A" "A\n", {}},
    {"EndMarkAfterLineFeed", "A\n\x1A", {"A"}},
    {"NulIsKeptByTheFile", "A\0B\nC"s, {"A\0B"s, "C"}},
    {"LongLastLine", kLongLine, {kLongLine}},
    {"LongLineThenShort", kLongLine + "\nB", {kLongLine, "B"}},
    {"CrLfAcrossBufferEdge", kFirstBufferLine + "\r\nB", {kFirstBufferLine, "B"}},
    {"EndMarkAcrossBufferEdge", kFirstBufferLine + "Z\x1A" "B", {kFirstBufferLine + "Z"}},
};

class FileTextModeTest : public StandInCaseTest<TextModeCase> {
 protected:
  TempDataSet data_;
};

TEST_P(FileTextModeTest, ReadsLines) {
  const TextModeCase& c = GetParam();
  data_.Write("LIST.TXT", c.content);
  platform::File file;
  ASSERT_TRUE(file.Open(data_.WindowsPath("LIST.TXT")));
  LineReader reader(file);
  // One line more than expected is allowed for, so that a surplus line shows up in the size
  // comparison below.
  const std::vector<std::string> lines = JoinedLines(reader, c.lines.size() + 1);
  std::string_view piece;
  bool ends = false;
  EXPECT_FALSE(reader.ReadLinePiece(piece, ends)) << "the end of the content stays the end";
  file.Close();
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
  // Stops the test on a mismatch, because the loop indexes both vectors by the size of the first.
  ASSERT_EQ(lines.size(), c.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Printable(lines[i]), Printable(c.lines[i])) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileTextModeTest, ::testing::ValuesIn(kTextModeCases),
                         NameByLabel());

class FileTest : public StandInTest {
 protected:
  TempDataSet data_;
};

TEST_F(FileTest, BinaryModePassesEveryByte) {
  // The s suffix keeps the bytes after the embedded NUL; a plain literal would end there. The nine
  // bytes include a CR LF, an end mark and a final CR, each of which the line reader may treat
  // specially.
  const std::string content = "A\r\nB\x1A" "C\0D\r"s;
  data_.Write("RAW.BIN", content);
  platform::File file;
  ASSERT_TRUE(file.Open(data_.WindowsPath("RAW.BIN")));
  // Four bytes more than the file holds, so the read reaches the end and must return 9, not the 13
  // asked for. The filler is cut off before the comparison.
  std::string got(content.size() + 4, '?');
  EXPECT_EQ(file.Read(got.data(), got.size()), content.size());
  got.resize(content.size());
  EXPECT_EQ(Printable(got), Printable(content));
}

TEST_F(FileTest, MissingFileDoesNotOpen) {
  platform::File file;
  EXPECT_FALSE(file.Open(data_.WindowsPath("NONE.TXT")));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

TEST_F(FileTest, FileHeldElsewhereDoesNotOpen) {
  data_.Write("HELD.TXT", "A\n");
  // Has to stay in scope until after Open. The file exists, so the refusal comes from the hold and
  // not from a missing file.
  HeldFile held(data_.PosixPath("HELD.TXT"));
  platform::File file;
  EXPECT_FALSE(file.Open(data_.WindowsPath("HELD.TXT")));
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

TEST_F(FileTest, ParentStepAndLetterCaseAreResolved) {
  data_.Write("Object/char.pal", "x");
  platform::File file;
  // The file was written as Object/char.pal, so opening it takes both resolving the ".." after DSP
  // and matching the names regardless of letter case.
  EXPECT_TRUE(file.Open(data_.WindowsPath("DSP") + "\\..\\OBJECT\\CHAR.PAL"));
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 1u);
  file.Close();
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

TEST_F(FileTest, ReadErrorIsThrownAsReadError) {
  data_.Write("LIST.TXT", "FOO,4,2\nBAR,1,1\n");
  platform::File file;
  ASSERT_TRUE(file.Open(data_.WindowsPath("LIST.TXT")));
  // Set only after Open has succeeded, so that the first read is the one that fails.
  platform::stand_in::FailReadsAfter(0);
  std::string_view piece;
  bool ends = false;
  LineReader reader(file);
  // A failed read must not look like the end of the content, which ReadLinePiece reports by
  // returning false; a list cut short by an error would otherwise pass for a complete one. The
  // reader is built outside the check, so the exception has to come from this call.
  EXPECT_THROW(reader.ReadLinePiece(piece, ends), platform::ReadError);
}

}  // namespace

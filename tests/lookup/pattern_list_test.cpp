// IsSupported against GetPictureInfo over one pattern list at the data root:
// the listing test finds lines that contain the list
// key, the entry lookup takes the first line that begins with it.
//
// Each case writes a palette file, the list and the DSP file, then asks both
// exports. On success the record must hold every byte expected; on any other
// result it must be untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/data_set.h"
#include "tests/lookup/lookup_fixture.h"

using namespace std::string_literals;
using platform::stand_in::CodePage;

namespace {

struct ListCase {
  const char* label;
  std::string list;          // the bytes of <root>/DSP.LST
  std::string dsp;           // the DSP file, relative to the root
  int supported;             // IsSupported
  int info_result;           // GetPictureInfo
  std::int32_t width_cells;  // when info_result is 0
  std::int32_t height_cells;
  CodePage code_page = CodePage::kSingleByte;
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

constexpr int kNo = 0;
constexpr int kYes = 1;

class PatternListTest : public LookupTest,
                       public ::testing::WithParamInterface<ListCase> {};

TEST_P(PatternListTest, ListingTestAndEntryLookup) {
  const ListCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  WriteDataSet(c.list);
  data_.Write(c.dsp, "\x11\x22");  // its bytes are never looked at
  const std::string path = data_.WindowsPath(c.dsp);
  SCOPED_TRACE("path " + Printable(path) + ", list " + Printable(c.list.substr(0, 120)));

  EXPECT_EQ(CallIsSupported(path), c.supported);

  GuardedRecord record;
  EXPECT_EQ(CallGetPictureInfo(path, record.record()), c.info_result);
  if (c.info_result == kSuccess) {
    const auto expected = ExpectedRecord(c.width_cells * kCellPixels, c.height_cells * kCellPixels);
    EXPECT_TRUE(record.Holds(expected)) << record.Describe();
  } else {
    EXPECT_TRUE(record.Untouched()) << record.Describe();
  }
}

const std::string kPadding(700, 'X');
const std::string kLongOtherLine = std::string(5000, 'Q') + ",1,1\n";

// The two matching rules, and which line decides.
const ListCase kMatchingCases[] = {
    {"ExactLine", "FOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"AmongOtherLines", "BAR,1,1\nFOO,4,2\nBAZ,9,9\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"NotListed", "BAR,1,1\nBAZ,9,9\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"ContainedInLongerName", "XFOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"ContainedAmongNumbers", "OTHER,12,3\n", "DSP/12.DSP", kYes, kBrokenData, 0, 0},
    {"LeadingBlank", " FOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"LeadingTab", "\tFOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"BlankBeforeComma", "FOO ,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"NameWithoutComma", "FOO\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"PrefixOfName", "FO,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"LongerNameThenOwn", "XFOO,7,7\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"BlankThenOwn", " FOO,7,7\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"FirstLineDecides_Unusable", "FOO,0,0\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"FirstLineDecides_Usable", "FOO,1,1\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 1, 1},
    {"ZeroWidth", "FOO,0,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"ZeroHeight", "FOO,4,0\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"NegativeHeight", "FOO,4,-2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"OneByOne", "FOO,1,1\n", "DSP/FOO.DSP", kYes, kSuccess, 1, 1},
};

// Letter case, the parts of the name, and dots.
const ListCase kNameCases[] = {
    {"LowerCaseLine", "foo,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LowerCaseName", "FOO,4,2\n", "DSP/foo.dsp", kYes, kSuccess, 4, 2},
    {"MixedCaseName", "FOO,4,2\n", "DSP/Foo.Dsp", kYes, kSuccess, 4, 2},
    {"MixedCaseBoth", "fOo,4,2\n", "DSP/FoO.dSp", kYes, kSuccess, 4, 2},
    {"ExtensionBmp", "FOO,4,2\n", "DSP/FOO.BMP", kYes, kSuccess, 4, 2},
    {"ExtensionLong", "FOO,4,2\n", "DSP/FOO.whatever", kYes, kSuccess, 4, 2},
    {"TrailingDot", "FOO,4,2\n", "DSP/FOO.", kYes, kSuccess, 4, 2},
    {"SeveralDots", "FOO.BAR,4,2\n", "DSP/FOO.BAR.DSP", kYes, kSuccess, 4, 2},
    {"SeveralDots_ShortNameNotEnough", "FOO,4,2\n", "DSP/FOO.BAR.DSP", kNo, kBrokenData, 0, 0},
    {"SeveralDots_InnerNameNotEnough", "BAR,4,2\n", "DSP/FOO.BAR.DSP", kNo, kBrokenData, 0, 0},
    {"DotInFolder", "FOO,4,2\n", "DATA.V2/FOO.DSP", kYes, kSuccess, 4, 2},
    {"DotInFolder_NameWithoutDot", "FOO,4,2\n", "DATA.V2/FOO", kYes, kSuccess, 4, 2},
    // Deliberate: a name without a dot is all base name, not an empty one.
    {"NoDot_Listed", "BAR,1,1\nFOO,4,2\n", "DSP/FOO", kYes, kSuccess, 4, 2},
    {"NoDot_NotFoundByAnyComma", "BAR,1,1\nBAZ,2,2\n", "DSP/FOO", kNo, kBrokenData, 0, 0},
    {"NoDot_LeadingCommaLineIsNotIt", ",4,2\n", "DSP/FOO", kNo, kBrokenData, 0, 0},
    // A lone dot first: the base name is empty and the list key is ",".
    {"LoneDot_AnyCommaLists", "BAR,1,1\n", "DSP/.DSP", kYes, kBrokenData, 0, 0},
    {"LoneDot_LeadingCommaIsEntry", "BAR,1,1\n,4,2\n", "DSP/.DSP", kYes, kSuccess, 4, 2},
    {"LoneDot_NoCommaAnywhere", "BAR\nBAZ\n", "DSP/.DSP", kNo, kBrokenData, 0, 0},
    {"DigitsName", "12,4,2\n", "DSP/12.DSP", kYes, kSuccess, 4, 2},
};

// How the list is read as text.
const ListCase kLineCases[] = {
    {"CrLf", "BAR,1,1\r\nFOO,4,2\r\nBAZ,9,9\r\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LineFeeds", "BAR,1,1\nFOO,4,2\nBAZ,9,9\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"CrCrLf", "FOO,4,2\r\r\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    // Lone CRs: the whole list is one line.
    {"LoneCr_FirstEntryFound", "FOO,4,2\rBAR,1,1\r", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LoneCr_LaterEntryOnlyListed", "BAR,1,1\rFOO,4,2\r", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"LoneCr_FirstEntryReadsAcrossCr", "BAR,1,1\rFOO,4,2\r", "DSP/BAR.DSP", kYes, kSuccess, 1, 1},
    {"EndMarkBeforeEntry", "\x1A" "FOO,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"EndMarkBetweenLines", "BAR,1,1\n\x1A" "FOO,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"EndMarkInsideName", "FO\x1A" "O,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"EndMarkAfterEntry", "FOO,4,2\n\x1A" "junk", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"EndMarkCutsNumber", "FOO,4,1\x1A" "0\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 1},
    {"LastLineWithoutLineFeed", "BAR,1,1\nFOO,4,2", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"OnlyLineWithoutLineFeed", "FOO,4,2", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LongLastLineWithoutLineFeed", "FOO,5,6," + std::string(5000, 'Y'), "DSP/FOO.DSP", kYes, kSuccess, 5, 6},
    {"LongLine", "FOO,4,2," + kPadding + "\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LongBlanksBeforeNumbers", "FOO," + std::string(400, ' ') + "4," + std::string(400, ' ') + "2\n",
     "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LongLineBeforeEntry", kLongOtherLine + "FOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"KeyDeepInsideLongLine", std::string(5000, 'Q') + "XFOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"ManyLinesBeforeEntry", [] {
       std::string list;
       for (int i = 0; i < 2000; ++i) list += "N" + std::to_string(i) + ",1,1\r\n";
       return list + "FOO,4,2\r\n";
     }(), "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"EmptyList", "", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"OnlyEmptyLines", "\n\n\r\n\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0},
    {"EmptyLinesAround", "\n\nFOO,4,2\n\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"NotesAnywhere", "; pattern list\n# FOO is below\n\nFOO,4,2 ; the boss\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
};

// Reading the width and the height from the line that begins with the key.
const ListCase kNumberCases[] = {
    {"Plain", "FOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"Blanks", "FOO, 4 , 2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"WhiteSpace", "FOO,\t4,\v\f2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"TrailingLetters", "FOO,4X,2Y\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"ExtraField", "FOO,4,2,EXTRA\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"PlusSign", "FOO,+4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"LeadingZeros", "FOO,0004,002\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2},
    {"MinusWidth", "FOO,-4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"HexWidth", "FOO,0X10,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"EmptyWidth", "FOO,,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"EmptyHeight", "FOO,4,\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"NoNumbers", "FOO,\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"TwoSigns", "FOO,+-4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    // No second comma: the height is read from the width's text.
    {"NoSecondComma", "FOO,4\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 4},
    {"NoSecondComma_TwoNumbers", "FOO,4 2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 4},
    {"NoSecondComma_NoDigits", "FOO,X\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    // Deliberate: a number outside 32 signed bits reads as 0, without UB.
    {"WidthAboveInt32", "FOO,2147483648,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"HeightAboveInt32", "FOO,4,2147483648\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthFarAboveInt32", "FOO,99999999999999999999999,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthWrapsToFourIn32Bits", "FOO,4294967300,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthBelowInt32", "FOO,-2147483649,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthSmallestInt32", "FOO,-2147483648,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    // Deliberate: a pixel size (16 per cell) beyond 32 signed bits gives 3.
    {"WidthLargestInt32", "FOO,2147483647,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthOneCellTooMany", "FOO,134217728,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"HeightOneCellTooMany", "FOO,2,134217728\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0},
    {"WidthMostCells", "FOO,134217727,2\n", "DSP/FOO.DSP", kYes, kSuccess, 134217727, 2},
    {"HeightMostCells", "FOO,2,134217727\n", "DSP/FOO.DSP", kYes, kSuccess, 2, 134217727},
    {"BothMostCells", "FOO,134217727,134217727\n", "DSP/FOO.DSP", kYes, kSuccess, 134217727, 134217727},
};

constexpr CodePage kSjis = CodePage::kShiftJis;
constexpr CodePage kSingle = CodePage::kSingleByte;
constexpr CodePage kWestern = CodePage::kWestern;

// Shift-JIS names and lines: 表 is 0x95 0x5C, ソ is 0x83 0x5C; ａｂ is
// 0x82 0x81 0x82 0x82 and ＡＢ 0x82 0x60 0x82 0x61.
const ListCase kShiftJisCases[] = {
    {"FolderWithHyou", "FOO,4,2\n", "\x95\x5C" "X/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"FolderWithHyou_SingleByteCutsIt", "FOO,4,2\n", "\x95\x5C" "X/FOO.DSP", kNo, kFileReadError, 0, 0, kSingle},
    {"FolderEndingInSo", "FOO,4,2\n", "DATA\x83\x5C/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"NameSo", "\x83\x5C,4,2\n", "DSP/\x83\x5C.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"NameSo_SingleByteCutsIt", "\x83\x5C,4,2\n", "DSP/\x83\x5C.DSP", kNo, kFileReadError, 0, 0, kSingle},
    {"NameStartingWithHyou", "\x95\x5C" "FOO,4,2\n", "DSP/\x95\x5C" "foo.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"NameStartingWithHyou_NotFooAlone", "FOO,4,2\n", "DSP/\x95\x5C" "FOO.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"FullWidthLowerName", "\x82\x60\x82\x61,4,2\n", "DSP/\x82\x81\x82\x82.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"FullWidthLowerLine", "\x82\x81\x82\x82,4,2\n", "DSP/\x82\x60\x82\x61.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"FullWidthLowerBoth", "\x82\x81\x82\x82,4,2\n", "DSP/\x82\x81\x82\x82.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"FullWidth_SingleByteHasNoCase", "\x82\x60\x82\x61,4,2\n", "DSP/\x82\x81\x82\x82.DSP", kNo, kBrokenData, 0, 0, kSingle},
    {"GreekLowerLine", "\x83\xBF\x83\xC0,4,2\n", "DSP/\x83\x9F\x83\xA0.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"CyrillicLowerName", "\x84\x40,4,2\n", "DSP/\x84\x70.DSP", kYes, kSuccess, 4, 2, kSjis},
    // Small roman numerals: \xFA\x40-\xFA\x49 and the NEC-selected \xEE\xEF-\xEE\xF8
    // upper-case to the capitals \x87\x54-\x87\x5D; the IBM capital \xFA\x4A
    // has no case of its own and keeps its bytes.
    {"SmallRomanOneName_FoundByCapital", "X\x87\x54,1,1\n", "DSP/X\xFA\x40.DSP", kYes, kSuccess, 1, 1, kSjis},
    {"NecSmallRomanTenName_FoundByCapital", "X\x87\x5D,1,1\n", "DSP/X\xEE\xF8.DSP", kYes, kSuccess, 1, 1, kSjis},
    {"SmallRomanTenLine_FindsCapitalName", "X\xFA\x49,1,1\n", "DSP/X\x87\x5D.DSP", kYes, kSuccess, 1, 1, kSjis},
    {"IbmCapitalRomanOne_NotTheSmallOnesForm", "X\xFA\x4A,1,1\n", "DSP/X\xFA\x40.DSP", kNo, kBrokenData, 0, 0, kSjis},
    // \x85\x40 is no character: upper-casing ends there, in the name and in the line.
    {"UnassignedCodeEndsUpperCasing", "\x85\x40" "A,1,1\n", "DSP/\x85\x40" "a.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"UnassignedCodeKeepsTheRestAsIs", "\x85\x40" "a,1,1\n", "DSP/\x85\x40" "a.DSP", kYes, kSuccess, 1, 1, kSjis},
    {"TrailByteLikeLowerA_NotUpperCased", "\x82\x41,4,2\n", "DSP/\x82\x61.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"TrailByteLikeLowerA_SingleByteUpperCases", "\x82\x41,4,2\n", "DSP/\x82\x61.DSP", kYes, kSuccess, 4, 2, kSingle},
    {"KeyNotFoundAtTrailByte", "\x95" "FOO,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"KeyNotFoundAtTrailByte_SingleByteFindsIt", "\x95" "FOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0, kSingle},
    {"KeyAfterWholeCharacter", "\x95\x5C" "FOO,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0, kSjis},
    {"HalfWidthKatakanaNameAndLine", "\xCC\xDF\xD7,4,2\n", "DSP/\xCC\xDF\xD7.dsp", kYes, kSuccess, 4, 2, kSjis},
    // A lone lead byte at the end of a line or of the path.
    {"LoneLeadByteEndsLine", "FOO,4,2\x95\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"LoneLeadByteEndsList", "FOO,4,2\x95", "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"LoneLeadByteAfterWidth", "FOO,4\x95\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 4, kSjis},
    {"LoneLeadByteBeforeLineFeed", "BAR,1,1\x95\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"LoneLeadByteLineOnly", "\x95\nFOO,4,2\n", "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"LoneLeadByteEndsPath", "FOO,4,2\n", "DSP/FOO.DSP\x95", kYes, kSuccess, 4, 2, kSjis},
    {"TrailByteLetterNotUpperCased", "XX\x95" "foo,4,2\n", "DSP/FOO.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"TrailByteLetter_SingleByteUpperCases", "XX\x95" "foo,4,2\n", "DSP/FOO.DSP", kYes, kBrokenData, 0, 0, kSingle},
    // A NUL inside a line ends that line's text.
    {"NulBeforeKey", "XX\0FOO,4,2\n"s, "DSP/FOO.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"NulFirst", "\0FOO,4,2\n"s, "DSP/FOO.DSP", kNo, kBrokenData, 0, 0, kSjis},
    {"NulBeforeSecondComma", "FOO,4\0,2\n"s, "DSP/FOO.DSP", kYes, kSuccess, 4, 4, kSjis},
    {"NulAfterHeight", "FOO,4,2\0" "9\n"s, "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"NulLineThenEntry", "BAR\0FOO,9,9\nFOO,4,2\n"s, "DSP/FOO.DSP", kYes, kSuccess, 4, 2, kSjis},
    {"NulBeforeKey_SingleByte", "XX\0FOO,4,2\n"s, "DSP/FOO.DSP", kNo, kBrokenData, 0, 0, kSingle},
};

// Code page 1252: é 0xE9 and É 0xC9, š 0x9A and Š 0x8A, ÿ 0xFF and Ÿ 0x9F.
const ListCase kWesternCases[] = {
    {"AccentedName_FoundByCapitals", "CAF\xC9,1,1\n", "DSP/caf\xE9.DSP", kYes, kSuccess, 1, 1, kWestern},
    {"AccentedLine_FindsCapitalName", "caf\xE9,1,1\n", "DSP/CAF\xC9.DSP", kYes, kSuccess, 1, 1, kWestern},
    {"CaronAndDiaeresis_FoundByCapitals", "\x8A\x9F,2,1\n", "DSP/\x9A\xFF.DSP", kYes, kSuccess, 2, 1, kWestern},
    {"AccentedName_SingleByteHasNoCase", "CAF\xC9,1,1\n", "DSP/caf\xE9.DSP", kNo, kBrokenData, 0, 0, kSingle},
};

INSTANTIATE_TEST_SUITE_P(Matching, PatternListTest,
                         ::testing::ValuesIn(kMatchingCases), NameByLabel());
INSTANTIATE_TEST_SUITE_P(Names, PatternListTest,
                         ::testing::ValuesIn(kNameCases), NameByLabel());
INSTANTIATE_TEST_SUITE_P(Lines, PatternListTest,
                         ::testing::ValuesIn(kLineCases), NameByLabel());
INSTANTIATE_TEST_SUITE_P(Numbers, PatternListTest,
                         ::testing::ValuesIn(kNumberCases), NameByLabel());
INSTANTIATE_TEST_SUITE_P(ShiftJis, PatternListTest,
                         ::testing::ValuesIn(kShiftJisCases), NameByLabel());
INSTANTIATE_TEST_SUITE_P(Western, PatternListTest,
                         ::testing::ValuesIn(kWesternCases), NameByLabel());

}  // namespace

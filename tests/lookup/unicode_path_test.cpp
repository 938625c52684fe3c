// Paths in UTF-16, as the W exports take them: the split in UTF-16, the list
// key converted to the code page exactly or not at all, and the exports on a
// data set whose folders the code page cannot name. The stand-in's code
// pages spell ASCII, Latin-1 (single-byte) and half-width katakana
// (Shift-JIS) beyond ASCII; the real ones are tested under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "picture/palette.h"
#include "plugin/data_set.h"
#include "tests/lookup/lookup_fixture.h"

using platform::stand_in::CodePage;

namespace {

constexpr CodePage kSingle = CodePage::kSingleByte;
constexpr CodePage kSjis = CodePage::kShiftJis;
constexpr CodePage kWestern = CodePage::kWestern;

std::string Utf8(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += unit < 0x80 ? std::string(1, static_cast<char>(unit))
                         : "U+" + std::to_string(static_cast<unsigned>(unit)) + " ";
  }
  return bytes;
}

struct WideSplitCase {
  const char* label;
  CodePage code_page;
  std::u16string path;
  std::u16string folder;
  std::string list_key;  // empty: listed nowhere
};
void PrintTo(const WideSplitCase& c, std::ostream* out) { *out << c.label; }

const WideSplitCase kWideSplitCases[] = {
    {"Plain", kSingle, u"C:\\GAME\\DSP\\foo.dsp", u"C:\\GAME\\DSP", "FOO,"},
    {"HangulFolder", kSingle, u"C:\\\uC790\uB8CC\\DSP\\FOO.DSP", u"C:\\\uC790\uB8CC\\DSP", "FOO,"},
    {"DotInHangulFolder", kSingle, u"C:\\\uC790.\uB8CC\\BAR", u"C:\\\uC790.\uB8CC", "BAR,"},
    {"SurrogatePairInFolder", kSingle, u"C:\\\U0001F600\\X.DSP", u"C:\\\U0001F600", "X,"},
    {"SeveralDots", kSingle, u"C:\\D\\a.b.DSP", u"C:\\D", "A.B,"},
    {"NoBackslash", kSingle, u"FOO.DSP", u"", "FOO,"},
    {"LoneDot_KeyIsComma", kSingle, u"C:\\D\\.DSP", u"C:\\D", ","},
    {"Latin1InSingleByte", kSingle, u"C:\\D\\caf\u00E9.DSP", u"C:\\D", "CAF\xE9,"},
    {"Latin1NotInShiftJis", kSjis, u"C:\\D\\caf\u00E9.DSP", u"C:\\D", ""},
    // 1252 spells the euro sign 0x80 and š 0x9A (upper-cased 0x8A), and has
    // no byte for U+0080.
    {"EuroAndSCaronInWestern", kWestern, u"C:\\D\\\u20AC\u0161\u00E9.DSP", u"C:\\D", "\x80\x8A\xC9,"},
    {"C1ControlNotInWestern", kWestern, u"C:\\D\\a\u0080.DSP", u"C:\\D", ""},
    {"SCaronNotInSingleByte", kSingle, u"C:\\D\\\u0161.DSP", u"C:\\D", ""},
    {"HalfWidthKatakanaInShiftJis", kSjis, u"C:\\D\\\uFF8C\uFF9F.DSP", u"C:\\D", "\xCC\xDF,"},
    {"HangulBaseName", kSjis, u"C:\\D\\\uD55C.DSP", u"C:\\D", ""},
    {"HangulOnlyInExtension", kSjis, u"C:\\D\\FOO.\uD55C", u"C:\\D", "FOO,"},
    {"SurrogatePairInBaseName", kSingle, u"C:\\D\\a\U0001F600.DSP", u"C:\\D", ""},
};

class SplitUtf16PathTest : public StandInCaseTest<WideSplitCase> {};

TEST_P(SplitUtf16PathTest, SplitsInUtf16AndConvertsTheKeyExactly) {
  const WideSplitCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  const DspPath split = SplitDspPath(c.path);
  EXPECT_TRUE(split.folder.is_utf16());
  EXPECT_EQ(Utf8(split.folder.utf16()), Utf8(c.folder)) << Utf8(c.path);
  EXPECT_EQ(Printable(split.list_key), Printable(c.list_key)) << Utf8(c.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitUtf16PathTest, ::testing::ValuesIn(kWideSplitCases),
                         NameByLabel());

// The data root below 자료 and the pictures in 그림: UTF-8 on the Linux side.
constexpr const char* kHangulRoot = "\xEC\x9E\x90\xEB\xA3\x8C/";
constexpr const char16_t* kHangulRootWide = u"\uC790\uB8CC\\";
constexpr const char* kHangulPictures = "\xEA\xB7\xB8\xEB\xA6\xBC/";
constexpr const char16_t* kHangulPicturesWide = u"\uADF8\uB9BC\\";

// A data set under those names: the palette (unless `palette` is false),
// a list, and FOO.DSP.
void WriteHangulDataSet(const TempDataSet& data, bool palette) {
  if (palette) data.Write(std::string(kHangulRoot) + kPaletteFile, SomePalette());
  // "?," and a lone "," would match keys made by a lossy conversion.
  data.Write(std::string(kHangulRoot) + kRootList, "FOO,1,1\n?,1,1\n,1,1\n");
  data.Write(std::string(kHangulRoot) + kHangulPictures + "FOO.DSP", std::string(128, '\x5A'));
}

// The UTF-16 path of a picture there (the root's own path is ASCII).
std::u16string PictureWide(const TempDataSet& data, const std::u16string& name) {
  const std::string root = data.WindowsPath("");
  return std::u16string(root.begin(), root.end()) + u"\\" + kHangulRootWide + kHangulPicturesWide +
         name;
}

struct WideExportCase {
  const char* label;
  bool palette;
  std::u16string name;
  int supported;
  int info_result;
  int picture_result;
};

class Utf16ExportsTest : public StandInTest {
 protected:
  void TearDown() override { EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u); }
};

TEST_F(Utf16ExportsTest, AnswerAsTheAnsiTwinsDoAndListNowhereANameTheCodePageCannotSpell) {
  platform::stand_in::SelectCodePage(kSjis);
  const WideExportCase cases[] = {
      {"listed", true, u"FOO.DSP", 1, kSuccess, kSuccess},
      {"not spelled: listed nowhere", true, u"\uD55C.DSP", 0, kBrokenData, kBrokenData},
      {"no palette, listed", false, u"FOO.DSP", 0, kFileReadError, kFileReadError},
      {"no palette, not spelled", false, u"\uD55C.DSP", 0, kFileReadError, kFileReadError},
  };
  for (const WideExportCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDataSet data;
    WriteHangulDataSet(data, c.palette);
    const std::u16string path = PictureWide(data, c.name);
    EXPECT_EQ(IsSupportedW(path.c_str(), 0), c.supported);

    GuardedRecord record;
    EXPECT_EQ(GetPictureInfoW(path.c_str(), 0, 0, record.record()), c.info_result);
    if (c.info_result == kSuccess) {
      EXPECT_TRUE(record.Holds(ExpectedRecord(16, 16))) << record.Describe();
    } else {
      EXPECT_TRUE(record.Untouched()) << record.Describe();
    }

    LocalHandle header = nullptr;
    LocalHandle pixels = nullptr;
    EXPECT_EQ(GetPictureW(path.c_str(), 0, 0, &header, &pixels, nullptr, 0), c.picture_result);
    if (c.picture_result == kSuccess) {
      const unsigned char* block = platform::stand_in::PeekBlock(pixels);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block[0], 0x5A);  // read through the UTF-16 path
    }
    platform::FreeBlock(header);
    platform::FreeBlock(pixels);
    EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
  }
}

}  // namespace

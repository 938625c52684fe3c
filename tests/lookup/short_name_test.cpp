// Files handed over by their short (8.3) aliases: a base name that no line
// holds and that holds a "~" is looked up again by the file's long name. The
// stand-in is told each alias; it counts the long-name queries, so these
// tests also see that nothing else asks for a long name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "tests/cases/short_name_checks.h"
#include "tests/cases/short_name_table.h"
#include "tests/lookup/lookup_fixture.h"

using platform::FilePath;
using platform::stand_in::CodePage;
using short_names::Row;

namespace {

// One call of each export that takes a path.
constexpr std::size_t kExportsCalled = 3;

std::string DspFile(const std::string& base_name) {
  return std::string(kDspFolder) + "/" + base_name + ".DSP";
}

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}
bool IsAscii(const std::string& text) {
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

std::int32_t ReadInt32(const unsigned char* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 |
                                   static_cast<std::uint32_t>(at[3]) << 24);
}

int SUSIE_API CountProgress(int, int, HostData data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

// The exports of either width, by the path's unit.
int CallIsSupported(const std::string& path, std::uintptr_t dw) {
  return IsSupported(path.c_str(), dw);
}
int CallIsSupported(const std::u16string& path, std::uintptr_t dw) {
  return IsSupportedW(path.c_str(), dw);
}
int CallGetPictureInfo(const std::string& path, PictureInfo& info) {
  return GetPictureInfo(path.c_str(), 0, 0, &info);
}
int CallGetPictureInfo(const std::u16string& path, PictureInfo& info) {
  return GetPictureInfoW(path.c_str(), 0, 0, &info);
}
int CallGetPicture(const std::string& path, LocalHandle& header, LocalHandle& pixels,
                   HostData data) {
  return GetPicture(path.c_str(), 0, 0, &header, &pixels, CountProgress, data);
}
int CallGetPicture(const std::u16string& path, LocalHandle& header, LocalHandle& pixels,
                   HostData data) {
  return GetPictureW(path.c_str(), 0, 0, &header, &pixels, CountProgress, data);
}

// What the three exports gave for one path.
struct Answers {
  int supported = -1;
  int info_result = -1;
  std::int32_t info_width = 0;
  std::int32_t info_height = 0;
  int picture_result = -1;
  std::int32_t picture_width = 0;  // from the header block
  std::int32_t picture_height = 0;
  int progress_calls = 0;
  unsigned char first_pixel_byte = 0;
};

// The three exports in the order such a host calls them, one at a time.
template <typename Char>
Answers CallExports(const std::basic_string<Char>& path) {
  Answers answers;
  const std::string head(2048, '\0');  // never read: dw is not looked at
  answers.supported = CallIsSupported(path, reinterpret_cast<std::uintptr_t>(head.data()));
  PictureInfo info{};
  answers.info_result = CallGetPictureInfo(path, info);
  answers.info_width = info.width;
  answers.info_height = info.height;
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  answers.picture_result =
      CallGetPicture(path, header, pixels, reinterpret_cast<HostData>(&answers.progress_calls));
  if (answers.picture_result == 0) {
    const unsigned char* bytes = platform::stand_in::PeekBlock(header);
    answers.picture_width = ReadInt32(bytes + 4);
    answers.picture_height = ReadInt32(bytes + 8);
    answers.first_pixel_byte = platform::stand_in::PeekBlock(pixels)[0];
    platform::FreeBlock(header);
    platform::FreeBlock(pixels);
  }
  return answers;
}

// The table's data set: its palette, its list, and each row's DSP file under
// its long name and under the name the host passes (a file system with
// aliases has both names for one file).
class ShortNameTableTest : public StandInCaseTest<Row> {
 protected:
  void SetUp() override {
    StandInCaseTest<Row>::SetUp();
    platform::stand_in::SelectCodePage(CodePage::kShiftJis);
    data_.Write(kPaletteFile, SomePalette());
    data_.Write(kRootList, short_names::kList);
  }

  // Writes the row's DSP file; gives the path the host passes for it.
  std::string GivenPath(const Row& row) const {
    const std::string dsp(16 * 128, '\x5A');
    data_.Write(DspFile(row.long_name), dsp);
    if (row.native_alias == nullptr) return data_.WindowsPath(DspFile(row.long_name));
    data_.Write(DspFile(row.native_alias), dsp);
    return data_.WindowsPath(DspFile(row.native_alias));
  }

  TempDataSet data_;
};

TEST_P(ShortNameTableTest, TheExportsAnswerTheShortNameAsTheLongOne) {
  const Row& row = GetParam();
  const std::string given = GivenPath(row);
  if (row.native_alias != nullptr) {
    platform::stand_in::GiveLongPath(given, data_.WindowsPath(DspFile(row.long_name)));
  }
  SCOPED_TRACE(Printable(given));
  ExpectAnswers(CallExports(given), row);
  // Only an alias that no line holds is resolved, once per export.
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(),
            row.native_alias != nullptr ? kExportsCalled : 0u);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

// The UTF-16 twins through the same bodies, for the rows whose names the
// stand-in's code page 932 spells (it spells no full-width characters; Wine
// runs every row).
class ShortNameUtf16Test : public ShortNameTableTest {};

TEST_P(ShortNameUtf16Test, TheUtf16TwinsAnswerTheShortNameAsTheLongOne) {
  const Row& row = GetParam();
  const std::string given = GivenPath(row);
  if (row.native_alias != nullptr) {
    platform::stand_in::GiveLongPath(Widen(given),
                                     Widen(data_.WindowsPath(DspFile(row.long_name))));
  }
  SCOPED_TRACE(given);
  ExpectAnswers(CallExports(Widen(given)), row);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(),
            row.native_alias != nullptr ? kExportsCalled : 0u);
}

std::vector<Row> RowsWithAsciiNames() {
  std::vector<Row> rows;
  for (const Row& row : short_names::kRows) {
    if (IsAscii(row.long_name)) rows.push_back(row);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortNameTableTest, ::testing::ValuesIn(short_names::kRows),
                         NameByLabel());
INSTANTIATE_TEST_SUITE_P(Rows, ShortNameUtf16Test, ::testing::ValuesIn(RowsWithAsciiNames()),
                         NameByLabel());

class ShortNameTest : public LookupTest {
 protected:
  // TWINSPRITE.DSP, passed as TWIN~1.DSP, with a list of `list`.
  std::string WriteTwin(const std::string& list) const {
    WriteDataSet(list);
    data_.Write(DspFile("TWINSPRITE"), std::string(128, '\x11'));
    data_.Write(DspFile("TWIN~1"), std::string(128, '\x22'));
    const std::string alias = DspFilePath("TWIN~1.DSP");
    platform::stand_in::GiveLongPath(alias, DspFilePath("TWINSPRITE.DSP"));
    return alias;
  }
};

TEST_F(ShortNameTest, AnAliasThatALineHoldsIsNeverResolved) {
  const std::string alias = WriteTwin("TWINSPRITE,2,2\nTWIN~1,1,1\n");
  const Answers answers = CallExports(alias);
  EXPECT_EQ(answers.supported, 1);
  EXPECT_EQ(answers.info_result, 0);
  EXPECT_EQ(answers.info_width, 16);
  EXPECT_EQ(answers.info_height, 16);
  EXPECT_EQ(answers.picture_width, 16);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(), 0u);
}

TEST_F(ShortNameTest, AnAliasWhoseLineIsUnusableIsNotResolvedEither) {
  const std::string alias = WriteTwin("TWINSPRITE,2,2\nTWIN~1,0,0\n");
  const Answers answers = CallExports(alias);
  EXPECT_EQ(answers.supported, 1);
  EXPECT_EQ(answers.info_result, 3);
  EXPECT_EQ(answers.picture_result, 3);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(), 0u);
}

// Only the list key changes: the DSP file is the one the host named, and the
// companions are found beside it even when the long path lies elsewhere.
TEST_F(ShortNameTest, TheFilesAreFoundFromThePathAsGiven) {
  WriteDataSet("TWINSPRITE,1,1\n");
  data_.Write(DspFile("TWIN~1"), std::string(128, '\x22'));
  const std::string alias = DspFilePath("TWIN~1.DSP");
  platform::stand_in::GiveLongPath(alias, FilePath("\\NOWHERE\\TWINSPRITE.DSP"));
  const Answers answers = CallExports(alias);
  EXPECT_EQ(answers.supported, 1);
  EXPECT_EQ(answers.info_result, 0);
  EXPECT_EQ(answers.picture_result, 0);
  EXPECT_EQ(answers.first_pixel_byte, 0x22);
}

TEST_F(ShortNameTest, APathWhoseLongNameCannotBeHadIsAnsweredAsBefore) {
  WriteDataSet("TWINSPRITE,1,1\n");
  data_.Write(DspFile("TWIN~1"), std::string(128, '\x22'));
  const std::string alias = DspFilePath("TWIN~1.DSP");
  platform::stand_in::RefuseLongPath(alias);
  const Answers answers = CallExports(alias);
  EXPECT_EQ(answers.supported, 0);
  EXPECT_EQ(answers.info_result, 3);
  EXPECT_EQ(answers.picture_result, 3);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(), kExportsCalled);
}

TEST_F(ShortNameTest, AMissingListIsNotLookedForTwice) {
  data_.Write(kPaletteFile, SomePalette());
  data_.Write(DspFile("TWIN~1"), std::string(128, '\x22'));
  const std::string alias = DspFilePath("TWIN~1.DSP");
  platform::stand_in::GiveLongPath(alias, DspFilePath("TWINSPRITE.DSP"));
  const Answers answers = CallExports(alias);
  EXPECT_EQ(answers.supported, 0);
  EXPECT_EQ(answers.info_result, 6);
  EXPECT_EQ(answers.picture_result, 6);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(), 0u);
}

// Which base names may be aliases: those with a "~" character. In code page
// 932 the byte 0x7E is also the second byte of characters such as 0x81 0x7E
// (the multiplication sign), which are not.
struct AliasMarkCase {
  const char* label;
  CodePage code_page;
  const char* path;
  bool may_be_alias;
};
void PrintTo(const AliasMarkCase& c, std::ostream* out) { *out << c.label; }

const AliasMarkCase kAliasMarkCases[] = {
    {"NtfsAlias", CodePage::kSingleByte, "C:\\D\\CHARAC~1.DSP", true},
    {"WineAlias", CodePage::kSingleByte, "C:\\D\\CHAR~3BT.DSP", true},
    {"NoTilde", CodePage::kSingleByte, "C:\\D\\CHARACTER01.DSP", false},
    {"TildeInFolderOnly", CodePage::kSingleByte, "C:\\PROGRA~1\\D\\HERO.DSP", false},
    {"TildeInExtensionOnly", CodePage::kSingleByte, "C:\\D\\HERO.DS~", false},
    {"TrailByte7EInShiftJis", CodePage::kShiftJis, "C:\\D\\A\x81\x7E.DSP", false},
    {"Byte7EInSingleByte", CodePage::kSingleByte, "C:\\D\\A\x81\x7E.DSP", true},
    {"TildeAfterKanji", CodePage::kShiftJis, "C:\\D\\\x95\x5C~1.DSP", true},
};

class AliasMarkTest : public StandInCaseTest<AliasMarkCase> {};

TEST_P(AliasMarkTest, ATildeCharacterInTheBaseNameMarksAPossibleAlias) {
  const AliasMarkCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  EXPECT_EQ(SplitDspPath(std::string(c.path)).may_be_alias, c.may_be_alias) << Printable(c.path);
  if (IsAscii(c.path)) {
    EXPECT_EQ(SplitDspPath(Widen(c.path)).may_be_alias, c.may_be_alias) << "UTF-16: " << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AliasMarkTest, ::testing::ValuesIn(kAliasMarkCases), NameByLabel());

TEST_F(ShortNameTest, AMissWithoutATildeAsksForNoLongName) {
  WriteDataSet("CHARACTER01,2,1\n");
  const Answers answers = CallExports(DspFilePath("CHARACTER02.DSP"));
  EXPECT_EQ(answers.supported, 0);
  EXPECT_EQ(answers.info_result, 3);
  EXPECT_EQ(platform::stand_in::LongPathQueryCount(), 0u);
}

}  // namespace

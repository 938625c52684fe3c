// Pictures handed over by their short (8.3) names, as viewers do that pass
// every path through GetShortPathNameA: each row of the table in
// tests/cases/short_name_table.h, its DSP file below folders with long names,
// called with the file's first 2 KiB and a progress callback. Wine, like NTFS
// with short names on, gives every long name an alias of its own making. The
// 64-bit plug-in answers the same through its UTF-16 twins.
#include <algorithm>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tests/cases/short_name_checks.h"
#include "tests/cases/short_name_table.h"

namespace {

using short_names::Row;

// Long folder names, so that the folders come as aliases too.
constexpr char kDataRoot[] = "CHARACTER DATA\\";
constexpr char kSprites[] = "CHARACTER DATA\\SPRITE PICTURES\\";

// The name after the last backslash, walking the path in characters: the
// 0x5C of a double-byte character such as 0x95 0x5C is no separator.
std::string FileName(const std::string& path) {
  std::size_t name_at = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[at])) && at + 1 < path.size()) {
      ++at;
    } else if (path[at] == '\\') {
      name_at = at + 1;
    }
  }
  return path.substr(name_at);
}

// What the three exports gave for one path.
struct Answers {
  int supported = -1;
  int info_result = -1;
  LONG info_width = 0;
  LONG info_height = 0;
  int picture_result = -1;
  LONG picture_width = 0;  // from the header block
  LONG picture_height = 0;
  int progress_calls = 0;
  std::vector<std::uint8_t> pixels;
};

void ReadPicture(PictureBlocks& blocks, Answers& answers) {
  const BITMAPINFOHEADER info = InfoHeaderOf(blocks.header);
  answers.picture_width = info.biWidth;
  answers.picture_height = info.biHeight;
  answers.pixels = BlockBytes(blocks.pixels);
}

// One export after the other, as the viewer's helper calls them.
Answers CallExports(const susie::Plugin& plugin, const std::string& path) {
  Answers answers;
  const std::vector<char> head = ReadFileHead(path);
  answers.supported = plugin.IsSupported(path.c_str(), reinterpret_cast<ULONG_PTR>(head.data()));
  susie::PictureInfo info{};
  answers.info_result = plugin.GetPictureInfo(path.c_str(), 0, 0, &info);
  answers.info_width = info.width;
  answers.info_height = info.height;
  PictureBlocks blocks;
  answers.picture_result =
      plugin.GetPicture(path.c_str(), 0, 0, &blocks.header, &blocks.pixels, CountProgress,
                        reinterpret_cast<LONG_PTR>(&answers.progress_calls));
  if (answers.picture_result == 0) ReadPicture(blocks, answers);
  return answers;
}

class ShortNameTest : public PluginTest, public ::testing::WithParamInterface<Row> {
 protected:
  // The data set with the row's DSP file; gives its long path.
  std::string WriteDataSet(const Row& row) {
    data_.Write(std::string(kDataRoot) + "Object\\CHAR.PAL", PaletteBytes());
    data_.Write(std::string(kDataRoot) + "DSP.LST", short_names::kList);
    return data_.Write(std::string(kSprites) + row.long_name + ".DSP",
                       PatternBytes(128 * std::max(row.cells, 1)));
  }

  DataSet data_;
};

TEST_P(ShortNameTest, TheShortNameIsAnsweredAsTheLongOne) {
  const Row& row = GetParam();
  const std::string long_path = WriteDataSet(row);
  const std::string short_path = ShortPathOf(long_path);
  SCOPED_TRACE(wine_test::Hex(short_path));
  ASSERT_FALSE(short_path.empty()) << "no short name for " << wine_test::Hex(long_path);
  ASSERT_EQ(FileName(long_path), std::string(row.long_name) + ".DSP");
  // The row tests an alias only if the file system made one.
  if (row.native_alias != nullptr) {
    ASSERT_NE(FileName(short_path), FileName(long_path));
    ASSERT_NE(FileName(short_path).find('~'), std::string::npos);
  } else {
    ASSERT_EQ(FileName(short_path), FileName(long_path));
  }
  const Answers answers = CallExports(plugin_, short_path);
  ExpectAnswers(answers, row);
  if (row.picture_result == 0) {
    EXPECT_EQ(answers.pixels, CallExports(plugin_, long_path).pixels)
        << "another picture than the long name's";
  }
}

#if defined(_WIN64)
std::wstring ShortWidePathOf(const std::wstring& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

Answers CallUtf16Exports(const susie::Plugin& plugin, const std::wstring& path) {
  Answers answers;
  const std::vector<char> head(kHeadBytes, '\0');  // never read by the plug-in
  answers.supported = plugin.IsSupportedW(path.c_str(), reinterpret_cast<ULONG_PTR>(head.data()));
  susie::PictureInfo info{};
  answers.info_result = plugin.GetPictureInfoW(path.c_str(), 0, 0, &info);
  answers.info_width = info.width;
  answers.info_height = info.height;
  PictureBlocks blocks;
  answers.picture_result =
      plugin.GetPictureW(path.c_str(), 0, 0, &blocks.header, &blocks.pixels, CountProgress,
                         reinterpret_cast<LONG_PTR>(&answers.progress_calls));
  if (answers.picture_result == 0) ReadPicture(blocks, answers);
  return answers;
}

// The 64-bit plug-in's UTF-16 twins run the same bodies (a .spi has none).
TEST_P(ShortNameTest, TheUtf16TwinsAnswerTheShortNameAsTheLongOne) {
  ASSERT_NE(plugin_.IsSupportedW, nullptr);
  const Row& row = GetParam();
  const std::wstring long_path = Widen(WriteDataSet(row));
  const std::wstring short_path = ShortWidePathOf(long_path);
  ASSERT_FALSE(short_path.empty());
  const std::wstring short_name = short_path.substr(short_path.rfind(L'\\') + 1);
  EXPECT_EQ(short_name != long_path.substr(long_path.rfind(L'\\') + 1),
            row.native_alias != nullptr);
  ExpectAnswers(CallUtf16Exports(plugin_, short_path), row);
}
#endif

INSTANTIATE_TEST_SUITE_P(Rows, ShortNameTest, ::testing::ValuesIn(short_names::kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.label;
                         });

// An alias that a line holds is taken as it stands, though the long name is
// listed too, with other sizes.
TEST_F(PluginTest, AnAliasThatALineHoldsWins) {
  DataSet data;
  data.Write(std::string(kDataRoot) + "Object\\CHAR.PAL", PaletteBytes());
  const std::string long_path =
      data.Write(std::string(kSprites) + "TWINSPRITE.DSP", PatternBytes(128 * 4));
  const std::string short_path = ShortPathOf(long_path);
  std::string alias = FileName(short_path);
  ASSERT_NE(alias, "TWINSPRITE.DSP");
  alias.resize(alias.rfind('.'));
  data.Write(std::string(kDataRoot) + "DSP.LST", "TWINSPRITE,2,2\r\n" + alias + ",1,1\r\n");
  susie::PictureInfo info{};
  ASSERT_EQ(plugin_.GetPictureInfo(short_path.c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.height, 16);
  ASSERT_EQ(plugin_.GetPictureInfo(long_path.c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.width, 32);
}

// A long name that code page 932 cannot spell exactly, reached by its alias
// through the ANSI exports: listed nowhere, as through the UTF-16 ones. A
// best fit of it (e for é, the backslash 0x5C for ¥: cafe, a\b) would be
// the key of another entry, whose sizes would be taken for this file.
struct InexactRow {
  const char* label;
  const wchar_t* long_name;  // base name; ".DSP" follows
};
void PrintTo(const InexactRow& row, std::ostream* out) { *out << row.label; }

const InexactRow kInexactRows[] = {
    {"AccentedLatin", L"caf\u00E9"},
    {"YenSign", L"a\u00A5b"},
};

class InexactLongNameTest : public PluginTest, public ::testing::WithParamInterface<InexactRow> {};

TEST_P(InexactLongNameTest, ItsAliasIsListedNowhere) {
  ASSERT_EQ(GetACP(), 932u) << "the names are chosen for code page 932";
  DataSet data;
  data.Write(std::string(kDataRoot) + "Object\\CHAR.PAL", PaletteBytes());
  data.Write(std::string(kDataRoot) + "DSP.LST", "CAFE,2,1\r\nB,1,2\r\n");
  data.Write(std::string(kSprites) + "CAFE.DSP", PatternBytes(128 * 2));
  data.Write(std::string(kSprites) + "B.DSP", PatternBytes(128 * 2));
  WideFiles files(data);
  const std::wstring long_path =
      files.Write(Widen(kSprites) + GetParam().long_name + L".DSP", PatternBytes(128 * 2));
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetShortPathNameW(long_path.c_str(), buffer, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  const std::wstring short_path(buffer, length);
  const std::wstring alias = short_path.substr(short_path.rfind(L'\\') + 1);
  if (alias == long_path.substr(long_path.rfind(L'\\') + 1)) GTEST_SKIP() << "no alias made";
  const std::string ansi_path = Narrow(short_path);
  ASSERT_EQ(Widen(ansi_path), short_path) << "the alias is not ASCII: " << wine_test::Hex(ansi_path);
  SCOPED_TRACE(ansi_path);

  EXPECT_EQ(plugin_.IsSupported(ansi_path.c_str(), 0), 0);
  susie::PictureInfo info{};
  EXPECT_EQ(plugin_.GetPictureInfo(ansi_path.c_str(), 0, 0, &info), 3);
  PictureBlocks blocks;
  EXPECT_EQ(GetPicture(ansi_path, blocks), 3);
#if defined(_WIN64)
  EXPECT_EQ(plugin_.IsSupportedW(short_path.c_str(), 0), 0);
  EXPECT_EQ(plugin_.GetPictureInfoW(short_path.c_str(), 0, 0, &info), 3);
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, InexactLongNameTest, ::testing::ValuesIn(kInexactRows),
                         [](const ::testing::TestParamInfo<InexactRow>& info) {
                           return info.param.label;
                         });

// The long name cannot be had for a file that is gone: the alias is answered as
// any name that no line holds, though the list holds the long name.
TEST_F(PluginTest, TheAliasOfAFileThatIsGoneIsAnsweredAsNotListed) {
  DataSet data;
  data.Write(std::string(kDataRoot) + "Object\\CHAR.PAL", PaletteBytes());
  data.Write(std::string(kDataRoot) + "DSP.LST", "CHARACTER01,2,1\r\n");
  const std::string dsp = std::string(kSprites) + "CHARACTER01.DSP";
  const std::string short_path = ShortPathOf(data.Write(dsp, PatternBytes(256)));
  ASSERT_NE(FileName(short_path), "CHARACTER01.DSP");
  data.Remove(dsp);
  EXPECT_EQ(plugin_.IsSupported(short_path.c_str(), 0), 0);
  susie::PictureInfo info{};
  EXPECT_EQ(plugin_.GetPictureInfo(short_path.c_str(), 0, 0, &info), 3);
  PictureBlocks blocks;
  EXPECT_EQ(
      plugin_.GetPicture(short_path.c_str(), 0, 0, &blocks.header, &blocks.pixels, nullptr, 0), 3);
}

}  // namespace

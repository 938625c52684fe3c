// Code page 932 as the real platform has it: lead bytes from
// IsDBCSLeadByteEx, the case mapping of MultiByteToWideChar, CharUpperBuffW
// and WideCharToMultiByte, and Shift-JIS names resolved by the file system.
// Run with LANG=ja_JP.UTF-8, which gives Wine's processes code page 932.
#include <string>

#include "platform_fixture.h"

namespace {

using wine_test::CallLookupExports;
using wine_test::DataSet;
using wine_test::Hex;
using wine_test::Join;
using wine_test::Outcome;

// Shift-JIS characters whose second byte is 0x5C, the backslash.
const std::string kHyo = "\x95\x5C";   // 表
const std::string kSo = "\x83\x5C";    // ソ
const std::string kNou = "\x94\x5C";   // 能
const std::string kJuu = "\x8F\x5C";   // 十
const std::string kYo = "\x97\x5C";    // 予
const std::string kJi = "\x8E\xA6";    // 示

class CodePage932Test : public wine_test::PluginTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "these tests need code page 932: run with LANG=ja_JP.UTF-8";
    PluginTest::SetUp();
  }
};

// --- Paths whose names hold a 0x5C second byte ------------------------------

struct PathCase {
  const char* label;
  std::string data_root;   // folder below the temporary folder
  std::string dsp_folder;  // folder of the DSP file, below the data root
  std::string file_name;
  std::string list_name;   // the name as the pattern list gives it
  int width;
  int height;
};

TEST_F(CodePage932Test, FindsDataSetsThroughShiftJisNames) {
  const PathCase cases[] = {
      {"data root 表", kHyo, "DSP", "FOO.DSP", "FOO", 2, 1},
      {"DSP folder ソ", "data", kSo, "FOO.DSP", "FOO", 3, 1},
      {"data root 表ソ, DSP folder 能", kHyo + kSo, kNou, "FOO.DSP", "FOO", 1, 2},
      // Cut at the 0x5C of ソ, the folder would end in a lone 0x83 and the
      // companion paths would run through a folder "ソ..".
      {"file ソ.DSP", "data", "DSP", kSo + ".DSP", kSo, 2, 2},
      {"file 表示.DSP in 十\\予", kJuu, kYo, kHyo + kJi + ".DSP", kHyo + kJi, 1, 3},
      {"file ソ.DSP in 表\\ソ", kHyo, kSo, kSo + ".DSP", kSo, 2, 1},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.label);
    DataSet set;
    set.Write(c.data_root + "\\Object\\CHAR.PAL", wine_test::PaletteBytes());
    set.Write(c.data_root + "\\DSP.LST",
              "OTHER,1,1\r\n" + c.list_name + "," + std::to_string(c.width) + "," +
                  std::to_string(c.height) + "\r\n");
    const std::string path = set.Write(c.data_root + "\\" + c.dsp_folder + "\\" + c.file_name,
                                       wine_test::DspBytes(c.width * c.height));

    const Outcome outcome = CallLookupExports(plugin_, path, set);
    EXPECT_EQ(outcome.supported, 1) << Hex(path);
    EXPECT_EQ(outcome.info_result, 0) << Hex(path);
    EXPECT_EQ(outcome.info.width, 16 * c.width) << Hex(path);
    EXPECT_EQ(outcome.info.height, 16 * c.height) << Hex(path);
    EXPECT_EQ(outcome.picture_result, 0) << Hex(path);
    EXPECT_EQ(outcome.bitmap_width, 16 * c.width) << Hex(path);
    EXPECT_EQ(outcome.bitmap_height, 16 * c.height) << Hex(path);
    EXPECT_TRUE(outcome.left_open.empty()) << Join(outcome.left_open);
  }
}

// --- Upper-casing and searching by the real mapping ---------------------------

struct ListCase {
  const char* label;
  std::string file_name;
  std::string list_line;
  int supported;
  int info_result;  // GetPicture gives the same, or 0 with the same size
  int width;
  int height;
};

TEST_F(CodePage932Test, MatchesNamesThroughTheCodePagesCaseMapping) {
  const std::string fullwidth_foo_lower = "\x82\x86\x82\x8F\x82\x8F";  // ｆｏｏ
  const std::string fullwidth_foo_upper = "\x82\x65\x82\x6E\x82\x6E";  // ＦＯＯ
  const std::string greek_lower = "\x83\xBF\x83\xC0";                  // αβ
  const std::string greek_upper = "\x83\x9F\x83\xA0";                  // ΑΒ
  const std::string cyrillic_lower = "\x84\x74\x84\x80\x84\x7D";       // дом
  const std::string cyrillic_upper = "\x84\x44\x84\x4F\x84\x4D";       // ДОМ
  const std::string tsu = "\x83\x63";          // ツ: its second byte is "c"
  const std::string katakana_i = "\x83\x43";   // イ: its second byte is "C"
  const std::string fullwidth_a = "\x82\x60";  // Ａ: its second byte is "`"
  const ListCase cases[] = {
      {"file ｆｏｏ, line ＦＯＯ", fullwidth_foo_lower + ".DSP", fullwidth_foo_upper + ",2,1",
       1, 0, 2, 1},
      {"file ＦＯＯ, line ｆｏｏ", fullwidth_foo_upper + ".DSP", fullwidth_foo_lower + ",2,1",
       1, 0, 2, 1},
      {"file αβ, line ΑΒ", greek_lower + ".DSP", greek_upper + ",1,2", 1, 0, 1, 2},
      {"file ДОМ, line дом", cyrillic_upper + ".DSP", cyrillic_lower + ",3,1", 1, 0, 3, 1},
      {"file ｆoo表.dsp, line ｆOo表", fullwidth_foo_lower.substr(0, 2) + "oo" + kHyo + ".dsp",
       fullwidth_foo_lower.substr(0, 2) + "Oo" + kHyo + ",2,2", 1, 0, 2, 2},
      // Full-width letters are letters of their own, not the ASCII ones.
      {"file FOO, line ｆｏｏ", "FOO.DSP", fullwidth_foo_lower + ",2,1", 0, 3, 0, 0},
      // A second byte in the range a-z is no letter: ツ stays ツ, not イ.
      {"file ツ, line ツ", tsu + ".DSP", tsu + ",2,1", 1, 0, 2, 1},
      {"file ツ, line イ", tsu + ".DSP", katakana_i + ",2,1", 0, 3, 0, 0},
      // The list key "`B," stands at the second byte of Ａ: no character starts there.
      {"file `B, line ＡB", "`B.DSP", fullwidth_a + "B,1,1", 0, 3, 0, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.label);
    DataSet set;
    set.Write("data\\Object\\CHAR.PAL", wine_test::PaletteBytes());
    set.Write("data\\DSP.LST", "OTHER,1,1\r\n" + c.list_line + "\r\n");
    const std::string path =
        set.Write("data\\DSP\\" + c.file_name, wine_test::DspBytes(c.width * c.height));

    const Outcome outcome = CallLookupExports(plugin_, path, set);
    const std::string input = Hex(path) + " with the line " + Hex(c.list_line);
    EXPECT_EQ(outcome.supported, c.supported) << input;
    EXPECT_EQ(outcome.info_result, c.info_result) << input;
    if (c.info_result == 0) {
      EXPECT_EQ(outcome.info.width, 16 * c.width) << input;
      EXPECT_EQ(outcome.info.height, 16 * c.height) << input;
      EXPECT_EQ(outcome.picture_result, 0) << input;
      EXPECT_EQ(outcome.bitmap_width, 16 * c.width) << input;
      EXPECT_EQ(outcome.bitmap_height, 16 * c.height) << input;
    } else {
      EXPECT_EQ(outcome.picture_result, c.info_result) << input;
    }
    EXPECT_TRUE(outcome.left_open.empty()) << Join(outcome.left_open);
  }
}

}  // namespace

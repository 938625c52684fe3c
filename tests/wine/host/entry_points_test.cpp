// IsSupported and GetPictureInfo of the real DLL, called by name through
// stdcall pointers, on data sets the tests write. What GetPluginInfo writes
// is in the shared table of cases (tests/cases), run here too.
#include <cstring>
#include <fstream>

#include "host_fixture.h"

namespace {

// The files of one data set; an empty text means the file is not there.
struct LookupCase {
  const char* name;
  const char* root_list;
  const char* etc_list;
  bool palette;
  const char* dsp_name;
  int supported;
  int info_result;
  int width;  // pixels, when info_result is 0
  int height;
};

const LookupCase kLookupCases[] = {
    {"listed", "BAR,1,1\nFOO,3,2\n", "", true, "FOO.DSP", 1, 0, 48, 32},
    {"letter case and CR LF", "foo,4,2\r\n", "", true, "Foo.Dsp", 1, 0, 64, 32},
    {"not listed", "BAR,1,1\n", "", true, "FOO.DSP", 0, 3, 0, 0},
    {"key inside a longer name", "XFOO,4,2\n", "", true, "FOO.DSP", 1, 3, 0, 0},
    {"width of 0 cells", "FOO,0,2\n", "", true, "FOO.DSP", 1, 3, 0, 0},
    {"list in ETC only", "", "FOO,4,2\n", true, "FOO.DSP", 1, 0, 64, 32},
    {"root list without the name beside ETC", "BAR,1,1\n", "FOO,4,2\n", true, "FOO.DSP", 0, 3,
     0, 0},
    {"palette file missing", "FOO,4,2\n", "", false, "FOO.DSP", 0, 6, 0, 0},
    {"no list anywhere", "", "", true, "FOO.DSP", 0, 6, 0, 0},
};

void WriteLookupCase(DataSet& data, const LookupCase& c) {
  if (c.palette) data.Write(kPaletteFile, PaletteBytes());
  if (*c.root_list != '\0') data.Write(kRootList, c.root_list);
  if (*c.etc_list != '\0') data.Write(kEtcList, c.etc_list);
}

TEST_F(PluginTest, IsSupportedAndGetPictureInfoAnswerFromTheDataSet) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.name);
    DataSet data;
    WriteLookupCase(data, c);
    // The DSP file itself need not exist: only its companions are read.
    const std::string path = data.PathOf(std::string(kPictureFolder) + c.dsp_name);

    EXPECT_EQ(plugin_.IsSupported(path.c_str(), 0), c.supported);

    unsigned char record[sizeof(susie::PictureInfo) + 4];
    std::memset(record, 0xCC, sizeof record);
    EXPECT_EQ(plugin_.GetPictureInfo(path.c_str(), 1234, 0,
                                     reinterpret_cast<susie::PictureInfo*>(record)),
              c.info_result);

    unsigned char expected[sizeof record];
    std::memset(expected, 0xCC, sizeof expected);
    if (c.info_result == 0) {
      // left, top, width, height, two densities, colorDepth 4, hInfo null:
      // 26 packed little-endian bytes (32 for a 64-bit host: two zero bytes
      // of padding, then the 8-byte hInfo).
      std::memset(expected, 0, sizeof(susie::PictureInfo));
      std::memcpy(expected + 8, &c.width, 4);
      std::memcpy(expected + 12, &c.height, 4);
      expected[20] = 4;
    }
    for (std::size_t i = 0; i < sizeof record; ++i) {
      ASSERT_EQ(record[i], expected[i]) << "record byte " << i;
    }
  }
}

TEST_F(PluginTest, GetPictureInfoTakesFlagTwoAsAFilePath) {
  DataSet data;
  data.Write(kPaletteFile, PaletteBytes());
  data.Write(kRootList, "FOO,2,5\n");
  const std::string path = data.PathOf(std::string(kPictureFolder) + "FOO.DSP");
  susie::PictureInfo info{};
  ASSERT_EQ(plugin_.GetPictureInfo(path.c_str(), 0, 2, &info), 0);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 80);
}

// A first line of 256 MiB without a line end, then the entry: a 32-bit
// plug-in that held the line whole would run out of room long before its end.
TEST_F(PluginTest, AFirstLineOf256MiBCostsNoMoreThanAShortOne) {
  PictureDataSet set(2, 3, PatternBytes(6 * 128));
  const std::string list = set.data.PathOf(kRootList);
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    const std::string junk(1024 * 1024, 'J');
    for (int mebibytes = 0; mebibytes < 256; ++mebibytes) out << junk;
    out << "\nFOO,2,3\n";
    ASSERT_TRUE(out.good());
  }
  EXPECT_EQ(plugin_.IsSupported(set.path.c_str(), 0), 1);
  susie::PictureInfo info{};
  ASSERT_EQ(plugin_.GetPictureInfo(set.path.c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 48);
  PictureBlocks blocks;
  EXPECT_EQ(GetPicture(set.path, blocks), 0);
  EXPECT_NE(blocks.pixels, nullptr);
}

TEST_F(PluginTest, GetPreviewDeclines) {
  EXPECT_EQ(plugin_.GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace

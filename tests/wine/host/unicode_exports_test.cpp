// The UTF-16 twins of korvaDSP.sph, under code page 932: a data set below a
// folder named in Hangul, which no ANSI path can name, is reached through
// them; a base name that code page 932 cannot spell exactly is listed
// nowhere; files are opened by their UTF-16 paths with no sharing; and
// GetPluginInfoW counts its buffer in UTF-16 units.
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

constexpr wchar_t kUntouchedUnit = 0xCCCC;

// The data root and the picture folder, both below Hangul names: 자료 ("data")
// holds the root, 그림 ("picture") the DSP files.
const std::wstring kRoot = L"\uC790\uB8CC\\DATA";
const std::wstring kPictures = kRoot + L"\\\uADF8\uB9BC\\";

// Lines whose names are what a lossy conversion would make of the names
// below ("?" for a default character, "CAFE" for a best fit) and lines
// holding only a comma after a name, which an empty list key would match.
const std::string kList =
    "FOO,2,1\r\n"
    "ABC,1,3\r\n"
    "\x82\x65\x82\x6E\x82\x6E,1,2\r\n"  // ＦＯＯ: full-width, upper case
    "\x8A\x47,3,1\r\n"                  // 絵
    "?,1,1\r\n"
    "??,1,1\r\n"
    "CAFE,1,1\r\n"
    "CAF?,1,1\r\n";

struct NameCase {
  const wchar_t* base_name;
  const char* label;
  int supported;
  int info_result;
  int width;  // cells
  int height;
};

const NameCase kNames[] = {
    {L"FOO", "ASCII", 1, 0, 2, 1},
    {L"abc", "ASCII, lower case", 1, 0, 1, 3},
    {L"\uFF46\uFF4F\uFF4F", "full-width lower case, upper-cased in code page 932", 1, 0, 1, 2},
    {L"\u7D75", "kanji of code page 932", 1, 0, 3, 1},
    {L"\uD55C", "Hangul", 0, 3, 0, 0},
    {L"caf\u00E9", "accented Latin", 0, 3, 0, 0},
    {L"\U0001F600", "outside the BMP", 0, 3, 0, 0},
    {L"\u7D75\uD55C", "kanji, then Hangul", 0, 3, 0, 0},
};

// The sizes of the picture files: enough for the largest entry above.
const std::string kDspBytes = PatternBytes(128 * 3);

class UnicodeExports : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_EQ(GetACP(), 932u) << "these cases are written for code page 932";
    ASSERT_NE(plugin_.GetPictureW, nullptr) << "the plug-in has no UTF-16 exports";
  }

  // A data set with every picture of kNames, its palette unless `palette` is false.
  void WriteDataSet(WideFiles& files, bool palette) {
    if (palette) files.Write(kRoot + L"\\Object\\CHAR.PAL", PaletteBytes());
    files.Write(kRoot + L"\\DSP.LST", kList);
    for (const NameCase& c : kNames) files.Write(kPictures + c.base_name + L".DSP", kDspBytes);
  }

  int GetPictureW(const std::wstring& path, PictureBlocks& blocks) const {
    return plugin_.GetPictureW(path.c_str(), 0, 0, &blocks.header, &blocks.pixels, nullptr, 0);
  }
};

TEST_F(UnicodeExports, ReachADataSetBelowAHangulFolder) {
  DataSet data;
  WideFiles files(data);
  WriteDataSet(files, true);
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.label);
    const std::wstring path = files.PathOf(kPictures + c.base_name + L".DSP");
    EXPECT_EQ(plugin_.IsSupportedW(path.c_str(), 0), c.supported);

    susie::PictureInfo info;
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(plugin_.GetPictureInfoW(path.c_str(), 0, 0, &info), c.info_result);
    if (c.info_result == 0) {
      EXPECT_EQ(info.width, 16 * c.width);
      EXPECT_EQ(info.height, 16 * c.height);
      EXPECT_EQ(info.colorDepth, 4);
    } else {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
      for (std::size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(bytes[i], 0xCC) << "byte " << i;
    }

    PictureBlocks blocks;
    blocks.header = blocks.pixels = reinterpret_cast<HLOCAL>(0x0BADF00D);
    ASSERT_EQ(GetPictureW(path, blocks), c.info_result);
    if (c.info_result == 0) {
      const std::vector<std::uint8_t> pixels = BlockBytes(blocks.pixels);
      ASSERT_EQ(pixels.size(), static_cast<std::size_t>(128 * c.width * c.height));
      int wrong = 0;
      for (int y = 0; y < 16 * c.height; ++y) {
        for (int x = 0; x < 16 * c.width; ++x) {
          wrong += BlockIndex(pixels, c.width, c.height, x, y) !=
                   ExpectedIndex(kDspBytes, c.width, x, y);
        }
      }
      EXPECT_EQ(wrong, 0) << "pixels placed wrongly";
      const std::vector<std::uint8_t> header = BlockBytes(blocks.header);
      ASSERT_EQ(header.size(), 108u);
      const RGBQUAD colour = ExpectedColour(0, 5);
      EXPECT_EQ(std::memcmp(&header[40 + 4 * 5], &colour, 4), 0) << "colour 5";
    } else {
      EXPECT_EQ(blocks.header, reinterpret_cast<HLOCAL>(0x0BADF00D));
      EXPECT_EQ(blocks.pixels, reinterpret_cast<HLOCAL>(0x0BADF00D));
      blocks.header = blocks.pixels = nullptr;
    }
  }
}

TEST_F(UnicodeExports, TheAnsiExportsCannotNameThatFolder) {
  DataSet data;
  WideFiles files(data);
  WriteDataSet(files, true);
  const std::string ansi = Narrow(files.PathOf(kPictures + L"FOO.DSP"));
  EXPECT_EQ(plugin_.IsSupported(ansi.c_str(), 0), 0) << wine_test::Hex(ansi);
  susie::PictureInfo info{};
  EXPECT_EQ(plugin_.GetPictureInfo(ansi.c_str(), 0, 0, &info), 6);
}

// Without the palette file every name, spelled or not, meets the probe first.
TEST_F(UnicodeExports, ThePaletteProbeComesBeforeTheListKey) {
  DataSet data;
  WideFiles files(data);
  WriteDataSet(files, false);
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.label);
    const std::wstring path = files.PathOf(kPictures + c.base_name + L".DSP");
    EXPECT_EQ(plugin_.IsSupportedW(path.c_str(), 0), 0);
    susie::PictureInfo info{};
    EXPECT_EQ(plugin_.GetPictureInfoW(path.c_str(), 0, 0, &info), 6);
    PictureBlocks blocks;
    EXPECT_EQ(GetPictureW(path, blocks), 6);
  }
}

struct HeldCase {
  std::wstring held;  // below the root
  int supported;
  int info_result;
  int picture_result;
};

TEST_F(UnicodeExports, EachFileIsOpenedByItsUtf16PathWithoutSharing) {
  const HeldCase cases[] = {
      {kRoot + L"\\Object\\CHAR.PAL", 0, 6, 6},
      {kRoot + L"\\DSP.LST", 0, 6, 6},
      {kPictures + L"FOO.DSP", 1, 0, 6},
  };
  DataSet data;
  WideFiles files(data);
  WriteDataSet(files, true);
  const std::wstring path = files.PathOf(kPictures + L"FOO.DSP");
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(Narrow(c.held));
    // Another program reading the file, and letting others read too: the
    // plug-in asks for no sharing, so its open fails.
    const HANDLE held = CreateFileW(files.PathOf(c.held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(plugin_.IsSupportedW(path.c_str(), 0), c.supported);
    susie::PictureInfo info{};
    EXPECT_EQ(plugin_.GetPictureInfoW(path.c_str(), 0, 0, &info), c.info_result);
    PictureBlocks blocks;
    EXPECT_EQ(GetPictureW(path, blocks), c.picture_result);
    CloseHandle(held);
  }
  // Released, every file opens again: the plug-in left none open.
  PictureBlocks blocks;
  EXPECT_EQ(GetPictureW(path, blocks), 0);
}

// A failed GetPictureW leaves the bank as the failing GetPicture would: the
// switch made once the palette opened stays.
TEST_F(UnicodeExports, ABankSwitchInAFailedCallStays) {
  DataSet data;
  WideFiles files(data);
  WriteDataSet(files, true);
  HoldKeys({kKeyTwo});
  PictureBlocks failed;
  ASSERT_EQ(GetPictureW(files.PathOf(kPictures + L"\uD55C.DSP"), failed), 3);
  HoldKeys({});
  PictureBlocks blocks;
  ASSERT_EQ(GetPictureW(files.PathOf(kPictures + L"FOO.DSP"), blocks), 0);
  const std::vector<std::uint8_t> header = BlockBytes(blocks.header);
  ASSERT_EQ(header.size(), 108u);
  for (int i = 0; i < 16; ++i) {
    const RGBQUAD colour = ExpectedColour(1, i);
    EXPECT_EQ(std::memcmp(&header[40 + 4 * i], &colour, 4), 0) << "colour " << i << " of bank 1";
  }
}

struct InfoCase {
  int infono;
  int buflen;
  std::wstring written;  // every unit written, the terminator and the clearing included
  int result;
};

TEST_F(UnicodeExports, GetPluginInfoWCountsInUtf16Units) {
  const InfoCase cases[] = {
      {0, 8, std::wstring(L"00IN\0\0\0\0", 8), 4},
      {0, 4, L"00IN", 4},  // fills the buffer: no terminator
      {0, 3, L"00I", 3},
      {2, 6, std::wstring(L"*.DSP\0", 6), 5},
      {3, 9, L"KORVA DSP", 9},
      {4, 5, std::wstring(1, L'\0'), 0},  // no such string: an empty text, nothing more
      {-1, 5, std::wstring(1, L'\0'), 0},
      {0, 0, L"", 0},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE("infono " + std::to_string(c.infono) + ", buflen " + std::to_string(c.buflen));
    std::vector<wchar_t> buffer(16, kUntouchedUnit);
    ASSERT_EQ(plugin_.GetPluginInfoW(c.infono, buffer.data(), c.buflen), c.result);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const wchar_t expected = i < c.written.size() ? c.written[i] : kUntouchedUnit;
      ASSERT_EQ(buffer[i], expected) << "unit " << i;
    }
  }
  EXPECT_EQ(plugin_.GetPluginInfoW(0, nullptr, 8), 0);
}

TEST_F(UnicodeExports, GetPreviewWDeclines) {
  EXPECT_EQ(plugin_.GetPreviewW(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace

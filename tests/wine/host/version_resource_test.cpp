// The version resource of korvaDSP.spi (or .sph) read back through
// version.dll, as Explorer's property page or an installer reads it, and
// found by its language as a resource viewer finds it.
#include <algorithm>
#include <cstring>

#include "host_fixture.h"
#include "korva_version.h"
#include "tools/susie_host/version_resource.h"

namespace {

// Loads the plug-in's version resource and compares its strings, its language pair and its fixed
// numeric block with values written here. The fixture reads the whole resource into a byte buffer
// before each of its tests, and they query that buffer through the version API or the susie
// helpers. One table of expected strings serves both the value test and the key-set test. Texts
// cross between UTF-8, UTF-16 and code page 932 through two converters that return an empty string
// when the conversion fails. The last test does without the fixture and looks the resource up in
// the mapped module.
std::wstring Utf8ToWide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), &wide[0],
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return wide;
}

std::string WideToCodePage(const std::wstring& text, UINT code_page) {
  // Four bytes per UTF-16 unit is ample: UTF-8 needs at most three and code page 932 at most two.
  std::string bytes(text.size() * 4, '\0');
  const int length =
      WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), &bytes[0],
                          static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(length > 0 ? length : 0);
  return bytes;
}

class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& path = PluginPath();
    std::wstring wide_path(path.size(), L'\0');
    wide_path.resize(MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                         &wide_path[0], static_cast<int>(wide_path.size())));
    resource_ = susie::ReadVersionResource(wide_path);
    // A fatal failure here keeps the test body from running, so no test queries an empty buffer.
    ASSERT_FALSE(resource_.empty()) << "no version resource in " << path;
  }
  // VerQueryValueW hands back pointers into this buffer, so it must stay unchanged while a test
  // reads through them.
  std::vector<BYTE> resource_;
};

struct StringCase {
  const char* key;          // UTF-8
  const char* value;        // UTF-8
  const char* shift_jis;    // the value in code page 932, for the Japanese texts
};

// The 64-bit build names itself where the strings allow it.
#if defined(_WIN64)
constexpr const char* kComments = "64ﾋﾞｯﾄ版 (x64)";
constexpr const char* kOriginalFilename = "korvaDSP.SPH";
constexpr const char* kSpecialBuild = "x64";
#else
constexpr const char* kComments = " ";
constexpr const char* kOriginalFilename = "korvaDSP.SPI";
constexpr const char* kSpecialBuild = " ";
#endif

// A string added to the resource needs a row here too, since the key-set test accepts no key
// without one. Row order is free: that test sorts both lists before comparing them.
const StringCase kStrings[] = {
    {"Comments", kComments, nullptr},
    {"CompanyName", "the korvaDSP developers", nullptr},
    {"FileDescription", "SUSIE ﾌﾟﾗｸﾞｲﾝ  KORVA DSPﾛｰﾀﾞ",
     "SUSIE \xCC\xDF\xD7\xB8\xDE\xB2\xDD  KORVA DSP\xDB\xB0\xC0\xDE"},
    {"FileVersion", KORVA_PRODUCT_VERSION, nullptr},
    {"InternalName", "korvaDSP", nullptr},
    {"LegalCopyright", "(c) the korvaDSP developers", nullptr},
    {"LegalTrademarks", " ", nullptr},
    {"OriginalFilename", kOriginalFilename, nullptr},
    {"PrivateBuild", " ", nullptr},
    {"ProductName", "korvaDSP SUSIE規格 ﾌﾟﾗｸﾞｲﾝ",
     "korvaDSP SUSIE\x8B\x4B\x8A\x69 \xCC\xDF\xD7\xB8\xDE\xB2\xDD"},
    {"ProductVersion", KORVA_PRODUCT_VERSION, nullptr},
    {"SpecialBuild", kSpecialBuild, nullptr},
    {"ﾋﾞﾙﾄﾞ", "8", nullptr},
};

TEST_F(VersionResource, EveryStringReadsBackUnderJapaneseUnicode) {
  for (const StringCase& c : kStrings) {
    SCOPED_TRACE(c.key);
    const std::wstring key = Utf8ToWide(c.key);
    std::wstring value;
    // The table name is the language and code page in hex: 0411 is Japanese, 04B0 is 1200, UTF-16.
    ASSERT_TRUE(
        susie::QueryVersionText(resource_, L"\\StringFileInfo\\041104B0\\" + key, value));
    EXPECT_EQ(WideToCodePage(value, CP_UTF8), c.value);
    if (c.shift_jis != nullptr) {
      EXPECT_EQ(WideToCodePage(value, 932), c.shift_jis);
    }
  }
  // The half-width katakana key, in Shift-JIS.
  EXPECT_EQ(WideToCodePage(Utf8ToWide("ﾋﾞﾙﾄﾞ"), 932), "\xCB\xDE\xD9\xC4\xDE");
}

TEST_F(VersionResource, TheStringTableHoldsThoseKeysAndNoOthers) {
  std::vector<std::wstring> expected;
  for (const StringCase& c : kStrings) expected.push_back(Utf8ToWide(c.key));
  std::vector<std::wstring> keys = susie::ListStringKeys(resource_, L"041104B0");
  ASSERT_FALSE(keys.empty());
  // Checked before the sort below, which loses the order in the resource; the assertion above
  // keeps back() off an empty vector.
  EXPECT_EQ(keys.back(), Utf8ToWide("ﾋﾞﾙﾄﾞ")) << "the last key";
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  // Comparing sorted vectors rather than sets also catches a key that appears twice.
  EXPECT_EQ(keys, expected);
}

TEST_F(VersionResource, TheTranslationIsJapaneseUnicode) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(resource_.data(), L"\\VarFileInfo\\Translation", &value, &length));
  // Each translation is two 16-bit words, so four bytes make one pair, and both reads below stay
  // in bounds.
  ASSERT_EQ(length, 4u) << "exactly one language and code page";
  const auto* pair = static_cast<const WORD*>(value);
  EXPECT_EQ(pair[0], 0x0411);
  EXPECT_EQ(pair[1], 0x04B0);
}

TEST_F(VersionResource, TheFixedPartIsVersionZeroOne) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(resource_.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major number and the low word the minor, so 0x00000001 reads as 0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  // 0x08 for the private build plus 0x20 for the special build; both are expected in 32-bit and
  // 64-bit builds alike.
  EXPECT_EQ(fixed->dwFileFlags, 0x28u);  // private build, special build
  EXPECT_EQ(fixed->dwFileOS, 0x4u);      // VOS__WINDOWS32
  EXPECT_EQ(fixed->dwFileType, 0x2u);    // VFT_DLL
}

// The resource itself is filed under Japanese, not under the resource
// compiler's default of US English. (A neutral language would find any.)
TEST(VersionResourceLanguage, IsJapaneseNotEnglish) {
  // Mapped as a data file, the plug-in's resources can be read without running its entry point.
  const HMODULE module = LoadLibraryExA(PluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "cannot map " << PluginPath();
  const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
  // MAKELANGID puts the sublanguage above ten bits of primary language: (1 << 10) | 0x11 = 0x0411.
  EXPECT_EQ(kJapanese, 0x0411);
  EXPECT_NE(FindResourceExW(module, MAKEINTRESOURCEW(16) /* RT_VERSION */, MAKEINTRESOURCEW(1),
                            kJapanese),
            nullptr);
  EXPECT_EQ(FindResourceExW(module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
            nullptr);
  FreeLibrary(module);
}

}  // namespace

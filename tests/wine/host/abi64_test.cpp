// The interface of 64-bit hosts at korvaDSP.sph's boundary: the record is
// 32 bytes with hInfo at 24 and nothing written around it, lData reaches the
// callback with all 64 bits, `len` is ignored whatever its upper half holds,
// and `dw` is never read even where reading it would fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host_fixture.h"

#if !defined(_WIN64)
#error "these checks are for the 64-bit plug-in"
#endif

namespace {

constexpr unsigned char kGuard = 0xCC;
constexpr std::size_t kRecordBytes = 32;
constexpr std::size_t kMargin = 16;
static_assert(sizeof(susie::PictureInfo) == kRecordBytes);
static_assert(offsetof(susie::PictureInfo, hInfo) == 24);

// A record of the host's type inside guard bytes, at an odd address: a
// 64-bit host's record need not be aligned.
struct GuardedRecord {
  unsigned char bytes[kMargin + kRecordBytes + kMargin + 1];
  GuardedRecord() { std::memset(bytes, kGuard, sizeof bytes); }
  susie::PictureInfo* record() {
    return reinterpret_cast<susie::PictureInfo*>(bytes + kMargin + 1);
  }
};

struct RecordCase {
  const char* name;
  const char* list;  // null: no pattern list
  int result;
  std::int32_t width;  // pixels, on result 0
  std::int32_t height;
};

const RecordCase kRecordCases[] = {
    {"listed", "FOO,3,2\n", 0, 48, 32},
    {"not listed", "BAR,3,2\n", 3, 0, 0},
    {"width 0", "FOO,0,2\n", 3, 0, 0},
    {"no list", nullptr, 6, 0, 0},
};

TEST_F(PluginTest, GetPictureInfoWritesExactlyTheThirtyTwoBytesOfTheRecord) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    DataSet data;
    data.Write(kPaletteFile, PaletteBytes());
    if (c.list != nullptr) data.Write(kRootList, c.list);
    const std::string path = data.PathOf(std::string(kPictureFolder) + "FOO.DSP");

    GuardedRecord guarded;
    ASSERT_EQ(plugin_.GetPictureInfo(path.c_str(), 0, 0, guarded.record()), c.result);

    std::vector<unsigned char> expected(sizeof guarded.bytes, kGuard);
    if (c.result == 0) {
      unsigned char* record = expected.data() + kMargin + 1;
      // left, top, width, height, densities, colorDepth 4, two bytes of
      // padding, hInfo null (8 bytes at 24).
      std::memset(record, 0, kRecordBytes);
      std::memcpy(record + 8, &c.width, 4);
      std::memcpy(record + 12, &c.height, 4);
      record[20] = 4;
    }
    for (std::size_t i = 0; i < sizeof guarded.bytes; ++i) {
      ASSERT_EQ(guarded.bytes[i], expected[i])
          << "byte " << static_cast<long>(i) - static_cast<long>(kMargin + 1) << " of the record";
    }
  }
}

// What the callback was given, call by call.
std::vector<LONG_PTR> g_host_values;
int __stdcall NoteHostValue(int, int, LONG_PTR lData) {
  g_host_values.push_back(lData);
  return 0;
}

const LONG_PTR kWideHostValues[] = {
    static_cast<LONG_PTR>(0x123456789ABCDEF0),
    static_cast<LONG_PTR>(0xFFFFFFFF00000001),  // a negative value with a small lower half
    static_cast<LONG_PTR>(0x0000000100000000),  // only bit 32
    -1,
};

TEST_F(PluginTest, LDataReachesTheCallbackWithAllSixtyFourBits) {
  const PictureDataSet set(2, 1, PatternBytes(256));
  const std::wstring wide_path(set.path.begin(), set.path.end());  // the path is ASCII
  for (const LONG_PTR value : kWideHostValues) {
    SCOPED_TRACE(value);
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "GetPictureW" : "GetPicture");
      g_host_values.clear();
      PictureBlocks blocks;
      const int result = wide ? plugin_.GetPictureW(wide_path.c_str(), 0, 0, &blocks.header,
                                                    &blocks.pixels, NoteHostValue, value)
                              : plugin_.GetPicture(set.path.c_str(), 0, 0, &blocks.header,
                                                   &blocks.pixels, NoteHostValue, value);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(g_host_values, std::vector<LONG_PTR>(2, value));
    }
  }
}

TEST_F(PluginTest, LenAboveThirtyTwoBitsIsIgnored) {
  const PictureDataSet set(1, 1, PatternBytes(128));
  for (const LONG_PTR len : {static_cast<LONG_PTR>(0x100000000), static_cast<LONG_PTR>(-128),
                             static_cast<LONG_PTR>(0x7FFFFFFF00000080)}) {
    SCOPED_TRACE(len);
    susie::PictureInfo info{};
    ASSERT_EQ(plugin_.GetPictureInfo(set.path.c_str(), len, 0, &info), 0);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 16);

    PictureBlocks blocks;
    ASSERT_EQ(
        plugin_.GetPicture(set.path.c_str(), len, 0, &blocks.header, &blocks.pixels, nullptr, 0),
        0);
    // The picture starts at byte 0 of the file: its top-left byte is the
    // file's first.
    const std::vector<std::uint8_t> pixels = BlockBytes(blocks.pixels);
    ASSERT_EQ(pixels.size(), 128u);
    EXPECT_EQ(pixels[15 * 8], static_cast<std::uint8_t>(set.dsp[0]));
  }
}

// A page above 4 GiB that faults on any access, released at the end.
class NoAccessPage {
 public:
  NoAccessPage()
      : address_(
            VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_NOACCESS)) {}
  ~NoAccessPage() {
    if (address_ != nullptr) VirtualFree(address_, 0, MEM_RELEASE);
  }
  ULONG_PTR address() const { return reinterpret_cast<ULONG_PTR>(address_); }

 private:
  void* address_;
};

TEST_F(PluginTest, DwAboveFourGibibytesIsNeverRead) {
  const NoAccessPage page;
  ASSERT_GT(page.address(), 0xFFFFFFFFu) << "the page should lie above 4 GiB";
  const ULONG_PTR values[] = {
      0,
      page.address(),                              // reading it faults
      static_cast<ULONG_PTR>(0xFEDCBA9876543210),  // not an address at all
      static_cast<ULONG_PTR>(0x0000000100000000),  // a "handle" whose lower half is 0
  };
  DataSet data;
  data.Write(kPaletteFile, PaletteBytes());
  data.Write(kRootList, "FOO,1,1\n");
  const std::string listed = data.PathOf(std::string(kPictureFolder) + "FOO.DSP");
  const std::string other = data.PathOf(std::string(kPictureFolder) + "BAR.DSP");
  const std::wstring wide_listed(listed.begin(), listed.end());
  const std::wstring wide_other(other.begin(), other.end());
  for (const ULONG_PTR dw : values) {
    SCOPED_TRACE(dw);
    EXPECT_EQ(plugin_.IsSupported(listed.c_str(), dw), 1);
    EXPECT_EQ(plugin_.IsSupported(other.c_str(), dw), 0);
    EXPECT_EQ(plugin_.IsSupportedW(wide_listed.c_str(), dw), 1);
    EXPECT_EQ(plugin_.IsSupportedW(wide_other.c_str(), dw), 0);
  }
}

}  // namespace

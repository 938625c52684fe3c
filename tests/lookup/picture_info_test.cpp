// The PictureInfo record and the input-type check of GetPictureInfo: every byte written on success, none on failure; an image in
// memory shows the message once per call and gives 2; `len` is never read.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/lookup/lookup_fixture.h"

namespace {

// "メモリ展開は未対応です" and "korvaDSP.SPI(ﾌﾟﾗｸﾞｲﾝ)" in Shift-JIS.
const std::string kMessageText =
    "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
const std::string kMessageCaption = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";

// Every test starts with FOO listed at 3 by 2 cells, which at 16 pixels a cell is the 48 by 32
// expected below. A test that needs another list writes over it.
class PictureInfoTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    WriteDataSet("FOO,3,2\nWIDE,0,2\n");
  }
  std::size_t MessagesShown() const { return platform::stand_in::ShownMessages().size(); }
};

// ExpectedRecord writes at the offsets 8, 12 and 20 by number, so it relies on this layout.
// Packing shows at hInfo, which sits at 22, right after the two bytes of colorDepth.
TEST_F(PictureInfoTest, RecordLayout) {
  EXPECT_EQ(offsetof(PictureInfo, left), 0u);
  EXPECT_EQ(offsetof(PictureInfo, top), 4u);
  EXPECT_EQ(offsetof(PictureInfo, width), 8u);
  EXPECT_EQ(offsetof(PictureInfo, height), 12u);
  EXPECT_EQ(offsetof(PictureInfo, x_density), 16u);
  EXPECT_EQ(offsetof(PictureInfo, y_density), 18u);
  EXPECT_EQ(offsetof(PictureInfo, colorDepth), 20u);
  EXPECT_EQ(offsetof(PictureInfo, hInfo), 22u);
  // Natively no padding comes before hInfo: 26 bytes with 4-byte pointers, 30 with 8.
  EXPECT_EQ(sizeof(PictureInfo), sizeof(void*) == 8 ? 30u : 26u);
}

TEST_F(PictureInfoTest, SuccessWritesEveryByteOfTheRecord) {
  GuardedRecord record;
  ASSERT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record()), kSuccess);
  EXPECT_TRUE(record.Holds(ExpectedRecord(48, 32))) << record.Describe();

  // The fields are read through copies (unary +): packed fields need not be aligned.
  const PictureInfo& info = *record.record();
  EXPECT_EQ(+info.left, 0);
  EXPECT_EQ(+info.top, 0);
  EXPECT_EQ(+info.width, 48);
  EXPECT_EQ(+info.height, 32);
  EXPECT_EQ(+info.x_density, 0);
  EXPECT_EQ(+info.y_density, 0);
  EXPECT_EQ(+info.colorDepth, 4);
  const LocalHandle text_information = info.hInfo;  // a copy: the packed field is not aligned
  EXPECT_EQ(text_information, nullptr);
  EXPECT_TRUE(platform::stand_in::ShownMessages().empty());
}

// The same record serves both calls without being refilled, so bytes left from the first would
// show in the second comparison. The list changes in between, and the new size of 1 by 5 cells
// must come out as 16 by 80 pixels.
TEST_F(PictureInfoTest, SuccessOverwritesAnEarlierRecord) {
  GuardedRecord record;
  ASSERT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record()), kSuccess);
  data_.Write(kRootList, "FOO,1,5\n");
  ASSERT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record()), kSuccess);
  EXPECT_TRUE(record.Holds(ExpectedRecord(16, 80))) << record.Describe();
}

// Both outcomes are tried with each length, even negative ones and ones shorter than the path: FOO
// is listed and succeeds, BAR is not and must leave its record untouched.
TEST_F(PictureInfoTest, LenIsNeverRead) {
  for (std::int32_t len : {0, 1, 26, 1000, -1, INT32_MIN, INT32_MAX}) {
    GuardedRecord record;
    EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record(), 0, len), kSuccess) << "len " << len;
    EXPECT_TRUE(record.Holds(ExpectedRecord(48, 32))) << "len " << len << ": " << record.Describe();

    GuardedRecord unlisted;
    EXPECT_EQ(CallGetPictureInfo(DspFilePath("BAR.DSP"), unlisted.record(), 0, len), kBrokenData);
    EXPECT_TRUE(unlisted.Untouched()) << "len " << len;
  }
}

struct FlagCase {
  const char* label;
  std::uint32_t flag;
  bool memory_input;
};
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.label; }

// Bit 0 alone separates the two kinds here: the odd flags are images in memory and the even ones
// are paths. So 0x101 counts as memory, while 0xFFFFFFFE, with every other bit set, is still a
// path.
const FlagCase kFlagCases[] = {
    {"File0", 0, false},
    {"Memory1", 1, true},
    {"File2_IsAPath", 2, false},
    {"Memory3", 3, true},
    {"File4", 4, false},
    {"Memory5", 5, true},
    {"File6", 6, false},
    {"Memory7", 7, true},
    {"HighBitsNotExamined_File", 0x100, false},
    {"HighBitsNotExamined_Memory", 0x101, true},
    {"AllBits_Memory", 0xFFFFFFFFu, true},
    {"AllBitsButZero_File", 0xFFFFFFFEu, false},
};

class InputTypeTest : public PictureInfoTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(InputTypeTest, MemoryInputShowsTheMessageOnceAndGivesTwo) {
  const FlagCase& c = GetParam();
  // The second call shows that the message comes again each time and is not held back after the
  // first.
  for (int call = 1; call <= 2; ++call) {
    GuardedRecord record;
    const int result = CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record(), c.flag);
    if (c.memory_input) {
      EXPECT_EQ(result, kUnknownFormat) << "call " << call;
      EXPECT_TRUE(record.Untouched()) << record.Describe();
      // This has to be an ASSERT, since back() on an empty list of messages would be undefined
      // behaviour.
      ASSERT_EQ(MessagesShown(), static_cast<std::size_t>(call)) << "one message per call";
      EXPECT_EQ(platform::stand_in::ShownMessages().back().text, kMessageText);
      EXPECT_EQ(platform::stand_in::ShownMessages().back().caption, kMessageCaption);
    } else {
      EXPECT_EQ(result, kSuccess) << "call " << call;
      EXPECT_TRUE(record.Holds(ExpectedRecord(48, 32))) << record.Describe();
      EXPECT_EQ(MessagesShown(), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, InputTypeTest, ::testing::ValuesIn(kFlagCases),
                         NameByLabel());

// The export is called directly because the wrapper takes a std::string, which cannot be made from
// a null pointer. The wrapper's check for open files is therefore repeated at the end.
TEST_F(PictureInfoTest, MemoryInputDoesNotLookAtBuf) {
  GuardedRecord record;
  EXPECT_EQ(GetPictureInfo(nullptr, 0, 1, record.record()), kUnknownFormat);
  EXPECT_TRUE(record.Untouched());
  const char image_in_memory[] = "\x00\x11\x22\x33";
  EXPECT_EQ(GetPictureInfo(image_in_memory, sizeof image_in_memory, 1, record.record()), kUnknownFormat);
  EXPECT_TRUE(record.Untouched());
  EXPECT_EQ(MessagesShown(), 2u);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

// With both files gone a path would give kFileReadError, so getting kUnknownFormat shows that the
// input type is decided ahead of any missing file.
TEST_F(PictureInfoTest, MemoryInputWithoutAnyDataSetStillGivesTwo) {
  data_.Remove(kRootList);
  data_.Remove(kPaletteFile);
  GuardedRecord record;
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record(), 1), kUnknownFormat);
  EXPECT_TRUE(record.Untouched());
  EXPECT_EQ(MessagesShown(), 1u);
}

// The flag is 0 here, so the null pointer stands for a path and gives a read error, unlike the
// null buffer of an image in memory, which gives kUnknownFormat.
TEST_F(PictureInfoTest, NullPathWritesNothing) {
  GuardedRecord record;
  EXPECT_EQ(GetPictureInfo(nullptr, 0, 0, record.record()), kFileReadError);
  EXPECT_TRUE(record.Untouched());
  EXPECT_EQ(MessagesShown(), 0u);
}

// Every failure leaves the record as it was, and shows no message.
TEST_F(PictureInfoTest, NoFailureWritesTheRecord) {
  struct Failure {
    const char* what;
    std::string list;
    bool palette;
    std::string name;
    int result;
  };
  // The large numbers sit just past a limit. 4294967296 is 2 to the 32nd and would wrap to 0 in 32
  // bits. 134217728 cells fit in 32 bits, but times 16 they make 2147483648 pixels, one more than
  // a signed 32-bit number holds.
  const Failure failures[] = {
      {"not listed", "FOO,3,2\n", true, "BAR.DSP", kBrokenData},
      {"zero width", "FOO,0,2\n", true, "FOO.DSP", kBrokenData},
      {"negative height", "FOO,3,-2\n", true, "FOO.DSP", kBrokenData},
      {"number beyond 32 bits", "FOO,4294967296,2\n", true, "FOO.DSP", kBrokenData},
      {"pixel width beyond 32 bits", "FOO,134217728,2\n", true, "FOO.DSP", kBrokenData},
      {"pixel height beyond 32 bits", "FOO,2,134217728\n", true, "FOO.DSP", kBrokenData},
      {"only contained", "XFOO,3,2\n", true, "FOO.DSP", kBrokenData},
      {"no palette", "FOO,3,2\n", false, "FOO.DSP", kFileReadError},
  };
  for (const Failure& f : failures) {
    // The list and the palette are set anew for each row, so no row depends on what the one before
    // it left.
    data_.Write(kRootList, f.list);
    if (f.palette) {
      data_.Write(kPaletteFile, SomePalette());
    } else {
      data_.Remove(kPaletteFile);
    }
    GuardedRecord record;
    EXPECT_EQ(CallGetPictureInfo(DspFilePath(f.name), record.record()), f.result) << f.what;
    EXPECT_TRUE(record.Untouched()) << f.what << ": " << record.Describe();
  }
  // The last row removed the palette, so it is written back; otherwise the read error could come
  // from the palette and not from the missing list.
  data_.Remove(kRootList);
  data_.Write(kPaletteFile, SomePalette());
  GuardedRecord record;
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record()), kFileReadError) << "no list";
  EXPECT_TRUE(record.Untouched()) << "no list: " << record.Describe();
  EXPECT_EQ(MessagesShown(), 0u);
}

// 134217727 cells times 16 is 2147483632, only 15 below the largest signed 32-bit value, so this
// is the largest size that still succeeds. One more cell either way is among the failures above.
TEST_F(PictureInfoTest, LargestPictureFillsTheRecord) {
  data_.Write(kRootList, "FOO,134217727,134217727\n");
  GuardedRecord record;
  ASSERT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), record.record()), kSuccess);
  EXPECT_EQ(+record.record()->width, 2147483632);
  EXPECT_EQ(+record.record()->height, 2147483632);
  EXPECT_TRUE(record.Holds(ExpectedRecord(2147483632, 2147483632))) << record.Describe();
}

}  // namespace

// Lists of kana lines: Shift-JIS pattern lists whose lines begin with
// double-byte characters, as Japanese data sets hold them. The lookup finds
// where the list key's bytes stand and settles the character boundary only
// there, so each list is asked with its lines at every place around the edge
// of a 64 KiB read, and in reads of one to three bytes: the answers must be
// the same everywhere.
//
// In Shift-JIS (the stand-in's code page 932): ソ is 0x83 0x5C, メ 0x83 0x81,
// ャ 0x83 0x83, ａ 0x82 0x81 (upper-cased 0x82 0x60). A lead byte followed by
// a byte below 0x40 is a pair the case mapping refuses: upper-casing ends
// there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/data_set.h"
#include "tests/lookup/lookup_fixture.h"

using namespace std::string_literals;

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;  // what the list's buffer takes in one read

struct KanaListCase {
  const char* label;
  std::string list;  // the lines that matter, after lines of kana
  std::string dsp;   // the DSP file's name
  int supported;     // IsSupported
  int info_result;   // GetPictureInfo
  std::int32_t width_cells = 0;
  std::int32_t height_cells = 0;
};
void PrintTo(const KanaListCase& c, std::ostream* out) { *out << c.label; }

// A line of the kind that fills these lists: ソ, digits, the sizes.
const std::string kKanaLine = "\x83\x5C" "0000001,4,2\r\n";

// `bytes` bytes of whole lines: a line of digits to make up the count, then
// kana lines.
std::string KanaLines(std::size_t bytes) {
  std::string lines;
  const std::size_t rest = bytes % kKanaLine.size();
  if (rest > 0) lines = std::string(rest - 1, '0') + "\n";
  while (lines.size() < bytes) lines += kKanaLine;
  return lines;
}

const KanaListCase kKanaListCases[] = {
    // The key TARGET, after a double-byte character, or inside one.
    {"KeyAfterSo", kKanaLine + "\x83\x5C" "TARGET,4,2\r\n", "TARGET.DSP", 1, kBrokenData},
    {"KeyAfterTwoMe", kKanaLine + "\x83\x81\x83\x81" "TARGET,4,2\r\n", "TARGET.DSP", 1, kBrokenData},
    {"KeyAfterFourLeadBytes", "\x81\x83\x81\x83" "TARGET,4,2\r\n", "TARGET.DSP", 1, kBrokenData},
    {"KeyInsideACharacterAfterThreeLeadBytes", "\x83\x81\x83" "TARGET,4,2\r\n", "TARGET.DSP", 0,
     kBrokenData},
    {"KeysFirstByteIsASecondByte", kKanaLine + "\x83" "TARGET,4,2\r\n", "TARGET.DSP", 0,
     kBrokenData},
    {"LowerKeysFirstByteIsASecondByte", "\x83" "target,4,2\r\n", "TARGET.DSP", 0, kBrokenData},
    {"KeysFirstByteIsASecondByteAfterAnother", "\x83\x83\x81" "TARGET,4,2\r\n", "TARGET.DSP", 0,
     kBrokenData},
    // The entry among kana lines.
    {"EntryAfterKanaLines", kKanaLine + kKanaLine + "TARGET,4,2\r\n" + kKanaLine, "TARGET.DSP", 1,
     kSuccess, 4, 2},
    {"LowerEntryAfterKanaLines", kKanaLine + "target,3,5\r\n", "target.dsp", 1, kSuccess, 3, 5},
    {"EntryAfterALoneLeadByte", "\x83\r\n" "TARGET,4,2\r\n", "TARGET.DSP", 1, kSuccess, 4, 2},
    // Where upper-casing ends, and where the text does.
    {"RefusedPairLeavesTheKeyInLowerCase", "\x81\x20" "target,4,2\r\n", "TARGET.DSP", 0,
     kBrokenData},
    {"RefusedPairBeforeTheKey", "\x81\x20" "TARGET,4,2\r\n", "TARGET.DSP", 1, kBrokenData},
    {"FullWidthLowerLetterBeforeTheKey", "\x82\x81" "target,4,2\r\n", "TARGET.DSP", 1, kBrokenData},
    {"NulAfterSoEndsTheText", "\x83\x5C\0TARGET,4,2\r\n"s, "TARGET.DSP", 0, kBrokenData},
    {"NulAfterALeadByteEndsTheText", "\x83\0TARGET,4,2\r\n"s, "TARGET.DSP", 0, kBrokenData},
    // Keys that hold double-byte characters.
    {"KanaKeyEntry", kKanaLine + "\x83\x5C" "a,4,2\r\n", "\x83\x5C" "a.dsp", 1, kSuccess, 4, 2},
    {"KanaKeyInsideACharacter", "\x81\x83\x5C" "A,4,2\r\n", "\x83\x5C" "A.DSP", 0, kBrokenData},
    {"KanaKeyInsideALine", "X\x83\x5C" "A,4,2\r\n", "\x83\x5C" "A.DSP", 1, kBrokenData},
    {"KeyWithSoAtATrailByte", kKanaLine + "\x95\x83\x5C,4,2\r\n", "\x83\x5C.DSP", 0, kBrokenData},
    {"KeyWithSoEntry", kKanaLine + "\x83\x5C,4,2\r\n", "\x83\x5C.DSP", 1, kSuccess, 4, 2},
    // A name without a dot whose last byte is a lead byte: its key's comma
    // is the second byte of a character in the line, and the first comma
    // that is a character by itself comes after the 2.
    {"KeyEndingInsideACharacter", kKanaLine + "x\x82,4,2\r\n", "X\x82", 1, kSuccess, 2, 2},
    {"KeyEndingInsideACharacterInsideALine", "QX\x82,1,1\r\n", "X\x82", 1, kBrokenData},
};

class KanaListTest : public LookupTest, public ::testing::WithParamInterface<KanaListCase> {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
  }

  // Both exports over the list after `before` bytes of kana lines.
  void ExpectAnswers(std::size_t before, const std::string& how) {
    const KanaListCase& c = GetParam();
    WriteDataSet(KanaLines(before) + c.list);
    const std::string path = DspFilePath(c.dsp);
    SCOPED_TRACE(how + ", list " + Printable(c.list));
    EXPECT_EQ(CallIsSupported(path), c.supported);
    GuardedRecord record;
    ASSERT_EQ(CallGetPictureInfo(path, record.record()), c.info_result);
    if (c.info_result == kSuccess) {
      EXPECT_TRUE(record.Holds(ExpectedRecord(c.width_cells * kCellPixels,
                                              c.height_cells * kCellPixels)))
          << record.Describe();
    }
  }
};

TEST_P(KanaListTest, SameAnswersAtEveryPlaceOfAReadEdge) {
  // Byte `edge` of the list is the first of the second read.
  for (std::size_t edge = 0; edge <= GetParam().list.size(); ++edge) {
    ExpectAnswers(kReadBytes - edge, "byte " + std::to_string(edge) + " begins a read");
    if (HasFatalFailure()) return;
  }
}

TEST_P(KanaListTest, SameAnswersInReadsOfAFewBytes) {
  for (const std::size_t read_bytes : {1, 2, 3}) {
    platform::stand_in::LimitReadSize(read_bytes);
    for (std::size_t before = 0; before < read_bytes; ++before) {
      ExpectAnswers(before, "reads of " + std::to_string(read_bytes) + " bytes after " +
                                std::to_string(before));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KanaListTest, ::testing::ValuesIn(kKanaListCases),
                         NameByLabel());

}  // namespace

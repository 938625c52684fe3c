// GetPluginInfo and GetPreview. The host's buffer lies inside
// a larger guard-filled array, so a case also shows that no byte outside the
// bytes it expects was written.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "tests/lookup/lookup_fixture.h"

using namespace std::string_literals;

namespace {

// Chosen by us: information string 1 is the plug-in's name and credit.
constexpr const char kCredit[] = "korvaDSP SUSIE plug-in 1.00 (c) the korvaDSP developers";
constexpr int kCreditLength = sizeof kCredit - 1;

struct PluginInfoCase {
  const char* label;
  int infono;
  int buflen;
  std::string written;  // the bytes expected from buf[0] on; every other byte stays
  int result;
};

std::string Padded(const std::string& text, std::size_t size) {
  return text + std::string(size - text.size(), '\0');
}

const PluginInfoCase kPluginInfoCases[] = {
    {"Version_Buffer256_ClearedAfterText", 0, 256, Padded("00IN", 256), 4},
    {"Version_BufferOneLonger_Terminated", 0, 5, "00IN\0"s, 4},
    {"Version_BufferEqualToText_NoTerminator", 0, 4, "00IN", 4},
    {"Version_BufferShorter_FirstThreeBytes", 0, 3, "00I", 3},
    {"Version_BufferOfOne_FirstByte", 0, 1, "0", 1},
    {"Credit_Buffer256", 1, 256, Padded(kCredit, 256), kCreditLength},
    {"Credit_BufferEqualToText_NoTerminator", 1, kCreditLength, kCredit, kCreditLength},
    {"Credit_BufferShorter", 1, 8, "korvaDSP", 8},
    {"Pattern_Buffer6_Terminated", 2, 6, "*.DSP\0"s, 5},
    {"Pattern_BufferEqualToText_NoTerminator", 2, 5, "*.DSP", 5},
    {"Pattern_Buffer256", 2, 256, Padded("*.DSP", 256), 5},
    {"FormatName_Buffer256", 3, 256, Padded("KORVA DSP", 256), 9},
    {"FormatName_Buffer10_Terminated", 3, 10, "KORVA DSP\0"s, 9},
    {"FormatName_BufferEqualToText_NoTerminator", 3, 9, "KORVA DSP", 9},
    {"FormatName_BufferShorter", 3, 5, "KORVA", 5},
    // Unknown numbers: one zero byte at the start, the rest of the buffer untouched.
    {"Number4_EmptyText", 4, 256, "\0"s, 0},
    {"Number4_BufferOfOne_EmptyText", 4, 1, "\0"s, 0},
    {"Number5_EmptyText", 5, 16, "\0"s, 0},
    {"Number100_EmptyText", 100, 16, "\0"s, 0},
    {"NumberIntMax_EmptyText", INT_MAX, 16, "\0"s, 0},
    {"NumberMinus1_EmptyText", -1, 16, "\0"s, 0},
    {"NumberMinus1_BufferOfOne_EmptyText", -1, 1, "\0"s, 0},
    {"NumberIntMin_EmptyText", INT_MIN, 16, "\0"s, 0},
    // buflen 0: nothing written.
    {"Version_BufferOfZero_NothingWritten", 0, 0, "", 0},
    {"Number4_BufferOfZero_NothingWritten", 4, 0, "", 0},
    // Deliberate: a negative buflen writes nothing and gives 0.
    {"Version_NegativeBuflen_NothingWritten", 0, -1, "", 0},
    {"Credit_NegativeBuflen_NothingWritten", 1, -256, "", 0},
    {"Version_IntMinBuflen_NothingWritten", 0, INT_MIN, "", 0},
    {"Number4_NegativeBuflen_NothingWritten", 4, -1, "", 0},
    {"NumberMinus1_NegativeBuflen_NothingWritten", -1, -16, "", 0},
};

class GetPluginInfoTest : public StandInCaseTest<PluginInfoCase> {};

TEST_P(GetPluginInfoTest, WritesOnlyTheExpectedBytes) {
  const PluginInfoCase& c = GetParam();
  constexpr unsigned char kGuard = 0xCC;
  constexpr std::size_t kMargin = 64;
  std::array<unsigned char, kMargin + 256 + kMargin> area;
  area.fill(kGuard);
  char* buf = reinterpret_cast<char*>(area.data() + kMargin);

  EXPECT_EQ(GetPluginInfo(c.infono, buf, c.buflen), c.result);

  auto expected = area;
  expected.fill(kGuard);
  std::memcpy(expected.data() + kMargin, c.written.data(), c.written.size());
  for (std::size_t i = 0; i < area.size(); ++i) {
    ASSERT_EQ(area[i], expected[i]) << "byte " << static_cast<long>(i) - static_cast<long>(kMargin)
                                    << " of buf (infono " << c.infono << ", buflen " << c.buflen << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GetPluginInfoTest, ::testing::ValuesIn(kPluginInfoCases),
                         NameByLabel());

class PluginInfoTest : public StandInTest {};

TEST_F(PluginInfoTest, NullBufferGivesZeroWhateverTheNumberAndLength) {
  for (int infono : {0, 1, 2, 3, 4, -1}) {
    for (int buflen : {0, 1, 256, -1}) {
      EXPECT_EQ(GetPluginInfo(infono, nullptr, buflen), 0) << "infono " << infono << ", buflen " << buflen;
    }
  }
}

TEST_F(PluginInfoTest, ShowsNoMessage) {
  char buf[256];
  for (int infono = -1; infono <= 4; ++infono) GetPluginInfo(infono, buf, sizeof buf);
  EXPECT_TRUE(platform::stand_in::ShownMessages().empty());
}

// GetPreview declines whatever it is passed, and writes nothing.
class GetPreviewTest : public LookupTest {};

TEST_F(GetPreviewTest, GivesMinusOneWhateverItIsPassed) {
  WriteDataSet("FOO,4,2\n");
  const std::string listed = DspFilePath("FOO.DSP");

  EXPECT_EQ(GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), kNotImplemented);
  for (std::uint32_t flag : {0u, 1u, 2u, 3u}) {
    LocalHandle info = reinterpret_cast<LocalHandle>(0x1234);
    LocalHandle bitmap = reinterpret_cast<LocalHandle>(0x5678);
    EXPECT_EQ(GetPreview(listed.c_str(), 0, flag, &info, &bitmap, nullptr, 42), kNotImplemented)
        << "flag " << flag;
    EXPECT_EQ(info, reinterpret_cast<LocalHandle>(0x1234));
    EXPECT_EQ(bitmap, reinterpret_cast<LocalHandle>(0x5678));
  }
  EXPECT_TRUE(platform::stand_in::ShownMessages().empty());
  EXPECT_EQ(platform::stand_in::LiveBlockCount(), 0u);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
}

}  // namespace

// GetPluginInfo and GetPreview beyond the shared table of cases
// (tests/cases/case_table.h), which holds what GetPluginInfo writes.
#include <gtest/gtest.h>

#include <string>

#include "tests/lookup/lookup_fixture.h"

namespace {

// Checks that two exports stay silent. GetPluginInfo shows no message box for the numbers from -1
// to 4. GetPreview returns kNotImplemented for null arguments and for a listed file alike, and
// leaves both output handles unchanged, no live block and no open file.
class PluginInfoTest : public StandInTest {};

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
    // Made-up values that this test never dereferences. They only have to be non-null and
    // different from each other, so that a handle cleared, set or swapped by the call fails a
    // comparison below.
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

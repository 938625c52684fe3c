// OutputFile: a picture or page appears whole or not at all, never through a
// link planted in the output folder, and two writers of one target never
// share a temporary file.
#include "tools/korvadsp/hosts/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/korvadsp/tool_test_support.h"
#include "tools/korvadsp/hosts/host.h"

namespace {

namespace fs = std::filesystem;

using tool_test::ReadFile;

class OutputFileTest : public ::testing::Test {
 protected:
  // Lists every entry of the folder without a filter, so a temporary file left behind shows up
  // beside the target. directory_iterator gives entries in no set order; the sort makes the
  // comparison with a literal list dependable.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tool_test::TempFolder scratch_;
  // folder_ must stay below scratch_: members are initialised in the order of their declaration,
  // and this one reads scratch_.path().
  const fs::path folder_ = scratch_.path();
};

bool Write(korvadsp::OutputFile& file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
}

TEST_F(OutputFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = folder_ / "A.1p.png";
  std::ofstream(target) << "old";
  ASSERT_TRUE(korvadsp::WriteWholeFile(target.string(), "new bytes"));
  EXPECT_EQ(ReadFile(target), "new bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"A.1p.png"});
}

TEST_F(OutputFileTest, AnUncommittedFileIsRemovedAndTheTargetKept) {
  const fs::path target = folder_ / "A.1p.png";
  std::ofstream(target) << "old";
  {
    korvadsp::OutputFile file(target.string());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(Write(file, "half a pic"));
    // Without this check the test could pass on an OutputFile that never made a temporary file.
    // The closing brace below destroys `file` without a Commit, and that is what has to remove it.
    EXPECT_TRUE(fs::exists(file.temporary_path()));
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"A.1p.png"});
}

TEST_F(OutputFileTest, TwoWritersOfOneTargetNeverShareATemporaryFile) {
  const fs::path target = folder_ / "A.1p.png";
  korvadsp::OutputFile first(target.string());
  korvadsp::OutputFile second(target.string());
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  EXPECT_NE(first.temporary_path(), second.temporary_path());
  // Interleaved writes, as two runs with --force on one folder make them.
  for (int i = 0; i < 1000; ++i) {
    // Digit and length both tell the writers apart: 1000 rounds of four and of two bytes give 4000
    // ones and 2000 twos, so a shared file would show mixed digits or a wrong size.
    ASSERT_TRUE(Write(first, "1111"));
    ASSERT_TRUE(Write(second, "22"));
  }
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ(ReadFile(target), std::string(4000, '1'));
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(ReadFile(target), std::string(2000, '2'));
  EXPECT_EQ(Names(), std::vector<std::string>{"A.1p.png"});
}

TEST_F(OutputFileTest, ANewFileIsNeverMadeThroughAPlantedLink) {
  const fs::path victim = folder_ / "victim";
  const fs::path link = folder_ / "planted";
  fs::create_symlink(victim, link);  // dangling: following it would create the victim
  bool name_taken = false;
  std::FILE* file = korvadsp::CreateNewFile(link.string(), name_taken);
  // Closed before the expectations, so that a failing test leaks no handle.
  if (file != nullptr) std::fclose(file);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(name_taken);
  EXPECT_FALSE(fs::exists(victim));

  // The link now leads to an existing file. An open that followed it could empty or overwrite that
  // file, which the last expectation would show.
  std::ofstream(victim) << "precious";
  file = korvadsp::CreateNewFile(link.string(), name_taken);
  if (file != nullptr) std::fclose(file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(OutputFileTest, AFolderThatCannotBeWrittenGivesFalse) {
  EXPECT_FALSE(korvadsp::WriteWholeFile((folder_ / "no such folder" / "A.png").string(), "x"));
  EXPECT_TRUE(Names().empty());
}

}  // namespace

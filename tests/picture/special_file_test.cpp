// Companion and DSP files that are not regular files: a FIFO (which has no
// writer, so a blocking open would wait for ever) and character devices.
// Each counts as a file that did not open, and every export answers at once
// what it answers for a missing file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/picture/picture_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { kFifo, kDevNull, kDevZero };

struct SpecialFileCase {
  const char* label;
  std::vector<std::string> files;  // the files that are not regular files
  Kind kind;
  int supported;
  int info_result;
  std::int32_t width_cells;  // when info_result is 0
  int picture_result;
};
void PrintTo(const SpecialFileCase& c, std::ostream* out) { *out << c.label; }

// Besides the file under test: a counting palette, PIC,1,1 at the root,
// PIC,2,1 in ETC (read only when the root list does not open), 256 DSP bytes.
const SpecialFileCase kCases[] = {
    {"PaletteIsFifo", {kPaletteFile}, Kind::kFifo, 0, kFileReadError, 0, kFileReadError},
    {"PaletteIsDevZero", {kPaletteFile}, Kind::kDevZero, 0, kFileReadError, 0, kFileReadError},
    {"RootListIsFifo_EtcRead", {kRootList}, Kind::kFifo, 1, kSuccess, 2, kSuccess},
    {"RootListIsDevNull_EtcRead", {kRootList}, Kind::kDevNull, 1, kSuccess, 2, kSuccess},
    {"BothListsAreFifos", {kRootList, kEtcList}, Kind::kFifo, 0, kFileReadError, 0, kFileReadError},
    {"DspFileIsFifo", {kDspFile}, Kind::kFifo, 1, kSuccess, 1, kFileReadError},
    {"DspFileIsDevNull", {kDspFile}, Kind::kDevNull, 1, kSuccess, 1, kFileReadError},
    {"DspFileIsDevZero", {kDspFile}, Kind::kDevZero, 1, kSuccess, 1, kFileReadError},
};

class SpecialFileTest : public PictureTest,
                        public ::testing::WithParamInterface<SpecialFileCase> {
 protected:
  // A call that blocks on a FIFO would never return: the alarm ends the
  // program instead, so that the hang shows as a failure.
  void SetUp() override {
    PictureTest::SetUp();
    alarm(kHangGuardSeconds);
  }
  void TearDown() override {
    alarm(0);
    PictureTest::TearDown();
  }

  void MakeSpecial(const std::string& relative, Kind kind) const {
    const std::string path = data_.PosixPath(relative);
    fs::remove(path);
    fs::create_directories(fs::path(path).parent_path());
    if (kind == Kind::kFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    } else {
      fs::create_symlink(kind == Kind::kDevNull ? "/dev/null" : "/dev/zero", path);
    }
  }

  static constexpr unsigned kHangGuardSeconds = 60;
};

TEST_P(SpecialFileTest, CountsAsAFileThatDidNotOpen) {
  const SpecialFileCase& c = GetParam();
  WriteDataSet(1, 1, PatternBytes(256));
  data_.Write(kEtcList, "PIC,2,1\n");
  for (const std::string& relative : c.files) MakeSpecial(relative, c.kind);

  EXPECT_EQ(IsSupported(DspPath().c_str(), 0), c.supported);
  PictureInfo info{};
  EXPECT_EQ(GetPictureInfo(DspPath().c_str(), 0, 0, &info), c.info_result);
  if (c.info_result == kSuccess) {
    EXPECT_EQ(info.width, 16 * c.width_cells);
  }
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);

  const PictureCall call = CallGetPicture();
  EXPECT_EQ(call.result, c.picture_result);
  if (c.picture_result == kSuccess) {
    ExpectBlocksWithHost(call, c.width_cells, 1);
  } else {
    EXPECT_EQ(StrayBlockCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

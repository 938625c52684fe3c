// korvadsp's walk over the plug-in (hosts/plugin.h): every file of a data
// set asked IsSupported, GetPictureInfo and GetPicture in turn, natively
// through the exports' bodies with each pattern list read once for all its
// files. Each answer must be the export's own; the host's stamps must make
// the list read again whenever it changes, by however little; and info and
// convert must read each list once, as a disk that fails a read once a
// list's worth of bytes has gone shows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "tests/korvadsp/tool_test_support.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"

namespace {

using namespace tool_test;
using korvadsp::Bank;
using korvadsp::Dib;
using korvadsp::PluginWalk;
using korvadsp::WalkFile;

// Longer than the host waits before it vouches for a list's times.
void LetTheListSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

// The list's modification time set back an hour: a change that keeps it
// there (as a copy that keeps times does) leaves only the change time moved.
void SetModificationTimeBack(const std::string& path) {
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  struct timespec times[2] = {status.st_atim, status.st_mtim};
  times[1].tv_sec -= 3600;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
void CopyModificationTime(const std::string& from, const std::string& to) {
  struct stat status;
  ASSERT_EQ(stat(from.c_str(), &status), 0);
  struct timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

// What the three questions about one file give.
struct FileAnswers {
  bool supported = false;
  int info_result = -1;
  int width = 0;
  int height = 0;
  int picture_result = -1;
  std::string blocks;  // the header block and the pixels, when handed over
};

std::string BlocksOf(const Dib& dib) {
  if (dib.header() == nullptr || dib.pixels() == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(dib.header()), korvadsp::kHeaderBlockBytes) +
         std::string(reinterpret_cast<const char*>(dib.pixels()), dib.pixel_bytes());
}

// Through the walk, or (null) through the exports one call at a time.
FileAnswers Ask(PluginWalk* walk, const WalkFile& file) {
  FileAnswers answers;
  Dib dib;
  if (walk != nullptr) {
    answers.supported = walk->IsSupported(file);
    answers.info_result = walk->GetPictureInfo(file, answers.width, answers.height);
    answers.picture_result = walk->GetPicture(file, Bank::k1P, nullptr, dib);
  } else {
    answers.supported = korvadsp::IsSupported(file.plugin_path);
    answers.info_result = korvadsp::GetPictureInfo(file.plugin_path, answers.width, answers.height);
    answers.picture_result = korvadsp::GetPicture(file.plugin_path, Bank::k1P, nullptr, dib);
  }
  answers.blocks = BlocksOf(dib);
  return answers;
}

void ExpectAsTheExports(PluginWalk& walk, const WalkFile& file) {
  SCOPED_TRACE(file.local_path);
  const FileAnswers exports = Ask(nullptr, file);
  const FileAnswers walked = Ask(&walk, file);
  EXPECT_EQ(walked.supported, exports.supported) << "IsSupported";
  EXPECT_EQ(walked.info_result, exports.info_result) << "GetPictureInfo";
  EXPECT_EQ(walked.width, exports.width) << "GetPictureInfo";
  EXPECT_EQ(walked.height, exports.height) << "GetPictureInfo";
  EXPECT_EQ(walked.picture_result, exports.picture_result) << "GetPicture";
  EXPECT_TRUE(walked.blocks == exports.blocks) << "GetPicture's blocks";
}

// N one-cell sprites SPR0 ... listed in N lines, below a data root of its own.
class SpriteSet {
 public:
  explicit SpriteSet(int sprites) {
    std::string palette;
    for (int i = 0; i < 64; ++i) palette.push_back(static_cast<char>(i * 4));
    WriteFile(root_ / "Object/CHAR.PAL", palette);
    std::string list;
    for (int i = 0; i < sprites; ++i) {
      const std::string name = "SPR" + std::to_string(i);
      list += name + ",1,1\r\n";
      WriteFile(root_ / ("DSP/" + name + ".DSP"), std::string(128, static_cast<char>(i)));
      files_.push_back(FileOf(root_ / ("DSP/" + name + ".DSP")));
    }
    WriteFile(List(), list);
  }

  static WalkFile FileOf(const std::string& local_path) {
    WalkFile file;
    file.local_path = local_path;
    std::string why;
    EXPECT_TRUE(korvadsp::PluginPathOf(local_path, file.plugin_path, why)) << why;
    return file;
  }

  std::string Root() const { return root_.path().string(); }
  std::string List() const { return root_ / "DSP.LST"; }
  const std::vector<WalkFile>& files() const { return files_; }
  std::vector<std::string> PluginPaths() const {
    std::vector<std::string> paths;
    for (const WalkFile& file : files_) paths.push_back(file.plugin_path);
    return paths;
  }

 private:
  TempFolder root_;
  std::vector<WalkFile> files_;
};

class PluginWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(korvadsp::SelectCodePage(932, error)) << error;
  }
};

TEST_F(PluginWalkTest, ASettledListIsReadOnceForEveryFile) {
  const SpriteSet set(40);
  LetTheListSettle();
  PluginWalk walk(set.PluginPaths());
  for (const WalkFile& file : set.files()) ExpectAsTheExports(walk, file);
  EXPECT_EQ(walk.lists_read(), 1u);
}

// The list's length and its modification time kept: its change time tells.
TEST_F(PluginWalkTest, AListChangedInPlaceIsReadAgain) {
  const SpriteSet set(3);
  SetModificationTimeBack(set.List());
  LetTheListSettle();
  PluginWalk walk(set.PluginPaths());
  ExpectAsTheExports(walk, set.files()[0]);
  const std::string before = set.List() + ".before";
  WriteFile(before, "");
  CopyModificationTime(set.List(), before);
  WriteFile(set.List(), "SPR0,2,1\r\nSPR4,1,1\r\nSPR2,1,1\r\n");  // as long as before
  CopyModificationTime(before, set.List());
  LetTheListSettle();
  for (const WalkFile& file : set.files()) ExpectAsTheExports(walk, file);
  EXPECT_EQ(walk.lists_read(), 2u);
}

// Another file renamed over the list, of the same length and times.
TEST_F(PluginWalkTest, AListReplacedIsReadAgain) {
  const SpriteSet set(3);
  SetModificationTimeBack(set.List());
  LetTheListSettle();
  PluginWalk walk(set.PluginPaths());
  ExpectAsTheExports(walk, set.files()[1]);
  const std::string next = set.List() + ".next";
  WriteFile(next, "SPR0,1,1\r\nSPR1,1,2\r\nSPR2,1,1\r\n");
  CopyModificationTime(set.List(), next);
  ASSERT_EQ(std::rename(next.c_str(), set.List().c_str()), 0);
  LetTheListSettle();
  for (const WalkFile& file : set.files()) ExpectAsTheExports(walk, file);
  EXPECT_EQ(walk.lists_read(), 2u);
}

// Times move in steps: a list changed a moment ago may change again without
// moving them, so it is read for every question until it settles.
TEST_F(PluginWalkTest, AListJustChangedIsReadForEveryQuestion) {
  const SpriteSet set(3);
  PluginWalk walk(set.PluginPaths());
  for (const WalkFile& file : set.files()) {
    ExpectAsTheExports(walk, file);
    WriteFile(set.List(), "SPR0,1,1\r\nSPR1,1,1\r\nSPR" + std::to_string(walk.lists_read() % 3) +
                              ",2,2\r\n");
  }
  EXPECT_EQ(walk.lists_read(), 9u);
}

// The list in ETC stands in while the data root holds none; once the root's
// list is there, it is read.
TEST_F(PluginWalkTest, TheListInEtcAndTheListThatComesInItsPlace) {
  const SpriteSet set(3);
  WriteFile(set.Root() + "/etc/DSP.LST", "SPR1,2,2\r\nSPR2,1,1\r\n");
  std::remove(set.List().c_str());
  LetTheListSettle();
  PluginWalk walk(set.PluginPaths());
  for (const WalkFile& file : set.files()) ExpectAsTheExports(walk, file);
  EXPECT_EQ(walk.lists_read(), 1u);
  WriteFile(set.List(), "SPR0,1,2\r\n");
  LetTheListSettle();
  for (const WalkFile& file : set.files()) ExpectAsTheExports(walk, file);
  EXPECT_EQ(walk.lists_read(), 2u);
}

// Two data roots in one walk: each list read once.
TEST_F(PluginWalkTest, EachDataSetsListIsReadOnce) {
  const SpriteSet first(5);
  const SpriteSet second(7);
  LetTheListSettle();
  std::vector<std::string> paths = first.PluginPaths();
  for (const std::string& path : second.PluginPaths()) paths.push_back(path);
  PluginWalk walk(paths);
  for (const SpriteSet* set : {&first, &second}) {
    for (const WalkFile& file : set->files()) ExpectAsTheExports(walk, file);
  }
  EXPECT_EQ(walk.lists_read(), 2u);
}

// --- The commands ---------------------------------------------------------------

// A disk that fails every read once `bytes` more bytes have been read.
class ReadsFailAfter {
 public:
  explicit ReadsFailAfter(std::int64_t bytes) { platform::stand_in::FailReadsAfter(bytes); }
  ~ReadsFailAfter() { platform::stand_in::FailReadsAfter(-1); }
};

constexpr int kSprites = 300;
constexpr std::int64_t kListBytes = 3490;  // "SPR0,1,1\r\n" to "SPR299,1,1\r\n"

// info asks two questions of each file: the exports read some 300 x 300
// lines of the list for them; the walk reads its 300 lines once.
TEST_F(PluginWalkTest, InfoReadsTheListOnce) {
  const SpriteSet set(kSprites);
  ASSERT_EQ(fs::file_size(set.List()), static_cast<std::uintmax_t>(kListBytes));
  LetTheListSettle();
  const ReadsFailAfter reads(2 * kListBytes);
  const Outcome info = RunInProcess({"info", set.Root()});
  EXPECT_EQ(info.status, 0) << Describe(info);
  EXPECT_TRUE(Contains(info.out, "300 DSP files: 300 usable, 0 not")) << Describe(info);
}

// convert reads each file's palette (64 bytes) and its one cell besides.
TEST_F(PluginWalkTest, ConvertReadsTheListOnce) {
  const SpriteSet set(kSprites);
  LetTheListSettle();
  const TempFolder out;
  const ReadsFailAfter reads(2 * kListBytes + kSprites * (64 + 128));
  const Outcome convert = RunInProcess({"convert", set.Root(), "-o", out.path().string()});
  EXPECT_EQ(convert.status, 0) << Describe(convert);
  EXPECT_TRUE(Contains(convert.out, "300 converted, 0 skipped, 0 failed")) << Describe(convert);
}

// A list changed while convert runs, between one picture and the next: the
// next picture is the new list's. With one job each picture is asked for as
// its turn comes, after the one before it is written; more jobs ask a few
// files ahead.
TEST_F(PluginWalkTest, ConvertFollowsAListChangedBetweenPictures) {
  const SpriteSet set(3);
  SetModificationTimeBack(set.List());
  LetTheListSettle();
  const TempFolder out;
  korvadsp::RunHooks hooks;
  hooks.on_written = [&](const std::string& target) {
    if (korvadsp::FileNameOf(target) != "SPR0.1p.bmp") return;
    const std::string before = set.List() + ".before";
    WriteFile(before, "");
    CopyModificationTime(set.List(), before);
    WriteFile(set.List(), "SPR0,1,1\r\nSPR1,2,1\r\nSPR2,1,1\r\n");  // as long as before
    CopyModificationTime(before, set.List());
  };
  const Outcome convert =
      RunInProcess({"convert", set.Root(), "-o", out.path().string(), "--format", "bmp", "-j", "1"},
                   false, hooks);
  EXPECT_EQ(convert.status, 0) << Describe(convert);
  // SPR1 is 2 x 1 cells now: a BMP of 32 x 16 pixels.
  const std::string bmp = ReadFile(out.path() / "DSP/SPR1.1p.bmp");
  ASSERT_GE(bmp.size(), 26u) << Describe(convert);
  EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 32u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[22]), 16u);
}

}  // namespace

// The converter's path rules where a wrong answer is quiet: what lies inside
// a folder, how the plug-in reaches a file, and how names reach the gallery
// page.
#include "tools/korvadsp/hosts/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/gallery.h"

namespace {

// A whole file as the plug-in's platform reads it by a plug-in path.
std::string ReadThroughStandIn(const std::string& plugin_path) {
  const platform::RawFile file = platform::OpenRawFile(platform::FilePath(plugin_path));
  if (file == platform::kNoRawFile) return "(not opened)";
  std::string bytes;
  char buffer[256];
  for (std::int64_t got; (got = platform::ReadRawFile(file, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  platform::CloseRawFile(file);
  return bytes;
}

TEST(LiesInsideByName, ResolvesStepsByNameAndNeverClimbsAboveTheRoot) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/out/DSP/A.png", "/out", true},  {"/out", "/out", false},
      {"/out/./A.png", "/out", true},    {"/out//DSP/A.png", "/out", true},
      {"/out/../A.png", "/out", false},  {"/out/DSP/../../A.png", "/out", false},
      {"/outside/A.png", "/out", false}, {"/..", "/", false},
      {"/../../etc/passwd", "/", true},  // the root's parent is the root itself
      {"/../etc", "/etc", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(korvadsp::LiesInsideByName(test.path, test.folder), test.inside)
        << test.path << " in " << test.folder;
  }
}

// Natively no folder's name reaches the plug-in: it gets a name of the
// host's own for the folder and the file's own name in the code page, and
// the stand-in opens the file by them, and the data root by "\..", whatever
// the folders are called (a drive-like "C:", a backslash, a raw Shift-JIS
// name, characters without a form in the code page).
TEST(PluginPathOf, NativelyAnyFolderReachesThePlugin) {
  namespace fs = std::filesystem;
  const fs::path temp = fs::temp_directory_path() / ("korva-paths-" + std::to_string(getpid()));
  const std::vector<std::string> folders = {"C:", "\\:", "\x95\x5C", "caf\xC3\xA9", "..\\up"};
  std::vector<std::string> plugin_paths;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i]);
    const fs::path root = temp / std::to_string(i);
    fs::create_directories(root / folders[i]);
    std::ofstream(root / folders[i] / "A.DSP") << "file " << i;
    std::ofstream(root / "DSP.LST") << "list " << i;
    std::string plugin_path;
    std::string why;
    ASSERT_TRUE(korvadsp::PluginPathOf((root / folders[i] / "A.DSP").string(), plugin_path, why))
        << why;
    EXPECT_EQ(plugin_path.substr(plugin_path.size() - 6), "\\A.DSP") << plugin_path;
    std::string again;
    ASSERT_TRUE(korvadsp::PluginPathOf((root / folders[i] / "A.DSP").string(), again, why));
    EXPECT_EQ(again, plugin_path);
    plugin_paths.push_back(plugin_path);
    const std::string folder = plugin_path.substr(0, plugin_path.size() - 6);
    EXPECT_EQ(ReadThroughStandIn(plugin_path), "file " + std::to_string(i));
    EXPECT_EQ(ReadThroughStandIn(folder + "\\..\\DSP.LST"), "list " + std::to_string(i));
  }
  std::sort(plugin_paths.begin(), plugin_paths.end());
  EXPECT_EQ(std::unique(plugin_paths.begin(), plugin_paths.end()), plugin_paths.end());
  fs::remove_all(temp);
}

// convert --only: a glob against the path below the data root, in code page
// 932. In it 表 is 95 5C and ソ 83 5C (a second byte that is a backslash), ア
// is 83 41 and ヂ 83 61 (second bytes "A" and "a"), ｒ is 82 92 and Ｒ 82 71.
TEST(MatchesGlob, StarsAndMarksWithinANameLetterCaseAsThePluginHasIt) {
  std::string error;
  ASSERT_TRUE(korvadsp::SelectCodePage(932, error)) << error;
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"DSP/ROBOT.DSP", "DSP/ROBOT.DSP", true},
      {"dsp/robot.dsp", "DSP/ROBOT.DSP", true},
      {"DSP/*.DSP", "DSP/ROBOT.DSP", true},
      {"DSP/*", "DSP/ROBOT.DSP", true},
      {"*/*", "DSP/ROBOT.DSP", true},
      {"*/R*T.DSP", "DSP/ROBOT.DSP", true},
      {"**/ROBOT.DSP", "DSP/ROBOT.DSP", true},
      {"DSP/*O*O*.DSP", "DSP/ROBOT.DSP", true},
      {"DSP/*OO*.DSP", "DSP/ROBOT.DSP", false},
      {"DSP/R?BOT.DSP", "DSP/ROBOT.DSP", true},
      {"DSP/R??BOT.DSP", "DSP/ROBOT.DSP", false},
      {"DSP/ROBOT.DSP?", "DSP/ROBOT.DSP", false},
      {"DSP/ROBOT", "DSP/ROBOT.DSP", false},
      // "*" and "?" stay within a name; "/" stands for "/" alone.
      {"*", "DSP/ROBOT.DSP", false},
      {"*.DSP", "DSP/ROBOT.DSP", false},
      {"DSP?ROBOT.DSP", "DSP/ROBOT.DSP", false},
      {"*/ROBOT.DSP", "A/B/ROBOT.DSP", false},
      {"*/*/ROBOT.DSP", "A/B/ROBOT.DSP", true},
      {"DSP/ROBOT.DSP/", "DSP/ROBOT.DSP", false},
      {"", "DSP/ROBOT.DSP", false},
      {"DSP\\ROBOT.DSP", "DSP/ROBOT.DSP", true},
      {"DSP\\*", "DSP/ROBOT.DSP", true},
      // Shift-JIS: "?" is one character of two bytes, and a second byte is
      // neither a backslash nor a letter.
      {"DSP/?.DSP", "DSP/表.DSP", true},
      {"DSP/??.DSP", "DSP/表.DSP", false},
      {"ソ*/表.DSP", "ソフト/表.DSP", true},
      {"ソ/*", "ソフト/表.DSP", false},
      {"*/ア.DSP", "DSP/ア.DSP", true},
      {"*/ア.DSP", "DSP/ヂ.DSP", false},
      {"*/*A.DSP", "DSP/ア.DSP", false},
      {"*/*a.DSP", "DSP/ヂ.DSP", false},
      // Full-width letters match either case, as the plug-in finds names.
      {"DSP/ｒｏｂｏｔ.DSP", "DSP/ＲＯＢＯＴ.DSP", true},
      {"DSP/ｒｏｂｏｔ.DSP", "DSP/ROBOT.DSP", false},
      // No form in code page 932: no match.
      {"DSP/*\u20AC.DSP", "DSP/A\u20AC.DSP", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(korvadsp::MatchesGlob(test.glob, test.path), test.matches)
        << test.glob << " against " << test.path;
  }
}

// A raw Shift-JIS name on disk is matched by its characters too.
TEST(MatchesGlob, RawShiftJisNamesAreWalkedByCharacter) {
  std::string error;
  ASSERT_TRUE(korvadsp::SelectCodePage(932, error)) << error;
  korvadsp::SelectNamesOnDisk(korvadsp::NamesOnDisk::kCodePage);
  EXPECT_TRUE(korvadsp::MatchesGlob("DSP/?.DSP", "DSP/\x95\x5C.DSP"));
  EXPECT_TRUE(korvadsp::MatchesGlob("dsp/\x95\x5C.dsp", "DSP/\x95\x5C.DSP"));
  EXPECT_FALSE(korvadsp::MatchesGlob("DSP/??.DSP", "DSP/\x95\x5C.DSP"));
  EXPECT_FALSE(korvadsp::MatchesGlob("*/\x83\x41.DSP", "DSP/\x83\x61.DSP"));
  korvadsp::SelectNamesOnDisk(korvadsp::NamesOnDisk::kAuto);
}

TEST(LocalToUtf8, ReplacesOnlyTheByteThatDoesNotDecode) {
  EXPECT_EQ(korvadsp::LocalToUtf8("Caf\xC3\xA9\xFF!"), "Caf\xC3\xA9\xEF\xBF\xBD!");
  EXPECT_EQ(korvadsp::LocalToUtf8("\xE8\xA1\xA8.DSP"), "\xE8\xA1\xA8.DSP");
}

TEST(GalleryPage, EscapesEveryMarkupCharacterOfAName) {
  const std::string page =
      korvadsp::MakeGalleryPage({{"a'b\"c<d>e&f.DSP", 16, 16, {{"1P", "a'b\"c<d>e&f.1p.png"}}}});
  EXPECT_NE(page.find("a&#39;b&quot;c&lt;d&gt;e&amp;f.DSP"), std::string::npos) << page;
  EXPECT_EQ(page.find("a'b"), std::string::npos) << page;
}

}  // namespace

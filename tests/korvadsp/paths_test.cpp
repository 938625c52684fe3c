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

// The converter's path rules where a wrong answer is quiet: what lies inside
// a folder, which names pass to the plug-in as the path's own, and how names
// reach the gallery page.
#include "tools/korvadsp/hosts/paths.h"

#include <gtest/gtest.h>

#include "tools/korvadsp/images/gallery.h"

namespace {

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

TEST(PluginPathOf, OnlyALetterAndAColonPassAsADrive) {
  std::string plugin_path;
  std::string why;
  // A Linux name holding a backslash would be a separator for the plug-in.
  EXPECT_FALSE(korvadsp::PluginPathOf("/data/\\:/A.DSP", plugin_path, why)) << plugin_path;
  EXPECT_FALSE(why.empty());
  ASSERT_TRUE(korvadsp::PluginPathOf("/data/C:/A.DSP", plugin_path, why)) << why;
  EXPECT_NE(plugin_path.find("\\data\\C:\\A.DSP"), std::string::npos) << plugin_path;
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

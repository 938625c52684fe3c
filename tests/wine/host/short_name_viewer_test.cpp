// A viewer that runs each plug-in in a helper process and hands it every
// path through GetShortPathNameA, on the bundled sample: it lists a folder,
// and for each file, one call at a time, gives IsSupported the short name
// with the file's first 2 KiB, then GetPicture(short name, 0, 0, ...) with a
// progress callback. The sample is copied below folders with long names, each
// picture also under a long name listed beside its own.
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/susie_host/wine_path.h"

namespace {

constexpr char kDataRoot[] = "KORVA SAMPLE DATA SET\\";
constexpr char kSprites[] = "KORVA SAMPLE DATA SET\\SPRITE PICTURES\\";
constexpr char kLongSuffix[] = "_CHARACTER";

// The sample's pictures as its list gives them.
struct SamplePicture {
  const char* name;
  const char* cells;  // across and down, as a list line gives them
  LONG width;         // pixels
  LONG height;
  int cell_count;
};
constexpr SamplePicture kSamplePictures[] = {
    {"ARROW", "1,1", 16, 16, 1},
    {"GRID", "4,2", 64, 32, 8},
    {"SWATCH", "4,1", 64, 16, 4},
    {"ROBOT", "3,5", 48, 80, 15},
};

std::string ReadWholeFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot read " << path;
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// The folder's files matching `pattern`, by their long names, as a viewer lists them.
std::vector<std::string> ListFolder(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// What the viewer got for one file.
struct Shown {
  int supported = -1;
  int result = -1;
  LONG width = 0;  // pixels, from the header block
  LONG height = 0;
  int progress_calls = 0;
  std::vector<std::uint8_t> pixels;
};

Shown ShowAsTheViewerDoes(const susie::Plugin& plugin, const std::string& short_path) {
  Shown shown;
  const std::vector<char> head = ReadFileHead(short_path);
  shown.supported =
      plugin.IsSupported(short_path.c_str(), reinterpret_cast<ULONG_PTR>(head.data()));
  if (shown.supported != 1) return shown;
  PictureBlocks blocks;
  shown.result =
      plugin.GetPicture(short_path.c_str(), 0, 0, &blocks.header, &blocks.pixels, CountProgress,
                        reinterpret_cast<LONG_PTR>(&shown.progress_calls));
  if (shown.result != 0) return shown;
  const BITMAPINFOHEADER info = InfoHeaderOf(blocks.header);
  shown.width = info.biWidth;
  shown.height = info.biHeight;
  shown.pixels = BlockBytes(blocks.pixels);
  return shown;
}

TEST_F(PluginTest, TheSampleShowsThroughShortNamesUnderLongOnes) {
  ASSERT_FALSE(wine_test::ProgramArguments().empty()) << "the sample's folder is the argument";
  const std::string sample = susie::ToWindowsPath(wine_test::ProgramArguments()[0]) + "\\";
  DataSet data;
  data.Write(std::string(kDataRoot) + "Object\\CHAR.PAL",
             ReadWholeFile(sample + "Object\\CHAR.PAL"));
  std::string list = ReadWholeFile(sample + "DSP.LST");
  for (const SamplePicture& picture : kSamplePictures) {
    const std::string dsp = ReadWholeFile(sample + "DSP\\" + picture.name + ".DSP");
    data.Write(std::string(kSprites) + picture.name + ".DSP", dsp);
    data.Write(std::string(kSprites) + picture.name + kLongSuffix + ".DSP", dsp);
    list += std::string(picture.name) + kLongSuffix + "," + picture.cells + "\r\n";
  }
  data.Write(std::string(kDataRoot) + "DSP.LST", list);

  // The viewer's round: the folder listed, each file shown through its short
  // name, one call after the other.
  const std::string folder = data.PathOf(kSprites);
  std::map<std::string, std::string> short_paths;
  std::map<std::string, Shown> shown;
  for (const std::string& name : ListFolder(folder, "*.DSP")) {
    short_paths[name] = ShortPathOf(folder + name);
    shown[name] = ShowAsTheViewerDoes(plugin_, short_paths[name]);
  }
  ASSERT_EQ(shown.size(), 2 * std::size(kSamplePictures));

  for (const SamplePicture& picture : kSamplePictures) {
    const std::string own_name = std::string(picture.name) + ".DSP";
    const std::string long_name = std::string(picture.name) + kLongSuffix + ".DSP";
    SCOPED_TRACE(short_paths[long_name]);
    // Every folder on the way comes as an alias, and so does the long name.
    ASSERT_EQ(short_paths[own_name].find("SPRITE PICTURES"), std::string::npos);
    ASSERT_EQ(short_paths[long_name].find(kLongSuffix), std::string::npos);
    for (const std::string& name : {own_name, long_name}) {
      EXPECT_EQ(shown[name].supported, 1) << name;
      EXPECT_EQ(shown[name].result, 0) << name;
      EXPECT_EQ(shown[name].width, picture.width) << name;
      EXPECT_EQ(shown[name].height, picture.height) << name;
      EXPECT_EQ(shown[name].progress_calls, picture.cell_count) << name;
    }
    EXPECT_EQ(shown[long_name].pixels, shown[own_name].pixels)
        << "the long-named copy shows another picture";
  }
}

}  // namespace

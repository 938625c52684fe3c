// korva_convert_bench: a data set of many small pictures, and where
// korvadsp's time goes when it converts them.
//
//   korva_convert_bench make ROOT [PICTURES [one-cell]]
//                                              writes ROOT (5,000 pictures by default)
//   korva_convert_bench time ROOT OUT          times each step for every picture
//
// The data set: ROOT/Object/CHAR.PAL, ROOT/DSP.LST with one line per picture
// in name order, ROOT/DSP/SPRnnnnnn.DSP of 1 to 4 by 1 to 3 cells (of one
// cell each with "one-cell"). "time" makes the calls korvadsp convert makes
// for each file through one walk (IsSupported, GetPictureInfo, GetPicture of
// the 1P colours, a PNG written to OUT) and prints the seconds spent in
// each, summed over all files, tab-separated:
//   listing  IsSupported
//   lookup   GetPictureInfo: the palette probe and the entry lookup
//   picture  GetPicture: the palette, the same lookup again, and the decode
//   encode   the PNG written
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/hosts/paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCellBytes = 128;

std::string NameOf(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "SPR%06d", number);
  return name;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int MakeDataSet(const fs::path& root, int pictures, bool one_cell) {
  std::string palette;
  for (int i = 0; i < 64; ++i) palette.push_back(static_cast<char>(i * 4));
  WriteFile(root / "Object" / "CHAR.PAL", palette);
  std::string list;
  for (int i = 0; i < pictures; ++i) {
    const int width = one_cell ? 1 : 1 + i % 4;
    const int height = one_cell ? 1 : 1 + (i / 4) % 3;
    list += NameOf(i) + "," + std::to_string(width) + "," + std::to_string(height) + "\r\n";
    std::string cells(static_cast<std::size_t>(kCellBytes) * width * height, '\0');
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<char>(k * 37 + i);
    WriteFile(root / "DSP" / (NameOf(i) + ".DSP"), cells);
  }
  WriteFile(root / "DSP.LST", list);
  return 0;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int TimeSteps(const fs::path& root, const fs::path& out) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "DSP")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  fs::create_directories(out);
  std::vector<korvadsp::WalkFile> walk_files;
  std::vector<std::string> plugin_paths;
  for (const fs::path& file : files) {
    korvadsp::WalkFile walk_file{"", fs::absolute(file).string()};
    std::string why;
    if (!korvadsp::PluginPathOf(walk_file.local_path, walk_file.plugin_path, why)) {
      std::fprintf(stderr, "korva_convert_bench: %s: %s\n", file.c_str(), why.c_str());
      return 1;
    }
    plugin_paths.push_back(walk_file.plugin_path);
    walk_files.push_back(walk_file);
  }
  korvadsp::PluginWalk walk(plugin_paths);
  double listing = 0, lookup = 0, picture = 0, encode = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& file = files[i];
    auto start = Clock::now();
    const bool taken = walk.IsSupported(walk_files[i]);
    listing += Since(start);
    int width = 0, height = 0;
    start = Clock::now();
    const int info = walk.GetPictureInfo(walk_files[i], width, height);
    lookup += Since(start);
    korvadsp::Dib dib;
    start = Clock::now();
    const int result = walk.GetPicture(walk_files[i], korvadsp::Bank::k1P, nullptr, dib);
    picture += Since(start);
    start = Clock::now();
    std::FILE* png = std::fopen((out / (file.stem().string() + ".1p.png")).c_str(), "wb");
    bool written = png != nullptr && korvadsp::WritePngFile(dib, png, false);
    if (png != nullptr && std::fclose(png) != 0) written = false;
    encode += Since(start);
    if (!taken || info != 0 || result != 0 || !written) {
      std::fprintf(stderr, "korva_convert_bench: %s: not converted\n", file.c_str());
      return 1;
    }
  }
  std::printf("files\t%zu\nlisting\t%.3f\nlookup\t%.3f\npicture\t%.3f\nencode\t%.3f\n",
              files.size(), listing, lookup, picture, encode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc >= 3 && argc <= 5 &&
      (argc < 5 || std::string(argv[4]) == "one-cell")) {
    return MakeDataSet(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5000, argc == 5);
  }
  if (command == "time" && argc == 4) return TimeSteps(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: korva_convert_bench make ROOT [PICTURES [one-cell]]\n"
               "       korva_convert_bench time ROOT OUT\n");
  return 2;
}

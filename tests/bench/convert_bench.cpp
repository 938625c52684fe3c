// korva_convert_bench: a data set of many small pictures, and where
// korvadsp's time goes when it converts them.
//
//   korva_convert_bench make ROOT [PICTURES [one-cell]]
//                                              writes ROOT (5,000 pictures by default)
//   korva_convert_bench time ROOT OUT          times each step for every picture
//
// The data set: ROOT/Object/CHAR.PAL, ROOT/DSP.LST with one line per picture
// in name order, ROOT/DSP/SPRnnnnnn.DSP of 1 to 4 by 1 to 3 cells (of one
// cell each with "one-cell"). "time" makes the calls korvadsp convert -j 1
// makes, in its order, through the same functions (the 1P colours, PNG
// files into OUT/DSP), and prints the seconds spent in each step, summed
// over all files, tab-separated:
//   sources   the data root walked for its DSP files (CollectSources)
//   paths     each file's plug-in path, and the walk told of them all
//   decide    IsSupported and GetPictureInfo through the walk (DecideSource)
//   target    the picture's name and its checks: inside DIR, no link out, there already
//   picture   GetPicture through the walk: the palette, the lookup, the decode
//   text      the PNG's text record of its source (MakeSourceText)
//   encode    the folder made, the temporary file created, the PNG written into it
//   commit    the temporary file closed and renamed over the picture
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/korvadsp/commands/sources.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/source_record.h"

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
  fs::create_directories(out);
  const std::string folder = (out / "DSP").string();
  double sources_s = 0, paths_s = 0, decide_s = 0, target_s = 0, picture_s = 0, text_s = 0,
         encode_s = 0, commit_s = 0;
  auto start = Clock::now();
  std::vector<korvadsp::Source> sources;
  if (!korvadsp::CollectSources({root.string()}, sources, stderr)) return 1;
  sources_s = Since(start);
  start = Clock::now();
  const std::vector<korvadsp::PluginFile> plugin_files = korvadsp::FindPluginFiles(sources);
  korvadsp::PluginWalk walk(korvadsp::PluginPathsOf(plugin_files));
  paths_s = Since(start);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const korvadsp::Source& source = sources[i];
    start = Clock::now();
    const korvadsp::SourceDecision decision = korvadsp::DecideSource(source, plugin_files[i], walk);
    decide_s += Since(start);
    start = Clock::now();
    const std::string target =
        korvadsp::Join(folder, korvadsp::BaseNameOf(korvadsp::FileNameOf(source.path)) + ".1p.png");
    const bool free = korvadsp::LiesInsideByName(target, out.string()) &&
                      korvadsp::WhereItLeadsOutside(folder, out.string()).empty() &&
                      korvadsp::FileSize(target) < 0;
    target_s += Since(start);
    korvadsp::Dib dib;
    start = Clock::now();
    const int result = walk.GetPicture(plugin_files[i].file, korvadsp::Bank::k1P, nullptr, dib);
    picture_s += Since(start);
    start = Clock::now();
    const std::string text = korvadsp::MakeSourceText(source.path, korvadsp::Bank::k1P);
    text_s += Since(start);
    start = Clock::now();
    korvadsp::OutputFile file(target);
    bool written = korvadsp::MakeFolders(folder) && file.Open() &&
                   korvadsp::WritePngFile(dib, file.stream(), false, text);
    encode_s += Since(start);
    start = Clock::now();
    written = written && file.Commit();
    commit_s += Since(start);
    if (decision.state != korvadsp::SourceDecision::State::kPicture || !free || result != 0 ||
        !written) {
      std::fprintf(stderr, "korva_convert_bench: %s: not converted\n", source.path.c_str());
      return 1;
    }
  }
  std::printf(
      "files\t%zu\nsources\t%.3f\npaths\t%.3f\ndecide\t%.3f\ntarget\t%.3f\npicture\t%.3f\n"
      "text\t%.3f\nencode\t%.3f\ncommit\t%.3f\n",
      sources.size(), sources_s, paths_s, decide_s, target_s, picture_s, text_s, encode_s,
      commit_s);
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

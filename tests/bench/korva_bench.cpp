// The plug-in's hot paths: GetPicture on one large picture and on many small
// ones, and the lookup through a long pattern list whose match is its last
// line. Each data set is written before the timed loop; a call that does not
// succeed ends the benchmark with an error rather than timing a failure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/susie.h"
#include "tests/support/temp_data_set.h"

namespace {

constexpr int kCellBytes = 128;
constexpr int kManySmallPictures = 256;

std::string PaletteBytes() {
  std::string palette;
  for (int i = 0; i < 64; ++i) palette.push_back(static_cast<char>(i * 4));
  return palette;
}

std::string DspBytes(int cells) {
  std::string bytes(static_cast<std::size_t>(kCellBytes) * cells, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  return bytes;
}

std::string NumberedName(const char* prefix, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d", prefix, number);
  return name;
}

int CountProgress(int, int, HostData lData) {
  ++*reinterpret_cast<long*>(lData);
  return 0;
}

// One picture of cells x cells, with or without a progress callback.
void RunLargePicture(benchmark::State& state, bool with_progress) {
  const int cells = static_cast<int>(state.range(0));
  ResetStandIn();
  TempDataSet data_set;
  data_set.Write("Object/CHAR.PAL", PaletteBytes());
  data_set.Write("DSP.LST", "BIG," + std::to_string(cells) + "," + std::to_string(cells) + "\n");
  data_set.Write("DSP/BIG.DSP", DspBytes(cells * cells));
  const std::string path = data_set.WindowsPath("DSP/BIG.DSP");

  long progress_calls = 0;
  for (auto _ : state) {
    LocalHandle header = nullptr;
    LocalHandle pixels = nullptr;
    const int result = GetPicture(path.c_str(), 0, 0, &header, &pixels,
                                  with_progress ? CountProgress : nullptr,
                                  reinterpret_cast<HostData>(&progress_calls));
    if (result != kSuccess) {
      state.SkipWithError("GetPicture did not succeed");
      break;
    }
    platform::FreeBlock(pixels);
    platform::FreeBlock(header);
  }
  state.SetBytesProcessed(state.iterations() * kCellBytes * cells * cells);
}

void BM_GetPictureLarge(benchmark::State& state) { RunLargePicture(state, false); }
BENCHMARK(BM_GetPictureLarge)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_GetPictureLargeWithProgress(benchmark::State& state) { RunLargePicture(state, true); }
BENCHMARK(BM_GetPictureLargeWithProgress)->Arg(64)->Unit(benchmark::kMicrosecond);

// A folder of small sprites, all listed in one DSP.LST; each iteration
// produces every one of them, so the later ones pay for a longer lookup.
void BM_GetPictureManySmall(benchmark::State& state) {
  const int cells_across = static_cast<int>(state.range(0));
  ResetStandIn();
  TempDataSet data_set;
  data_set.Write("Object/CHAR.PAL", PaletteBytes());
  std::string list;
  std::vector<std::string> paths;
  const std::string dsp = DspBytes(cells_across * cells_across);
  for (int i = 0; i < kManySmallPictures; ++i) {
    const std::string name = NumberedName("SPR", i);
    list += name + "," + std::to_string(cells_across) + "," + std::to_string(cells_across) + "\r\n";
    data_set.Write("DSP/" + name + ".DSP", dsp);
    paths.push_back(data_set.WindowsPath("DSP/" + name + ".DSP"));
  }
  data_set.Write("DSP.LST", list);

  for (auto _ : state) {
    for (const std::string& path : paths) {
      LocalHandle header = nullptr;
      LocalHandle pixels = nullptr;
      if (GetPicture(path.c_str(), 0, 0, &header, &pixels, nullptr, 0) != kSuccess) {
        state.SkipWithError("GetPicture did not succeed");
        return;
      }
      platform::FreeBlock(pixels);
      platform::FreeBlock(header);
    }
  }
  state.SetItemsProcessed(state.iterations() * kManySmallPictures);
}
BENCHMARK(BM_GetPictureManySmall)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A pattern list of `lines` lines whose only match for the file is the last.
struct LongList {
  TempDataSet data_set;
  std::string path;

  explicit LongList(int lines) {
    ResetStandIn();
    data_set.Write("Object/CHAR.PAL", PaletteBytes());
    std::string list;
    for (int i = 0; i + 1 < lines; ++i) list += NumberedName("OTHER", i) + ",4,2\r\n";
    list += "TARGET,4,2\r\n";
    data_set.Write("DSP.LST", list);
    path = data_set.WindowsPath("DSP/target.dsp");
  }
};

void BM_IsSupportedLongList(benchmark::State& state) {
  const LongList list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (IsSupported(list.path.c_str(), 0) != 1) {
      state.SkipWithError("IsSupported did not take the file");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsSupportedLongList)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_GetPictureInfoLongList(benchmark::State& state) {
  const LongList list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PictureInfo info{};
    if (GetPictureInfo(list.path.c_str(), 0, 0, &info) != kSuccess) {
      state.SkipWithError("GetPictureInfo did not succeed");
      break;
    }
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetPictureInfoLongList)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The plug-in's hot paths: GetPicture on one large picture and on many small
// ones, and the lookup through a long pattern list whose match is its last
// line. Each data set is written before the timed loop; a call that does not
// succeed ends the benchmark with an error rather than timing a failure.
//
// The cases that scripts/bench.sh sets side by side come in pairs: the
// export (BM_Lookup, BM_Listing, BM_Info, BM_LongListing, BM_Decode, BM_PerCall), or the
// walk over a whole data set (BM_Walk), and its floor (the same name with
// "Floor"), the least a program must do for the same answer; the floors are
// described with them below.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "plugin/susie.h"
#include "tests/bench/bench_data.h"
#include "tests/support/temp_data_set.h"

// Every block this program asks for is counted, so that a case can report
// the most that its calls held at once (BM_LongLine). The replacements pair
// malloc and free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};
}  // namespace

void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t live = g_live_bytes += malloc_usable_size(block);
  std::size_t peak = g_peak_bytes.load();
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  g_live_bytes -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return operator new(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using bench_data::DspBytes;
using bench_data::FindLine;
using bench_data::kCellBytes;
using bench_data::ListWithTargetLast;
using bench_data::PaletteBytes;
using bench_data::ScatterCells;
constexpr int kManySmallPictures = 256;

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
    const int result =
        GetPicture(path.c_str(), 0, 0, &header, &pixels, with_progress ? CountProgress : nullptr,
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

// --- Side by side with floors -------------------------------------------------

// Opened with no sharing, as the platform layer opens: here that is a lock.
int OpenUnshared(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) != 0) {
    close(file);
    return -1;
  }
  return file;
}

// The whole file in one read.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
  const int file = OpenUnshared(path);
  if (file < 0) return false;
  struct stat status;
  bool ok = fstat(file, &status) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    ok = read(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  close(file);
  return ok;
}

bool OpensAndCloses(const std::string& path) {
  const int file = OpenUnshared(path);
  if (file < 0) return false;
  close(file);
  return true;
}

// N lines, the last of them the entry of TARGET.DSP, a picture of 1 cell.
struct ListSet {
  TempDataSet data_set;
  std::string dsp;  // as the host passes it
  std::string palette_file, list_file, dsp_file;

  // With `kana` the other lines begin with a double-byte character, in Shift-JIS.
  explicit ListSet(int lines, bool kana = false) {
    ResetStandIn();
    if (kana) platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
    data_set.Write("Object/CHAR.PAL", PaletteBytes());
    data_set.Write("DSP.LST", ListWithTargetLast(lines, kana));
    data_set.Write("DSP/TARGET.DSP", DspBytes(1));
    dsp = data_set.WindowsPath("DSP/TARGET.DSP");
    palette_file = data_set.PosixPath("Object/CHAR.PAL");
    list_file = data_set.PosixPath("DSP.LST");
    dsp_file = data_set.PosixPath("DSP/TARGET.DSP");
  }
};

void ListArguments(benchmark::internal::Benchmark* bench) {
  for (const int lines : {1000, 10000, 100000, 1000000}) bench->Args({lines, 0});
  bench->Args({100000, 1})->Unit(benchmark::kMicrosecond);
}

// GetPicture of the entry at the end of the list; a second argument of 1
// makes the other lines begin with a double-byte character.
void BM_Lookup(benchmark::State& state) {
  const ListSet set(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    LocalHandle header = nullptr;
    LocalHandle pixels = nullptr;
    if (GetPicture(set.dsp.c_str(), 0, 0, &header, &pixels, nullptr, 0) != kSuccess) {
      state.SkipWithError("GetPicture did not succeed");
      break;
    }
    platform::FreeBlock(pixels);
    platform::FreeBlock(header);
  }
}
BENCHMARK(BM_Lookup)->Apply(ListArguments);

// Floor: the palette file read, the list read whole and its line found with
// memchr, the DSP file read.
void BM_LookupFloor(benchmark::State& state) {
  const ListSet set(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<char> palette, list, dsp;
  for (auto _ : state) {
    if (!ReadWholeFile(set.palette_file, palette) || !ReadWholeFile(set.list_file, list) ||
        FindLine(list, "TARGET,") == nullptr || !ReadWholeFile(set.dsp_file, dsp)) {
      state.SkipWithError("floor did not find the line");
      break;
    }
  }
}
BENCHMARK(BM_LookupFloor)->Apply(ListArguments);

void BM_Listing(benchmark::State& state) {
  const ListSet set(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    if (IsSupported(set.dsp.c_str(), 0) != 1) {
      state.SkipWithError("IsSupported did not take the file");
      break;
    }
  }
}
BENCHMARK(BM_Listing)->Apply(ListArguments);

void BM_Info(benchmark::State& state) {
  const ListSet set(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    PictureInfo info{};
    if (GetPictureInfo(set.dsp.c_str(), 0, 0, &info) != kSuccess) {
      state.SkipWithError("GetPictureInfo did not succeed");
      break;
    }
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_Info)->Apply(ListArguments);

// Floor of both: the palette file opened, the list read whole, its line found.
void BM_ListingFloor(benchmark::State& state) {
  const ListSet set(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<char> list;
  for (auto _ : state) {
    if (!OpensAndCloses(set.palette_file) || !ReadWholeFile(set.list_file, list) ||
        FindLine(list, "TARGET,") == nullptr) {
      state.SkipWithError("floor did not find the line");
      break;
    }
  }
}
BENCHMARK(BM_ListingFloor)->Apply(ListArguments);
BENCHMARK(BM_ListingFloor)->Name("BM_InfoFloor")->Apply(ListArguments);

// A picture of N x N cells from a short list.
struct PictureSet {
  TempDataSet data_set;
  int across;
  std::string dsp;
  std::string palette_file, list_file, dsp_file;

  explicit PictureSet(int cells_across) : across(cells_across) {
    ResetStandIn();
    data_set.Write("Object/CHAR.PAL", PaletteBytes());
    const std::string size = std::to_string(across);
    data_set.Write("DSP.LST", "OTHER,1,1\r\nPIC," + size + "," + size + "\r\n");
    data_set.Write("DSP/PIC.DSP", DspBytes(across * across));
    dsp = data_set.WindowsPath("DSP/PIC.DSP");
    palette_file = data_set.PosixPath("Object/CHAR.PAL");
    list_file = data_set.PosixPath("DSP.LST");
    dsp_file = data_set.PosixPath("DSP/PIC.DSP");
  }
};

void PictureArguments(benchmark::internal::Benchmark* bench) {
  bench->Arg(1)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
}

void BM_Decode(benchmark::State& state) {
  const PictureSet set(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LocalHandle header = nullptr;
    LocalHandle pixels = nullptr;
    if (GetPicture(set.dsp.c_str(), 0, 0, &header, &pixels, nullptr, 0) != kSuccess) {
      state.SkipWithError("GetPicture did not succeed");
      break;
    }
    platform::FreeBlock(pixels);
    platform::FreeBlock(header);
  }
  state.SetBytesProcessed(state.iterations() * kCellBytes * set.across * set.across);
}
BENCHMARK(BM_Decode)->Apply(PictureArguments);
BENCHMARK(BM_Decode)->Name("BM_PerCall")->Arg(1)->Unit(benchmark::kMicrosecond);

// Floor: the palette and the list read whole, the line found, the DSP file
// read whole, both blocks allocated zero-filled, the cells scattered.
void BM_DecodeFloor(benchmark::State& state) {
  const PictureSet set(static_cast<int>(state.range(0)));
  std::vector<char> palette, list, dsp;
  for (auto _ : state) {
    if (!ReadWholeFile(set.palette_file, palette) || !ReadWholeFile(set.list_file, list) ||
        FindLine(list, "PIC,") == nullptr || !ReadWholeFile(set.dsp_file, dsp)) {
      state.SkipWithError("floor did not read its files");
      break;
    }
    const LocalHandle header = platform::AllocateZeroedBlock(108);
    const LocalHandle pixels =
        platform::AllocateZeroedBlock(static_cast<std::uint32_t>(dsp.size()));
    ScatterCells(dsp.data(), set.across, set.across,
                 static_cast<unsigned char*>(platform::LockBlock(pixels)));
    platform::UnlockBlock(pixels);
    platform::FreeBlock(pixels);
    platform::FreeBlock(header);
  }
  state.SetBytesProcessed(state.iterations() * kCellBytes * set.across * set.across);
}
BENCHMARK(BM_DecodeFloor)->Apply(PictureArguments);

// Floor of the cost per call: the three files opened and read.
void BM_PerCallFloor(benchmark::State& state) {
  const PictureSet set(1);
  std::vector<char> palette, list, dsp;
  for (auto _ : state) {
    if (!ReadWholeFile(set.palette_file, palette) || !ReadWholeFile(set.list_file, list) ||
        !ReadWholeFile(set.dsp_file, dsp)) {
      state.SkipWithError("floor did not read its files");
      break;
    }
  }
}
BENCHMARK(BM_PerCallFloor)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- A whole data set through one walk ------------------------------------------

// N one-cell sprites SPR000000 ... in DSP/, listed in that order in an N-line
// list: the data set that `korvadsp info` and `convert` walk. Written once
// for each N and kept for every repetition.
struct SpriteSet {
  TempDataSet data_set;
  std::vector<std::string> dsp;        // as the host passes them
  std::vector<std::string> dsp_files;  // POSIX paths
  std::string palette_file, list_file;

  explicit SpriteSet(int sprites) {
    data_set.Write("Object/CHAR.PAL", PaletteBytes());
    std::string list;
    const std::string cell = DspBytes(1);
    for (int i = 0; i < sprites; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "SPR%06d", i);
      list += std::string(name) + ",1,1\r\n";
      const std::string relative = "DSP/" + std::string(name) + ".DSP";
      data_set.Write(relative, cell);
      dsp.push_back(data_set.WindowsPath(relative));
      dsp_files.push_back(data_set.PosixPath(relative));
    }
    data_set.Write("DSP.LST", list);
    palette_file = data_set.PosixPath("Object/CHAR.PAL");
    list_file = data_set.PosixPath("DSP.LST");
  }
};

const SpriteSet& SpritesOf(int sprites) {
  static std::map<int, std::unique_ptr<SpriteSet>> sets;
  std::unique_ptr<SpriteSet>& set = sets[sprites];
  if (!set) set = std::make_unique<SpriteSet>(sprites);
  return *set;
}

void WalkArguments(benchmark::internal::Benchmark* bench) {
  bench->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// Every file asked IsSupported, GetPictureInfo and GetPicture through one
// walk, as convert asks them: the list read once. The host's stamp of the
// list is taken as given.
void BM_Walk(benchmark::State& state) {
  ResetStandIn();
  const SpriteSet& set = SpritesOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ListWalk walk;
    for (const std::string& path : set.dsp) walk.Expect(SplitDspPath(path));
    walk.SetListStamps("settled", "");
    for (const std::string& path : set.dsp) {
      PictureInfo info{};
      LocalHandle header = nullptr;
      LocalHandle pixels = nullptr;
      if (IsSupportedInWalk(walk, path.c_str()) != 1 ||
          GetPictureInfoInWalk(walk, path.c_str(), 0, &info) != kSuccess ||
          GetPictureInWalk(walk, path.c_str(), 0, &header, &pixels, nullptr, 0) != kSuccess) {
        state.SkipWithError("the walk did not answer as the exports do");
        return;
      }
      platform::FreeBlock(pixels);
      platform::FreeBlock(header);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Walk)->Apply(WalkArguments);

// Floor: the list read whole with one read and its lines put in a hash table
// by name; then for each file what its three questions open, as the exports
// open it: the palette file and the list opened (IsSupported, then
// GetPictureInfo), then the palette file read, the list opened and the DSP
// file read, both blocks allocated zero-filled and the cell scattered.
void BM_WalkFloor(benchmark::State& state) {
  ResetStandIn();
  const SpriteSet& set = SpritesOf(static_cast<int>(state.range(0)));
  std::vector<char> list, palette, dsp;
  for (auto _ : state) {
    if (!ReadWholeFile(set.list_file, list)) {
      state.SkipWithError("floor did not read the list");
      return;
    }
    std::unordered_map<std::string, std::string> lines;
    for (const char* at = list.data(); at < list.data() + list.size();) {
      const char* end = static_cast<const char*>(
          std::memchr(at, '\n', static_cast<std::size_t>(list.data() + list.size() - at)));
      if (end == nullptr) end = list.data() + list.size();
      const char* comma = static_cast<const char*>(std::memchr(at, ',', end - at));
      if (comma != nullptr) lines.emplace(std::string(at, comma), std::string(comma, end));
      at = end + 1;
    }
    for (std::size_t i = 0; i < set.dsp_files.size(); ++i) {
      const std::string name = set.dsp_files[i].substr(set.dsp_files[i].size() - 13, 9);
      const bool answered = OpensAndCloses(set.palette_file) && OpensAndCloses(set.list_file) &&
                            lines.count(name) > 0 && OpensAndCloses(set.palette_file) &&
                            OpensAndCloses(set.list_file) &&
                            ReadWholeFile(set.palette_file, palette) &&
                            OpensAndCloses(set.list_file) && ReadWholeFile(set.dsp_files[i], dsp);
      if (!answered) {
        state.SkipWithError("floor did not find a file's line");
        return;
      }
      const LocalHandle header = platform::AllocateZeroedBlock(108);
      const LocalHandle pixels =
          platform::AllocateZeroedBlock(static_cast<std::uint32_t>(dsp.size()));
      ScatterCells(dsp.data(), 1, 1, static_cast<unsigned char*>(platform::LockBlock(pixels)));
      platform::UnlockBlock(pixels);
      platform::FreeBlock(pixels);
      platform::FreeBlock(header);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkFloor)->Apply(WalkArguments);

// --- A line longer than many reads ---------------------------------------------

// A list whose first line is N MiB without a line end, then the entry of
// FOO.DSP. The second argument: 0, the line is one letter; 1, the same in
// Shift-JIS; 2, the line is katakana "so" (a double-byte character) in
// Shift-JIS.
struct LongLineSet {
  TempDataSet data_set;
  std::string dsp;
  std::string palette_file, list_file;

  LongLineSet(std::size_t mebibytes, int kind) {
    ResetStandIn();
    if (kind != 0) platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
    data_set.Write("Object/CHAR.PAL", PaletteBytes());
    std::string line(mebibytes << 20, 'J');
    for (std::size_t i = 0; kind == 2 && i + 1 < line.size(); i += 2) {
      line[i] = '\x83';
      line[i + 1] = '\x5C';
    }
    data_set.Write("DSP.LST", line + "\nFOO,2,3\n");
    dsp = data_set.WindowsPath("DSP/FOO.DSP");
    palette_file = data_set.PosixPath("Object/CHAR.PAL");
    list_file = data_set.PosixPath("DSP.LST");
  }
};

void LongLineArguments(benchmark::internal::Benchmark* bench) {
  bench->Args({256, 0})->Args({256, 1})->Args({256, 2})->Unit(benchmark::kMicrosecond);
}

// IsSupported searches the long line as it passes, a read at a time.
void BM_LongListing(benchmark::State& state) {
  const LongLineSet set(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (IsSupported(set.dsp.c_str(), 0) != 1) {
      state.SkipWithError("IsSupported did not take the file");
      break;
    }
  }
}
BENCHMARK(BM_LongListing)->Apply(LongLineArguments);

// Floor: the palette file opened, the list read whole with one read, and
// the entry's line found with memchr: one pass over the long line.
void BM_LongListingFloor(benchmark::State& state) {
  const LongLineSet set(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<char> list;
  for (auto _ : state) {
    if (!OpensAndCloses(set.palette_file) || !ReadWholeFile(set.list_file, list) ||
        FindLine(list, "FOO,") == nullptr) {
      state.SkipWithError("floor did not find the line");
      break;
    }
  }
}
BENCHMARK(BM_LongListingFloor)->Apply(LongLineArguments);

// Memory, not time: a list whose first line is N MiB without a line end,
// then the entry. Reports the most that one call of each export held at once
// beyond what was held before it; it stays the same whatever N is.
void BM_LongLine(benchmark::State& state) {
  ResetStandIn();
  TempDataSet data_set;
  data_set.Write("Object/CHAR.PAL", PaletteBytes());
  data_set.Write("DSP.LST", std::string(static_cast<std::size_t>(state.range(0)) << 20, 'J') +
                                "\nFOO,2,3\n");
  data_set.Write("DSP/FOO.DSP", DspBytes(6));
  const std::string path = data_set.WindowsPath("DSP/FOO.DSP");
  std::size_t peaks[3] = {};
  auto held_by = [](auto call) {
    const std::size_t before = g_live_bytes.load();
    g_peak_bytes = before;
    const bool answered = call();
    return answered ? g_peak_bytes.load() - before : ~std::size_t{0};
  };
  for (auto _ : state) {
    peaks[0] = std::max(peaks[0], held_by([&] { return IsSupported(path.c_str(), 0) == 1; }));
    peaks[1] = std::max(peaks[1], held_by([&] {
                          PictureInfo info{};
                          return GetPictureInfo(path.c_str(), 0, 0, &info) == kSuccess;
                        }));
    peaks[2] = std::max(peaks[2], held_by([&] {
                          LocalHandle header = nullptr;
                          LocalHandle pixels = nullptr;
                          if (GetPicture(path.c_str(), 0, 0, &header, &pixels, nullptr, 0) !=
                              kSuccess) {
                            return false;
                          }
                          platform::FreeBlock(pixels);
                          platform::FreeBlock(header);
                          return true;
                        }));
  }
  if (std::max({peaks[0], peaks[1], peaks[2]}) == ~std::size_t{0}) {
    state.SkipWithError("an export did not answer as for a short line");
  }
  state.counters["IsSupported_KiB"] = static_cast<double>(peaks[0]) / 1024;
  state.counters["GetPictureInfo_KiB"] = static_cast<double>(peaks[1]) / 1024;
  state.counters["GetPicture_KiB"] = static_cast<double>(peaks[2]) / 1024;
}
BENCHMARK(BM_LongLine)->Arg(1)->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// korva_wine_bench: the real korvaDSP.spi against floors measured in the same
// process, under Wine or on Windows. Each case times the plug-in's export and
// the least a program must do for the same answer, in alternating rounds,
// and prints the median of the rounds:
//
//   lookup/N    GetPicture of a 1-cell entry that is the last of N lines
//               (N-kana: the other lines begin with a double-byte character).
//               Floor: open and read the palette file, read the list whole
//               with one ReadFile and find the line with memchr, open and
//               read the DSP file.
//   listing/N   IsSupported, same list. Floor: open the palette file, read
//               the list whole and find the line.
//   info/N      GetPictureInfo, same list and floor.
//   decode/WxH  GetPicture of a W x H-cell picture, short list. Floor: the
//               palette and the list read whole, the DSP file read whole
//               with one ReadFile, two zero-filled movable blocks, the cells
//               scattered bottom-up.
//   per-call/1  GetPicture of a 1-cell picture, short list. Floor: open and
//               read the three files.
//   thumbnail/N (with --thumbnail, the 64-bit korvaDSPThumb.dll) Explorer's
//               GetThumbnail(256) of the lookup/N entry, through the DLL's
//               class object. Floor: the plug-in's own GetPicture of it, so
//               the ratio is what a thumbnail costs beyond the plug-in.
//
//   korva_wine_bench PLUGIN [--thumbnail DLL] [--data FOLDER] [--rounds N] [--only PREFIX]
//                    [--quick]
//
// The data set is made in a new folder below FOLDER (the temporary folder
// by default) and removed at the end.
// Output, one line per case: name, plug-in microseconds, floor microseconds,
// ratio, tab-separated. --quick makes the smallest data set and runs each
// case once: a check that the program starts and the plug-in answers.
#include <windows.h>
// After windows.h, which they need.
#include <propsys.h>
#include <thumbcache.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/bench_data.h"
#include "tests/wine/support/remove_tree.h"
#include "tools/susie_host/susie_plugin.h"
#include "tools/susie_host/wine_path.h"

namespace {

using bench_data::DspBytes;
using bench_data::FindLine;
using bench_data::kCellBytes;
using bench_data::ListWithTargetLast;
using bench_data::PaletteBytes;
using bench_data::ScatterCells;

// --- The data set ----------------------------------------------------------------

void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

struct DataRoot {
  std::string root;
  std::string palette;
  std::string list;
};

DataRoot MakeRoot(const std::string& root, const std::string& list) {
  MakeFolder(root);
  MakeFolder(root + "\\Object");
  MakeFolder(root + "\\DSP");
  WriteWholeFile(root + "\\Object\\CHAR.PAL", PaletteBytes());
  WriteWholeFile(root + "\\DSP.LST", list);
  return {root, root + "\\Object\\CHAR.PAL", root + "\\DSP.LST"};
}

// --- Floors ---------------------------------------------------------------------------

// The whole file in one ReadFile, opened as the plug-in opens it.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bytes.resize(size);
  DWORD got = 0;
  const BOOL ok = ReadFile(file, bytes.data(), size, &got, nullptr);
  CloseHandle(file);
  return ok && got == size;
}

bool OpensAndCloses(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// --- Timing -----------------------------------------------------------------------------

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds per call, over as many calls as fill `budget` seconds.
double SecondsPerCall(const std::function<bool()>& call, double budget, bool& failed) {
  long calls = 0;
  const double start = Now();
  double elapsed = 0;
  do {
    if (!call()) failed = true;
    ++calls;
    elapsed = Now() - start;
  } while (elapsed < budget && !failed);
  return elapsed / calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Options {
  std::string plugin;
  std::string thumbnail;  // korvaDSPThumb.dll; no thumbnail cases when empty
  std::string data;
  int rounds = 5;
  double budget = 0.2;  // seconds per side per round
  bool quick = false;
  std::string only;  // run only the cases whose names begin with this
};

bool Measure(const Options& options, const char* name, const std::function<bool()>& plugin,
             const std::function<bool()>& floor) {
  if (std::string(name).compare(0, options.only.size(), options.only) != 0) return true;
  std::vector<double> plugin_times, floor_times, ratios;
  bool failed = false;
  plugin();  // the first call pays for the files coming into the cache
  floor();
  for (int round = 0; round < options.rounds && !failed; ++round) {
    const double p = SecondsPerCall(plugin, options.budget, failed);
    const double f = SecondsPerCall(floor, options.budget, failed);
    plugin_times.push_back(p);
    floor_times.push_back(f);
    ratios.push_back(p / f);
  }
  if (failed) {
    std::fprintf(stderr, "korva_wine_bench: %s: a call did not give its expected result\n", name);
    return false;
  }
  std::printf("%s\t%.2f\t%.2f\t%.3f\n", name, Median(plugin_times) * 1e6, Median(floor_times) * 1e6,
              Median(ratios));
  std::fflush(stdout);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--data" && i + 1 < argc) {
      options.data = susie::ToWindowsPath(argv[++i]);
    } else if (argument == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (argument == "--thumbnail" && i + 1 < argc) {
      options.thumbnail = susie::ToWindowsPath(argv[++i]);
    } else if (argument == "--quick") {
      options.quick = true;
    } else if (options.plugin.empty() && argument[0] != '-') {
      options.plugin = susie::ToWindowsPath(argument);
    } else {
      return false;
    }
  }
  if (options.quick) {
    options.rounds = 1;
    options.budget = 0;
  }
  return !options.plugin.empty();
}

// korvaDSPThumb.dll's class object, as COM would get it from the DLL.
IClassFactory* LoadThumbnailFactory(const std::string& dll) {
  const HMODULE module = LoadLibraryA(dll.c_str());
  if (module == nullptr) return nullptr;
  using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
  const auto get_class_object = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  const CLSID handler = {
      0x9ff3131e, 0xd886, 0x45cb, {0xb4, 0xd6, 0x22, 0x51, 0x3e, 0x2e, 0x79, 0xf1}};
  IClassFactory* factory = nullptr;
  if (get_class_object == nullptr || FAILED(get_class_object(handler, __uuidof(IClassFactory),
                                                             reinterpret_cast<void**>(&factory)))) {
    return nullptr;
  }
  return factory;
}

// One thumbnail as Explorer asks for it: a new object, the path, GetThumbnail.
bool MakeThumbnail(IClassFactory* factory, const std::wstring& path) {
  IInitializeWithFile* initialize = nullptr;
  if (FAILED(factory->CreateInstance(nullptr, __uuidof(IInitializeWithFile),
                                     reinterpret_cast<void**>(&initialize)))) {
    return false;
  }
  IThumbnailProvider* provider = nullptr;
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  const bool made = SUCCEEDED(initialize->Initialize(path.c_str(), STGM_READ)) &&
                    SUCCEEDED(initialize->QueryInterface(__uuidof(IThumbnailProvider),
                                                         reinterpret_cast<void**>(&provider))) &&
                    provider->GetThumbnail(256, &bitmap, &alpha) == S_OK;
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (provider != nullptr) provider->Release();
  initialize->Release();
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: korva_wine_bench PLUGIN [--thumbnail DLL] [--data FOLDER] [--rounds N] "
                 "[--only PREFIX] [--quick]\n");
    return 2;
  }
  susie::Plugin plugin;
  if (!susie::LoadPlugin(options.plugin.c_str(), plugin)) {
    std::fprintf(stderr, "korva_wine_bench: %s: does not load as a plug-in\n",
                 options.plugin.c_str());
    return 1;
  }
  IClassFactory* thumbnails = nullptr;
  if (!options.thumbnail.empty() &&
      (thumbnails = LoadThumbnailFactory(options.thumbnail)) == nullptr) {
    std::fprintf(stderr, "korva_wine_bench: %s: gives no thumbnail handler\n",
                 options.thumbnail.c_str());
    return 1;
  }
  if (options.data.empty()) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    options.data = temp;
  }
  options.data += "\\korva-bench-" + std::to_string(GetCurrentProcessId());
  MakeFolder(options.data);
  bool all_ran = true;

  const std::string target_key = "TARGET,";
  std::vector<char> palette, list, dsp;

  // The lookup through lists of growing length.
  struct ListCase {
    std::string label;
    int lines;
    bool kana;
  };
  const std::vector<ListCase> lists = options.quick
                                          ? std::vector<ListCase>{{"1k", 1000, false}}
                                          : std::vector<ListCase>{{"1k", 1000, false},
                                                                  {"10k", 10000, false},
                                                                  {"100k", 100000, false},
                                                                  {"1M", 1000000, false},
                                                                  {"100k-kana", 100000, true}};
  for (const auto& [label, lines, kana] : lists) {
    const DataRoot root =
        MakeRoot(options.data + "\\list" + label, ListWithTargetLast(lines, kana));
    const std::string dsp_path = root.root + "\\DSP\\TARGET.DSP";
    WriteWholeFile(dsp_path, DspBytes(1));

    auto get_picture = [&, path = dsp_path] {
      HLOCAL header = nullptr, pixels = nullptr;
      const int result = plugin.GetPicture(path.c_str(), 0, 0, &header, &pixels, nullptr, 0);
      if (result == 0) {
        LocalFree(pixels);
        LocalFree(header);
      }
      return result == 0;
    };
    auto lookup_floor = [&, root, path = dsp_path] {
      return ReadWholeFile(root.palette, palette) && ReadWholeFile(root.list, list) &&
             FindLine(list, target_key) != nullptr && ReadWholeFile(path, dsp);
    };
    auto listing_floor = [&, root] {
      return OpensAndCloses(root.palette) && ReadWholeFile(root.list, list) &&
             FindLine(list, target_key) != nullptr;
    };
    auto is_supported = [&, path = dsp_path] { return plugin.IsSupported(path.c_str(), 0) == 1; };
    auto picture_info = [&, path = dsp_path] {
      susie::PictureInfo info{};
      return plugin.GetPictureInfo(path.c_str(), 0, 0, &info) == 0 && info.width == 16;
    };
    all_ran &=
        Measure(options, (std::string("lookup/") + label).c_str(), get_picture, lookup_floor);
    all_ran &=
        Measure(options, (std::string("listing/") + label).c_str(), is_supported, listing_floor);
    all_ran &=
        Measure(options, (std::string("info/") + label).c_str(), picture_info, listing_floor);
    if (thumbnails != nullptr) {
      std::wstring wide_path(dsp_path.begin(), dsp_path.end());  // ASCII
      auto thumbnail = [&, wide_path] { return MakeThumbnail(thumbnails, wide_path); };
      all_ran &=
          Measure(options, (std::string("thumbnail/") + label).c_str(), thumbnail, get_picture);
    }
  }

  // The decode of pictures of growing size, from a short list.
  const DataRoot root =
      MakeRoot(options.data + "\\pictures", "ONE,1,1\r\nMID,64,64\r\nBIG,256,256\r\n");
  struct Picture {
    const char* label;
    const char* name;
    int cells_across;
  };
  const std::vector<Picture> pictures =
      options.quick
          ? std::vector<Picture>{{"1", "ONE", 1}}
          : std::vector<Picture>{{"1", "ONE", 1}, {"64x64", "MID", 64}, {"256x256", "BIG", 256}};
  for (const Picture& picture : pictures) {
    const int across = picture.cells_across;
    const std::string dsp_path = root.root + "\\DSP\\" + picture.name + ".DSP";
    WriteWholeFile(dsp_path, DspBytes(across * across));
    const std::string key = std::string(picture.name) + ",";

    auto get_picture = [&, path = dsp_path, across] {
      HLOCAL header = nullptr, pixels = nullptr;
      const int result = plugin.GetPicture(path.c_str(), 0, 0, &header, &pixels, nullptr, 0);
      if (result != 0) return false;
      const auto* info = static_cast<const BITMAPINFOHEADER*>(LocalLock(header));
      const bool right = info->biWidth == 16 * across;
      LocalUnlock(header);
      LocalFree(pixels);
      LocalFree(header);
      return right;
    };
    auto decode_floor = [&, path = dsp_path, across, key] {
      if (!ReadWholeFile(root.palette, palette) || !ReadWholeFile(root.list, list) ||
          FindLine(list, key) == nullptr || !ReadWholeFile(path, dsp)) {
        return false;
      }
      const HLOCAL header = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 108);
      const HLOCAL pixels = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, dsp.size());
      if (header == nullptr || pixels == nullptr) return false;
      ScatterCells(dsp.data(), across, across, static_cast<unsigned char*>(LocalLock(pixels)));
      LocalUnlock(pixels);
      LocalFree(pixels);
      LocalFree(header);
      return true;
    };
    all_ran &= Measure(options, (std::string("decode/") + picture.label).c_str(), get_picture,
                       decode_floor);
    if (across == 1) {
      auto files_floor = [&, path = dsp_path] {
        return ReadWholeFile(root.palette, palette) && ReadWholeFile(root.list, list) &&
               ReadWholeFile(path, dsp);
      };
      all_ran &= Measure(options, "per-call/1", get_picture, files_floor);
    }
  }

  if (thumbnails != nullptr) thumbnails->Release();
  susie::UnloadPlugin(plugin);
  RemoveTree(options.data);  // the data set goes when the program ends
  return all_ran ? 0 : 1;
}

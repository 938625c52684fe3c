// korvaDSP in the browser: a host of the plug-in's core, compiled to
// WebAssembly over the POSIX stand-in. The page's worker puts the picked
// files into the module's in-memory file system (emscripten's WasmFS, which
// answers the stand-in's file calls inside the module) with KorvaPutFile;
// from there every step is the converter's: its walk picks the DSP files and
// words every failure, and each picture comes through the converter's own
// walk over the exports a Susie host calls (IsSupported, GetPictureInfo,
// GetPicture with its progress callback; the data set's list read once for
// all its files), the bank chosen by the key the stand-in holds. Answers go
// back to the worker as JSON.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "picture/dib_layout.h"
#include "platform/file.h"
#include "plugin/ansi_text.h"
#include "plugin/data_set.h"
#include "plugin/line_reader.h"
#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/commands/sources.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/gallery.h"
#include "tools/korvadsp/images/source_record.h"

// The same file builds natively for the benchmark that times its decode
// against the browser's; there nothing needs keeping alive for a caller.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include "web/indexed_folders.h"
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

namespace {

using korvadsp::Bank;

// The last answer: the pointer handed to JavaScript stays good until the
// next call.
std::string g_answer;
// The last picture: the header block (BITMAPINFOHEADER, colour table, four
// zeros) followed by the bottom-up pixel block, copied out of the two blocks
// GetPicture handed over.
std::vector<std::uint8_t> g_picture;
int g_cells_reported = 0;
// The DSP files of the last walk, their plug-in paths, and the walk that asks
// the plug-in about them.
std::vector<korvadsp::Source> g_sources;
std::vector<korvadsp::PluginFile> g_plugin_files;
std::unique_ptr<korvadsp::PluginWalk> g_walk;

// `text` as a JSON string. Names are UTF-8 already; bytes that are not come
// through as they are and the worker's decoder shows them as U+FFFD.
std::string Quoted(const std::string& text) { return korvadsp::QuoteForJson(text); }

// One DSP file of the walk, decided as `korvadsp convert` decides it before
// it asks for the banks (DecideSource), as the page's record of it.
std::string DescribeSource(const korvadsp::Source& source,
                           const korvadsp::PluginFile& plugin_file) {
  using State = korvadsp::SourceDecision::State;
  const korvadsp::SourceDecision decision = korvadsp::DecideSource(source, plugin_file, *g_walk);
  const char* state = decision.state == State::kPicture   ? "picture"
                      : decision.state == State::kSkipped ? "skipped"
                                                          : "failed";
  const std::string& reason = decision.reason.english;
  const int result = decision.result;
  const int width = decision.width;
  const int height = decision.height;
  const std::string relative = source.output_folder.empty()
                                   ? korvadsp::FileNameOf(source.path)
                                   : source.output_folder + "/" + korvadsp::FileNameOf(source.path);
  return "{\"dsp\":" + Quoted(relative) + ",\"shown\":" + Quoted(source.shown_name) +
         ",\"path\":" + Quoted(source.path) + ",\"folder\":" + Quoted(source.output_folder) +
         ",\"record1p\":" + Quoted(korvadsp::MakeSourceText(source.path, Bank::k1P)) +
         ",\"record2p\":" + Quoted(korvadsp::MakeSourceText(source.path, Bank::k2P)) +
         ",\"base\":" + Quoted(korvadsp::BaseNameOf(korvadsp::FileNameOf(source.path))) +
         ",\"state\":\"" + std::string(state) + "\",\"reason\":" + Quoted(reason) +
         ",\"result\":" + std::to_string(result) + ",\"width\":" + std::to_string(width) +
         ",\"height\":" + std::to_string(height) +
         ",\"cells\":{\"across\":" + std::to_string(width / kCellPixels) +
         ",\"down\":" + std::to_string(height / kCellPixels) + "}}";
}

// Counts the progress callback's calls, and never asks the plug-in to stop.
class CellCounter : public korvadsp::ProgressSink {
 public:
  bool ReportCell(int /*cell*/, int /*last_cell*/) override {
    ++cells;
    return true;
  }
  int cells = 0;
};

// Each line of the open pattern list as the plug-in's line reader gives it
// (text mode, its line end left out), to `take` with its number from 1,
// until `take` says stop. Closes the list.
template <typename Take>
void ForEachListLine(platform::File& list, Take take) {
  LineReader reader(list);
  std::string line;
  std::string_view piece;
  bool ends = false;
  std::size_t number = 0;
  while (reader.ReadLinePiece(piece, ends)) {
    line.append(piece.data(), piece.size());
    if (!ends) continue;
    if (!take(++number, line)) break;
    line.clear();
  }
  list.Close();
}

}  // namespace

extern "C" {

// --- The in-memory file system -------------------------------------------------

// Writes `size` bytes as the file `path`, making the folders on its way;
// 0 when it cannot.
EMSCRIPTEN_KEEPALIVE int KorvaPutFile(const char* path, const std::uint8_t* bytes, int size) {
  if (!korvadsp::MakeFolders(korvadsp::FolderOf(path))) return 0;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  const bool written = size <= 0 || std::fwrite(bytes, 1, static_cast<std::size_t>(size), file) ==
                                        static_cast<std::size_t>(size);
  return std::fclose(file) == 0 && written ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int KorvaMakeFolders(const char* path) {
  return korvadsp::MakeFolders(path) ? 1 : 0;
}

// The data root of a load: the folder's one entry when that is a folder (a
// picked folder always; a .zip often), else the folder itself.
EMSCRIPTEN_KEEPALIVE const char* KorvaRootOf(const char* folder) {
  std::vector<korvadsp::FolderEntry> entries;
  g_answer = folder;
  if (korvadsp::ListFolder(folder, entries) && entries.size() == 1 && entries[0].is_folder) {
    g_answer = korvadsp::Join(folder, entries[0].name);
  }
  return g_answer.c_str();
}

// Removes a folder and everything below it.
EMSCRIPTEN_KEEPALIVE void KorvaRemoveTree(const char* path) {
  std::vector<korvadsp::FolderEntry> entries;
  if (korvadsp::ListFolder(path, entries)) {
    for (const korvadsp::FolderEntry& entry : entries) {
      const std::string child = korvadsp::Join(path, entry.name);
      if (entry.is_folder && !entry.is_link) {
        KorvaRemoveTree(child.c_str());
      } else {
        std::remove(child.c_str());
      }
    }
  }
  rmdir(path);
}

// --- The walk and the pictures -------------------------------------------------

// Once, before anything else: the data set's code page is 932, as the
// native converter's is by default.
EMSCRIPTEN_KEEPALIVE int KorvaStart() {
  std::string error;
#if defined(__EMSCRIPTEN__)
  // The picked files (/data) and the pictures made of them (/out) live in
  // folders that find a name at once, however many they hold.
  if (!MakeIndexedFolder("/data") || !MakeIndexedFolder("/out")) return 0;
#endif
  return korvadsp::SelectCodePage(932, error) ? 1 : 0;
}

// The walk, in two steps so that the page can count it: KorvaCollect finds
// every DSP file below the folder `name` of `parent` and gives their number;
// KorvaDecide(i) decides the i-th of them and gives its record as JSON (see
// DescribeSource). The walk runs in `parent`, so the words name the data set
// as the converter names it when it is given `name` there.
EMSCRIPTEN_KEEPALIVE int KorvaCollect(const char* parent, const char* name) {
  g_sources.clear();
  g_plugin_files.clear();
  g_walk.reset();
  if (chdir(parent) != 0) return 0;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  korvadsp::CollectSources({name}, g_sources, quiet);
  if (quiet != nullptr) std::fclose(quiet);
  g_plugin_files = korvadsp::FindPluginFiles(g_sources);
  g_walk = std::make_unique<korvadsp::PluginWalk>(korvadsp::PluginPathsOf(g_plugin_files));
  return static_cast<int>(g_sources.size());
}

EMSCRIPTEN_KEEPALIVE const char* KorvaDecide(int index) {
  const auto i = static_cast<std::size_t>(index);
  g_answer =
      index >= 0 && i < g_sources.size() ? DescribeSource(g_sources[i], g_plugin_files[i]) : "null";
  return g_answer.c_str();
}

// One picture through GetPicture, the DSP file given by its local path
// (its plug-in path is in the code page, whose bytes JavaScript's strings do
// not carry), with the key of `bank_2p`'s bank held as a user would hold
// it. On 0 the picture is at KorvaPictureBytes; any other result leaves it
// empty.
EMSCRIPTEN_KEEPALIVE int KorvaDecode(const char* dsp_path, int bank_2p) {
  g_picture.clear();
  g_cells_reported = 0;
  std::string plugin_path;
  std::string why;
  if (!korvadsp::PluginPathOf(dsp_path, plugin_path, why)) return kFileReadError;
  CellCounter counter;
  korvadsp::Dib dib;
  const korvadsp::Bank bank = bank_2p != 0 ? korvadsp::Bank::k2P : korvadsp::Bank::k1P;
  // A file of the last walk takes its list's answers from the walk's reading.
  const int result = g_walk != nullptr
                         ? g_walk->GetPicture({plugin_path, dsp_path}, bank, &counter, dib)
                         : korvadsp::GetPicture(plugin_path, bank, &counter, dib);
  g_cells_reported = counter.cells;
  if (dib.header() != nullptr && dib.pixels() != nullptr) {
    g_picture.assign(dib.header(), dib.header() + korvadsp::kHeaderBlockBytes);
    g_picture.insert(g_picture.end(), dib.pixels(), dib.pixels() + dib.pixel_bytes());
  }
  return result;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* KorvaPictureBytes() { return g_picture.data(); }
// Where the pixel rows and the colour table lie in KorvaPictureBytes: the
// DIB's layout (picture/dib_layout.h), which the worker takes from here.
EMSCRIPTEN_KEEPALIVE int KorvaHeaderBlockBytes() { return kHeaderBlockBytes; }
EMSCRIPTEN_KEEPALIVE int KorvaColourTableOffset() { return kColourTableOffset; }
EMSCRIPTEN_KEEPALIVE int KorvaPictureSize() { return static_cast<int>(g_picture.size()); }
EMSCRIPTEN_KEEPALIVE int KorvaCellsReported() { return g_cells_reported; }

// The pattern lists the last walk has read, each to its end: one for a data
// set, however many of its files were asked about (the page's tests hold it
// to that).
EMSCRIPTEN_KEEPALIVE int KorvaListsRead() {
  return g_walk != nullptr ? static_cast<int>(g_walk->lists_read()) : 0;
}

// For the page's "list order": the number of the line (from 1) that gives
// each DSP file of the last walk its entry, 0 for none, as a JSON array in
// walk order. Each pattern list is read once: a line's text up to each of
// its commas, upper-cased, is a candidate for the list key of that spelling,
// and the plug-in's own rule for a line (LookUpPatternEntryInLine) gives
// the verdict, so that the first line that begins with a file's key is its
// line, as in the plug-in's lookup.
EMSCRIPTEN_KEEPALIVE const char* KorvaListOrder() {
  std::vector<std::size_t> numbers(g_sources.size(), 0);
  // The files of each folder share a list: by folder, by key, their indices.
  std::vector<std::pair<DspPath, std::unordered_map<std::string, std::vector<std::size_t>>>> folders;
  for (std::size_t i = 0; i < g_plugin_files.size(); ++i) {
    const std::string& plugin_path = g_plugin_files[i].file.plugin_path;
    if (plugin_path.empty()) continue;
    DspPath path = SplitDspPath(plugin_path);
    if (path.list_key.empty()) continue;
    auto folder = std::find_if(folders.begin(), folders.end(), [&](const auto& known) {
      return known.first.folder.ansi() == path.folder.ansi();
    });
    if (folder == folders.end()) folder = folders.insert(folders.end(), {path, {}});
    folder->second[path.list_key].push_back(i);
  }
  for (auto& folder : folders) {
    const DspPath& path = folder.first;
    auto& keys = folder.second;
    platform::File list;
    if (!OpenPatternList(list, path.folder)) continue;
    std::size_t left = keys.size();
    std::string candidate;
    ForEachListLine(list, [&](std::size_t number, const std::string& line) {
      const std::string text(ansi_text::TextOfLine(line));
      for (std::size_t comma = ansi_text::FindFirstCharacter(text, ','); comma != std::string::npos;
           comma = ansi_text::FindFirstCharacter(text, ',', comma + 1)) {
        candidate.assign(text, 0, comma + 1);
        ansi_text::UpperCaseText(candidate);
        const auto key = keys.find(candidate);
        PatternEntry entry;
        if (key == keys.end() || key->second.empty() ||
            !LookUpPatternEntryInLine(line, key->first, entry)) {
          continue;
        }
        for (const std::size_t i : key->second) numbers[i] = number;
        key->second.clear();
        --left;
      }
      return left > 0;
    });
  }
  g_answer = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    g_answer += (i == 0 ? "" : ",") + std::to_string(numbers[i]);
  }
  g_answer += "]";
  return g_answer.c_str();
}

// The large view's facts of the i-th DSP file of the last walk, as JSON:
// the line of its pattern list that the plug-in's lookup takes (the first
// that begins with its list key, by the plug-in's own rule for a line,
// LookUpPatternEntryInLine, over the plug-in's own line reader; the key of
// its long name next, as FindPatternEntry does), split where the plug-in's
// reading of it ends (TextOfLine: at its first NUL): "read" and "unread",
// the list's bytes; "number", from 1; the list's place. Then what the
// walk's GetPictureInfo gave ("result", "cells", "pixels") and the sizes of CHAR.PAL
// and of the DSP file, as `korvadsp info --json` tells them. "line" is null
// when no line begins with the key.
EMSCRIPTEN_KEEPALIVE const char* KorvaListLine(int index) {
  const auto i = static_cast<std::size_t>(index);
  g_answer = "null";
  if (index < 0 || i >= g_sources.size() || g_walk == nullptr) return g_answer.c_str();
  const korvadsp::PluginFile& plugin_file = g_plugin_files[i];
  if (plugin_file.file.plugin_path.empty()) return g_answer.c_str();
  const korvadsp::DataSetFacts facts = korvadsp::ExamineDataSet(g_sources[i].path);
  const DspPath path = SplitDspPath(plugin_file.file.plugin_path);
  std::string line;
  std::size_t line_number = 0;
  for (const std::string& key : {path.list_key, ListKeyOfLongName(path)}) {
    platform::File list;
    if (key.empty() || !OpenPatternList(list, path.folder)) continue;
    ForEachListLine(list, [&](std::size_t number, const std::string& candidate) {
      PatternEntry entry;
      if (!LookUpPatternEntryInLine(candidate, key, entry)) return true;
      line = candidate;
      line_number = number;
      return false;
    });
    if (line_number > 0) break;
  }
  auto bytes = [](std::string_view text) {
    std::string json = "[";
    for (std::size_t at = 0; at < text.size(); ++at) {
      json += (at == 0 ? "" : ",") + std::to_string(static_cast<unsigned char>(text[at]));
    }
    return json + "]";
  };
  const std::size_t read = ansi_text::TextOfLine(line).size();
  const char* place = facts.list_place == korvadsp::ListPlace::kRoot  ? "\"DSP.LST\""
                      : facts.list_place == korvadsp::ListPlace::kEtc ? "\"ETC/DSP.LST\""
                                                                       : "null";
  int width = 0;
  int height = 0;
  const int result = g_walk->GetPictureInfo(plugin_file.file, width, height);
  g_answer =
      "{\"pattern_list\":" + std::string(place) + ",\"line\":" +
      (line_number == 0 ? std::string("null")
                        : "{\"number\":" + std::to_string(line_number) +
                              ",\"read\":" + bytes(std::string_view(line).substr(0, read)) +
                              ",\"unread\":" + bytes(std::string_view(line).substr(read)) + "}") +
      ",\"result\":" + std::to_string(result) + ",\"cells\":" +
      (result == kSuccess ? "{\"across\":" + std::to_string(width / kCellPixels) +
                                ",\"down\":" + std::to_string(height / kCellPixels) + "}"
                          : std::string("null")) +
      ",\"pixels\":" +
      (result == kSuccess
           ? "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}"
           : std::string("null")) +
      ",\"palette_bytes\":" + std::to_string(facts.palette.bytes) +
      ",\"dsp_bytes\":" + std::to_string(facts.dsp.bytes) + "}";
  return g_answer.c_str();
}

// A failed GetPicture in the converter's words.
EMSCRIPTEN_KEEPALIVE const char* KorvaDescribePictureResult(int result, const char* path,
                                                            int bank_2p) {
  const Bank bank = bank_2p != 0 ? Bank::k2P : Bank::k1P;
  g_answer = korvadsp::DescribeResult(result, path, &bank).english;
  return g_answer.c_str();
}

// The converter's index.html for the pictures below `folder`.
EMSCRIPTEN_KEEPALIVE const char* KorvaGalleryPage(const char* folder) {
  g_answer = korvadsp::MakeGalleryPage(korvadsp::GatherGalleryPictures(folder));
  return g_answer.c_str();
}

}  // extern "C"

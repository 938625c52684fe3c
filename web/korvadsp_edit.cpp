// The page's edits of the picked data set: `korvadsp pack` and `korvadsp
// palette import` themselves (RunPack, RunPalette), run on the data set in
// the module's file system with the files the page wrote there. Each run
// goes through the converter's one edit session, which writes every file
// whole under a temporary name and renames it over its target; its hook
// tells which files it changes, and keeps their bytes from before the run,
// for the page's undo. Answers go back to the worker as JSON.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/commands/pack.h"
#include "tools/korvadsp/commands/palette_command.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/hosts/system.h"
#include "tools/korvadsp/images/palette_files.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

namespace {

std::string g_edit_answer;
std::string g_file_bytes;

// A file a run changed: its path below the data root, and what it held
// before (absent: there was no file).
struct ChangedFile {
  std::string path;
  bool existed = false;
  std::string before;
};
// The last run that changed anything, for undo.
std::vector<ChangedFile> g_last_change;
std::string g_last_root;

// A stream of memory that collects what a command says.
class SaidText {
 public:
  SaidText() : stream_(open_memstream(&text_, &size_)) {}
  ~SaidText() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(text_);
  }
  std::FILE* stream() { return stream_; }
  std::string Text() {
    std::fflush(stream_);
    return std::string(text_ != nullptr ? text_ : "", size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// `target` (a path the session renames to, below `root`) as a path below
// the data root, "DSP/ROBOT.DSP".
std::string BelowRoot(const std::string& root, const std::string& target) {
  const std::string prefix = root + "/";
  return target.compare(0, prefix.size(), prefix) == 0 ? target.substr(prefix.size()) : target;
}

// Runs a command of the converter against the data root, in `folder` (where
// the files it takes lie, named as the user named them), and answers
// {"status", "out", "err", "changed": [paths below the root]}.
const char* RunEdit(const korvadsp::Options& options, const std::string& folder,
                    int (*run)(const korvadsp::Options&, std::FILE*, std::FILE*,
                               const korvadsp::RunHooks&)) {
  std::vector<ChangedFile> changed;
  korvadsp::RunHooks hooks;
  const std::string root = options.data_root;
  hooks.on_file_written = [&](const std::string&, const std::string& target) {
    ChangedFile file;
    file.path = BelowRoot(root, target);
    std::string error;
    file.existed = korvadsp::ReadRegularFile(target, file.before, error);
    changed.push_back(std::move(file));
    return true;
  };
  std::vector<char> cwd(4096);
  const bool had_cwd = getcwd(cwd.data(), cwd.size()) != nullptr;
  SaidText out;
  SaidText err;
  int status = korvadsp::kExitFailures;
  if (chdir(folder.c_str()) == 0) {
    status = run(options, out.stream(), err.stream(), hooks);
  } else {
    std::fprintf(err.stream(), "korvadsp: %s cannot be entered\n", folder.c_str());
  }
  if (had_cwd && chdir(cwd.data()) != 0)
    std::fputs("korvadsp: the walk's folder is gone\n", err.stream());
  // The session's hook saw the files written, not yet renamed: only a run
  // that went through changed them.
  if (status != korvadsp::kExitSuccess) changed.clear();
  g_edit_answer = "{\"status\": " + std::to_string(status) +
                  ", \"out\": " + korvadsp::QuoteForJson(out.Text()) +
                  ", \"err\": " + korvadsp::QuoteForJson(err.Text()) + ", \"changed\": [";
  for (std::size_t i = 0; i < changed.size(); ++i) {
    g_edit_answer += (i == 0 ? "" : ", ") + korvadsp::QuoteForJson(changed[i].path);
  }
  g_edit_answer += "]}";
  if (!changed.empty()) {
    g_last_change = std::move(changed);
    g_last_root = root;
  }
  return g_edit_answer.c_str();
}

// What the page wrote into a folder, in name order: PNGs, and folders of
// them (pack takes each PNG's folder below such a folder as its folder
// below the data root).
std::vector<std::string> EntriesIn(const std::string& folder) {
  std::vector<korvadsp::FolderEntry> entries;
  std::vector<std::string> names;
  if (!korvadsp::ListFolder(folder, entries)) return names;
  for (const korvadsp::FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

extern "C" {

// `korvadsp pack PNG|FOLDER... --into DATA_ROOT --force` for what the page
// wrote into `png_folder`, named as the user named it; `resize_entry` is
// --resize-entry.
EMSCRIPTEN_KEEPALIVE const char* KorvaPack(const char* data_root, const char* png_folder,
                                           int resize_entry) {
  korvadsp::Options options;
  options.command = "pack";
  options.paths = EntriesIn(png_folder);
  options.data_root = data_root;
  options.resize_entry = resize_entry != 0;
  options.force = true;  // the page's PNGs are meant to replace the pictures they name
  options.quiet = true;
  return RunEdit(options, png_folder, korvadsp::RunPack);
}

// `korvadsp palette import FILE --into DATA_ROOT --bank 1p|2p --round`, the
// palette file `file_name` in `folder`: the bank's colours as the page's
// editor holds them, each rounded to a colour CHAR.PAL can hold.
EMSCRIPTEN_KEEPALIVE const char* KorvaPaletteImport(const char* data_root, const char* folder,
                                                    const char* file_name, int bank_2p) {
  korvadsp::Options options;
  options.command = "palette";
  options.palette_action = korvadsp::PaletteAction::kImport;
  options.palette_file = file_name;
  options.data_root = data_root;
  options.palette_bank = bank_2p != 0 ? korvadsp::Bank::k2P : korvadsp::Bank::k1P;
  options.round = true;
  options.quiet = true;
  return RunEdit(options, folder, korvadsp::RunPalette);
}

// `korvadsp palette export DATA_ROOT -o FILE --bank 1p|2p|both` into the
// file `file_name` in `folder` (its extension gives the format); `banks`
// is 1 for 1P, 2 for 2P, 3 for both.
EMSCRIPTEN_KEEPALIVE const char* KorvaPaletteExport(const char* data_root, const char* folder,
                                                    const char* file_name, int banks) {
  korvadsp::Options options;
  options.command = "palette";
  options.palette_action = korvadsp::PaletteAction::kExport;
  options.palette_file = file_name;
  options.data_root = data_root;
  options.bank_1p = (banks & 1) != 0;
  options.bank_2p = (banks & 2) != 0;
  options.quiet = true;
  return RunEdit(options, folder, korvadsp::RunPalette);
}

// The 16 colours the plug-in shows for a bank of the data root's CHAR.PAL,
// as ["#rrggbb", ...]; [] where it shows none.
EMSCRIPTEN_KEEPALIVE const char* KorvaBankColours(const char* data_root, int bank_2p) {
  std::string palette;
  std::string error;
  korvadsp::BankColours colours;
  g_edit_answer = "[";
  if (korvadsp::ReadRegularFile(korvadsp::Join(data_root, "Object/CHAR.PAL"), palette, error) &&
      korvadsp::ReadBank(palette, bank_2p != 0 ? korvadsp::Bank::k2P : korvadsp::Bank::k1P,
                         colours)) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "\"#%02x%02x%02x\"", colours[i].red, colours[i].green,
                    colours[i].blue);
      g_edit_answer += (i == 0 ? "" : ", ") + std::string(colour);
    }
  }
  g_edit_answer += "]";
  return g_edit_answer.c_str();
}

// Puts back the files of the last run that changed anything, as they were
// before it: {"undone": [paths below the root]}; an empty list when there is
// nothing to undo.
EMSCRIPTEN_KEEPALIVE const char* KorvaUndo() {
  g_edit_answer = "{\"undone\": [";
  bool first = true;
  for (const ChangedFile& file : g_last_change) {
    const std::string path = korvadsp::Join(g_last_root, file.path);
    bool done = false;
    if (file.existed) {
      std::FILE* stream = std::fopen(path.c_str(), "wb");
      done = stream != nullptr &&
             std::fwrite(file.before.data(), 1, file.before.size(), stream) == file.before.size();
      if (stream != nullptr && std::fclose(stream) != 0) done = false;
    } else {
      done = std::remove(path.c_str()) == 0;
    }
    if (!done) continue;
    g_edit_answer += (first ? "" : ", ") + korvadsp::QuoteForJson(file.path);
    first = false;
  }
  g_edit_answer += "]}";
  g_last_change.clear();
  return g_edit_answer.c_str();
}

// A file's bytes for the page (KorvaFileBytes, KorvaFileSize); -1 when it
// cannot be read.
EMSCRIPTEN_KEEPALIVE int KorvaReadFile(const char* path) {
  std::string error;
  if (!korvadsp::ReadRegularFile(path, g_file_bytes, error)) return -1;
  return static_cast<int>(g_file_bytes.size());
}
EMSCRIPTEN_KEEPALIVE const char* KorvaFileBytes() { return g_file_bytes.data(); }

}  // extern "C"

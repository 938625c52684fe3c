#include "tools/korvadsp/korvadsp.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>

#include "tools/korvadsp/gallery.h"
#include "tools/korvadsp/host.h"
#include "tools/korvadsp/image_files.h"

namespace korvadsp {
namespace {

// Result codes of the picture exports.
constexpr int kResultSuccess = 0;
constexpr int kResultStopped = 1;
constexpr int kResultUnknownFormat = 2;
constexpr int kResultBrokenData = 3;
constexpr int kResultMemoryError = 5;
constexpr int kResultFileReadError = 6;
constexpr int kResultNotImplemented = -1;

constexpr int kCellPixels = 16;
constexpr std::int64_t kCellBytes = 128;
constexpr std::int64_t kBankBytes = 32;  // 16 entries of two bytes
constexpr int kDeepestWalk = 16;         // folders below a data root

const char* const kUsage =
    "usage: korvadsp info PATH...\n"
    "       korvadsp convert PATH... -o DIR [options]\n"
    "\n"
    "PATH is a DSP file, or a data root: then every DSP file below it that the\n"
    "plug-in takes. Every picture is made by the plug-in itself.\n"
    "\n"
    "info     tells, per DSP file, whether its data set takes it, its size, which\n"
    "         DSP.LST served, whether CHAR.PAL holds both banks, and whether the\n"
    "         DSP file is shorter or longer than its cells.\n"
    "convert  writes FOO.1p.EXT and/or FOO.2p.EXT per DSP file FOO into DIR (below\n"
    "         a data root, in the same sub-folders).\n"
    "\n"
    "options of convert:\n"
    "  -o, --output DIR     where the pictures go (made when missing)\n"
    "  --bank 1p|2p|both    the palette bank: the tool holds \"1\" or \"2\" for the\n"
    "                       plug-in (default 1p)\n"
#ifdef _WIN32
    "  --format bmp         the DIB as the plug-in hands it over, in a .bmp file;\n"
    "                       the Windows build writes BMP only (default bmp)\n"
#else
    "  --format png|bmp     png: 4-bit indexed, the 16 colours as palette;\n"
    "                       bmp: the DIB as the plug-in hands it over (default png)\n"
    "  --transparent        colour index 0 transparent (png only)\n"
#endif
    "  --force              overwrite pictures that are there already\n"
    "  --gallery            also write DIR/index.html showing every picture\n"
    "  --quiet              no progress bar, no line per picture, no summary\n"
#ifdef _WIN32
    "  --plugin FILE        the plug-in to load (default korvaDSP.spi beside\n"
    "                       korvadsp.exe)\n"
#endif
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when nothing failed, 1 when something did, 2 for a command\n"
    "line not understood, 130 when stopped by Ctrl-C.\n";

enum class Format { kPng, kBmp };

struct Options {
  std::string command;
  std::vector<std::string> paths;
  std::string output_folder;
  bool bank_1p = true;
  bool bank_2p = false;
  Format format = kOffersPng ? Format::kPng : Format::kBmp;
  bool transparent = false;
  bool force = false;
  bool gallery = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::string plugin_file;
};

// A DSP file to work on, and where its pictures go below the output folder.
struct Source {
  std::string path;
  std::string shown_name;     // as the user knows it
  std::string output_folder;  // relative to DIR, "/" between names; empty for DIR itself
  bool found_by_walk;
};

// --- Paths ------------------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  for (std::size_t at = path.size(); at-- > 0;) {
    if (IsSeparator(path[at])) return at == 0 ? path.substr(0, 1) : path.substr(0, at);
  }
  return ".";
}

std::string FileNameOf(const std::string& path) {
  for (std::size_t at = path.size(); at-- > 0;) {
    if (IsSeparator(path[at])) return path.substr(at + 1);
  }
  return path;
}

std::string BaseNameOf(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + kSeparator + name;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

bool HasDspExtension(const std::string& name) {
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".DSP";
}

// --- What the data set around a DSP file holds ---------------------------------------
// Only to put a failure into words: whether a picture is made is the plug-in's
// decision alone.

enum class ListPlace { kNone, kRoot, kEtc };

struct FileState {
  std::int64_t bytes = -1;  // -1: missing
  bool opens = false;       // as the plug-in opens it: shared with nobody
};

FileState ExamineFile(const std::string& path) {
  FileState state;
  state.bytes = FileSize(path);
  state.opens = state.bytes >= 0 && OpensUnshared(path);
  return state;
}

struct DataSetFacts {
  FileState palette;
  FileState root_list;
  FileState etc_list;
  ListPlace list_place = ListPlace::kNone;  // the list the plug-in reads: the first that opens
  FileState dsp;
};

std::string DataRootOf(const std::string& dsp_path) { return Join(FolderOf(dsp_path), ".."); }

std::string Companion(const std::string& root, const std::string& folder, const std::string& name) {
  std::string at = root;
  if (!folder.empty()) at = Join(at, FindNameIgnoringCase(at, folder));
  return Join(at, FindNameIgnoringCase(at, name));
}

DataSetFacts ExamineDataSet(const std::string& dsp_path) {
  DataSetFacts facts;
  const std::string root = DataRootOf(dsp_path);
  facts.palette = ExamineFile(Companion(root, "Object", "CHAR.PAL"));
  facts.root_list = ExamineFile(Companion(root, "", "DSP.LST"));
  facts.etc_list = ExamineFile(Companion(root, "ETC", "DSP.LST"));
  if (facts.root_list.opens) {
    facts.list_place = ListPlace::kRoot;
  } else if (facts.etc_list.opens) {
    facts.list_place = ListPlace::kEtc;
  }
  facts.dsp = ExamineFile(dsp_path);
  return facts;
}

const char* ListName(ListPlace place) {
  switch (place) {
    case ListPlace::kRoot:
      return "DSP.LST";
    case ListPlace::kEtc:
      return "ETC/DSP.LST";
    case ListPlace::kNone:
      break;
  }
  return "DSP.LST";
}

// The bytes a bank needs: its 16th entry may lack its second byte.
std::int64_t PaletteBytesNeeded(Bank bank) {
  return (bank == Bank::k1P ? kBankBytes : 2 * kBankBytes) - 1;
}

const char* BankName(Bank bank) { return bank == Bank::k1P ? "1P" : "2P"; }
const char* BankSuffix(Bank bank) { return bank == Bank::k1P ? "1p" : "2p"; }

// Why a companion file did not open: nothing else is left once it exists.
std::string WhyNotOpen(const std::string& name, const FileState& state) {
  return name + (state.bytes < 0 ? " missing" : " held open by another program");
}

std::string WhyNoList(const DataSetFacts& facts) {
  if (facts.root_list.bytes >= 0) return WhyNotOpen("DSP.LST", facts.root_list);
  if (facts.etc_list.bytes >= 0) return WhyNotOpen("ETC/DSP.LST", facts.etc_list);
  return "DSP.LST missing (neither in the data root nor in its ETC folder)";
}

std::string WhyNotTaken(const DataSetFacts& facts) {
  if (!facts.palette.opens) {
    return WhyNotOpen("CHAR.PAL", facts.palette) + " (Object/CHAR.PAL in the data root)";
  }
  if (facts.list_place == ListPlace::kNone) return WhyNoList(facts);
  return std::string("not listed in ") + ListName(facts.list_place);
}

// In words, what a result code of GetPictureInfo or GetPicture means here.
std::string DescribeResult(int result, const std::string& dsp_path, const Bank* bank) {
  const DataSetFacts facts = ExamineDataSet(dsp_path);
  switch (result) {
    case kResultStopped:
      return "stopped";
    case kResultUnknownFormat:
      return "format not recognised";
    case kResultMemoryError:
      return "out of memory";
    case kResultNotImplemented:
      return "not implemented by the plug-in";
    case kResultBrokenData:
      return std::string("not listed in ") + ListName(facts.list_place) +
             ": no line begins with \"" + Upper(BaseNameOf(FileNameOf(dsp_path))) +
             ",\", or its width or height in cells is not above 0";
    case kResultFileReadError:
      if (!facts.palette.opens) return WhyNotOpen("CHAR.PAL", facts.palette);
      if (facts.list_place == ListPlace::kNone) return WhyNoList(facts);
      if (bank != nullptr && facts.palette.bytes < PaletteBytesNeeded(*bank)) {
        return "CHAR.PAL too short for the " + std::string(BankName(*bank)) + " bank (" +
               std::to_string(facts.palette.bytes) + " bytes)";
      }
      if (!facts.dsp.opens) return WhyNotOpen("the DSP file", facts.dsp);
      return "a file could not be opened or read";
    default:
      break;
  }
  return "unexpected result";
}

// --- Command line -------------------------------------------------------------------

bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::string value;
    bool has_value = false;
    if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
        argument.resize(equals);
        has_value = true;
      }
    }
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "-o" || argument == "--output") {
      if (!take_value()) return false;
      options.output_folder = value;
    } else if (argument == "--bank") {
      if (!take_value()) return false;
      const std::string bank = Upper(value);
      if (bank != "1P" && bank != "2P" && bank != "BOTH") {
        error = "--bank takes 1p, 2p or both, not \"" + value + "\"";
        return false;
      }
      options.bank_1p = bank != "2P";
      options.bank_2p = bank != "1P";
    } else if (argument == "--format") {
      if (!take_value()) return false;
      const std::string format = Upper(value);
      if (format == "BMP") {
        options.format = Format::kBmp;
      } else if (format == "PNG" && kOffersPng) {
        options.format = Format::kPng;
      } else if (format == "PNG") {
        error = "the Windows build writes BMP only: use --format bmp";
        return false;
      } else {
        error = "--format takes png or bmp, not \"" + value + "\"";
        return false;
      }
    } else if (argument == "--transparent" && kOffersPng) {
      options.transparent = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--gallery") {
      options.gallery = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--plugin" && !kOffersPng) {
      if (!take_value()) return false;
      options.plugin_file = value;
    } else if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else if (options.command.empty()) {
      options.command = argument;
    } else {
      options.paths.push_back(argument);
    }
    if (has_value && argument != "-o" && argument != "--output" && argument != "--bank" &&
        argument != "--format" && argument != "--plugin") {
      error = argument + " takes no value";
      return false;
    }
  }
  if (options.help || options.version) return true;
  if (options.command != "info" && options.command != "convert") {
    error = options.command.empty() ? "no command given"
                                    : "unknown command \"" + options.command + "\"";
    return false;
  }
  if (options.paths.empty()) {
    error = "no PATH given";
    return false;
  }
  if (options.command == "convert" && options.output_folder.empty()) {
    error = "convert needs -o DIR";
    return false;
  }
  if (options.transparent && options.format != Format::kPng) {
    error = "--transparent needs --format png";
    return false;
  }
  return true;
}

// Every DSP file below a data root, in name order, sub-folders last.
void WalkDataRoot(const std::string& folder, const std::string& relative, int depth,
                  std::vector<Source>& sources) {
  std::vector<FolderEntry> entries;
  if (depth > kDeepestWalk || !ListFolder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !HasDspExtension(entry.name)) continue;
    std::string shown = relative.empty() ? entry.name : relative + "/" + entry.name;
    std::replace(shown.begin(), shown.end(), '/', kSeparator);
    sources.push_back({Join(folder, entry.name), shown, relative, true});
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder) continue;
    WalkDataRoot(Join(folder, entry.name),
                 relative.empty() ? entry.name : relative + "/" + entry.name, depth + 1, sources);
  }
}

bool CollectSources(const std::vector<std::string>& paths, std::vector<Source>& sources,
                    std::FILE* err) {
  bool all_found = true;
  for (const std::string& path : paths) {
    if (IsFolder(path)) {
      const std::size_t before = sources.size();
      WalkDataRoot(path, "", 0, sources);
      if (sources.size() == before) {
        std::fprintf(err, "korvadsp: %s: no DSP file below this folder\n", path.c_str());
        all_found = false;
      }
    } else {
      sources.push_back({path, path, "", false});
    }
  }
  return all_found;
}

// --- Progress -------------------------------------------------------------------------

class ProgressBar : public ProgressSink {
 public:
  ProgressBar(std::FILE* err, bool shown, const RunHooks& hooks)
      : err_(err), shown_(shown), hooks_(hooks) {}

  void Begin(const std::string& label) {
    label_ = label;
    drawn_width_ = -1;
  }

  bool ReportCell(int cell, int last_cell) override {
    if (hooks_.on_cell) hooks_.on_cell(cell, last_cell);
    if (shown_) Draw(cell, last_cell);
    return !InterruptSeen();
  }

  void Clear() {
    if (!shown_ || drawn_width_ < 0) return;
    std::fprintf(err_, "\r%*s\r", static_cast<int>(line_length_), "");
    std::fflush(err_);
    drawn_width_ = -1;
  }

 private:
  static constexpr int kBarWidth = 24;

  void Draw(int cell, int last_cell) {
    const int cells = last_cell + 1;
    const int filled = static_cast<int>(static_cast<std::int64_t>(cell + 1) * kBarWidth / cells);
    if (filled == drawn_width_ && cell != last_cell) return;
    drawn_width_ = filled;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
    char line[512];
    const int length = std::snprintf(line, sizeof line, "\r%s [%s] %d/%d cells", label_.c_str(),
                                     bar.c_str(), cell + 1, cells);
    line_length_ = std::max<std::size_t>(line_length_, length > 0 ? length : 0);
    std::fputs(line, err_);
    std::fflush(err_);
  }

  std::FILE* err_;
  bool shown_;
  const RunHooks& hooks_;
  std::string label_;
  int drawn_width_ = -1;
  std::size_t line_length_ = 0;
};

// --- convert ----------------------------------------------------------------------------

struct Tally {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
};

class Converter {
 public:
  Converter(const Options& options, std::FILE* out, std::FILE* err, bool err_is_terminal,
            const RunHooks& hooks)
      : options_(options),
        out_(out),
        err_(err),
        progress_(err, err_is_terminal && !options.quiet, hooks) {}

  int Run(const std::vector<Source>& sources) {
    if (!MakeFolders(options_.output_folder)) {
      std::fprintf(err_, "korvadsp: %s: cannot make this folder\n", options_.output_folder.c_str());
      return kExitFailures;
    }
    job_count_ = static_cast<int>(sources.size()) *
                 ((options_.bank_1p ? 1 : 0) + (options_.bank_2p ? 1 : 0));
    for (const Source& source : sources) {
      if (InterruptSeen()) break;
      ConvertSource(source);
    }
    if (options_.gallery && !pictures_.empty()) WriteGallery();
    if (!options_.quiet) {
      std::fprintf(out_, "%d converted, %d skipped, %d failed%s\n", tally_.converted,
                   tally_.skipped, tally_.failed, InterruptSeen() ? " (stopped by Ctrl-C)" : "");
    }
    if (InterruptSeen()) return kExitInterrupted;
    return tally_.failed == 0 ? kExitSuccess : kExitFailures;
  }

 private:
  void Fail(const std::string& name, const std::string& reason, int result) {
    progress_.Clear();
    if (result == kResultSuccess) {
      std::fprintf(err_, "korvadsp: %s: %s\n", name.c_str(), reason.c_str());
    } else {
      std::fprintf(err_, "korvadsp: %s: %s (result %d)\n", name.c_str(), reason.c_str(), result);
    }
    ++tally_.failed;
  }

  void Say(const std::string& line) {
    progress_.Clear();
    if (!options_.quiet) std::fprintf(out_, "%s\n", line.c_str());
  }

  void ConvertSource(const Source& source) {
    const std::string plugin_path = PluginPathOf(source.path);
    if (!IsSupported(plugin_path)) {
      const std::string reason = WhyNotTaken(ExamineDataSet(source.path));
      if (source.found_by_walk) {
        Say("skipped " + source.shown_name + ": " + reason);
        ++tally_.skipped;
      } else {
        Fail(source.shown_name, reason, kResultSuccess);
      }
      return;
    }
    int width = 0;
    int height = 0;
    const int info = GetPictureInfo(plugin_path, width, height);
    if (info != kResultSuccess) {
      Fail(source.shown_name, DescribeResult(info, source.path, nullptr), info);
      return;
    }
    GalleryPicture picture{source.shown_name, width, height, {}};
    for (const Bank bank : {Bank::k1P, Bank::k2P}) {
      if ((bank == Bank::k1P && !options_.bank_1p) || (bank == Bank::k2P && !options_.bank_2p)) {
        continue;
      }
      if (InterruptSeen()) return;
      ++job_number_;
      std::string image;
      if (ConvertBank(source, plugin_path, bank, image)) {
        picture.images.push_back({BankName(bank), image});
      }
    }
    if (!picture.images.empty()) pictures_.push_back(picture);
  }

  // True when the picture is in DIR afterwards: made now, or there already.
  bool ConvertBank(const Source& source, const std::string& plugin_path, Bank bank,
                   std::string& image) {
    const std::string file_name = BaseNameOf(FileNameOf(source.path)) + "." + BankSuffix(bank) +
                                  (options_.format == Format::kPng ? ".png" : ".bmp");
    image = source.output_folder.empty() ? file_name : source.output_folder + "/" + file_name;
    std::string folder = options_.output_folder;
    std::string relative_folder = source.output_folder;
    for (char& ch : relative_folder) {
      if (ch == '/') ch = kSeparator;
    }
    if (!relative_folder.empty()) folder = Join(folder, relative_folder);
    const std::string target = Join(folder, file_name);

    if (!written_.insert(Upper(target)).second) {
      Fail(source.shown_name,
           "its picture " + target + " was already made from another file in this run",
           kResultSuccess);
      return false;
    }
    if (!options_.force && FileSize(target) >= 0) {
      Say("skipped " + source.shown_name + " (" + BankSuffix(bank) + "): " + target +
          " is there already; --force overwrites it");
      ++tally_.skipped;
      return true;
    }

    char label[64];
    std::snprintf(label, sizeof label, "[%d/%d] %s", job_number_, job_count_, BankSuffix(bank));
    progress_.Begin(std::string(label) + " " + source.shown_name);
    Dib dib;
    const int result = GetPicture(plugin_path, bank, &progress_, dib);
    progress_.Clear();
    if (result != kResultSuccess) {
      Fail(source.shown_name + " (" + BankSuffix(bank) + ")",
           DescribeResult(result, source.path, &bank), result);
      return false;
    }

    // A picture appears whole or not at all.
    const std::string partial = target + ".partial";
    const bool written =
        MakeFolders(folder) &&
        (options_.format == Format::kPng ? WritePngFile(dib, partial, options_.transparent)
                                         : WriteBmpFile(dib, partial)) &&
        MoveFileOver(partial, target);
    if (!written) {
      RemoveFile(partial);
      Fail(source.shown_name + " (" + BankSuffix(bank) + ")", "cannot write " + target,
           kResultSuccess);
      return false;
    }
    ++tally_.converted;
    Say(source.shown_name + " (" + BankSuffix(bank) + ") -> " + target);
    return true;
  }

  void WriteGallery() {
    const std::string target = Join(options_.output_folder, "index.html");
    const std::string partial = target + ".partial";
    const std::string page = MakeGalleryPage(pictures_);
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(page.data(), static_cast<std::streamsize>(page.size()));
    file.close();
    if (!file || !MoveFileOver(partial, target)) {
      RemoveFile(partial);
      Fail("index.html", "cannot write " + target, kResultSuccess);
      return;
    }
    Say("gallery: " + target);
  }

  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  ProgressBar progress_;
  Tally tally_;
  int job_count_ = 0;
  int job_number_ = 0;
  std::set<std::string> written_;
  std::vector<GalleryPicture> pictures_;
};

// --- info -------------------------------------------------------------------------------

std::string DescribeBank(std::int64_t palette_bytes, Bank bank) {
  const std::int64_t complete = bank == Bank::k1P ? kBankBytes : 2 * kBankBytes;
  std::string text = std::string(BankName(bank)) + " bank ";
  if (palette_bytes >= complete) return text + "complete";
  if (palette_bytes >= complete - 1) return text + "usable, its last entry one byte short";
  return text + "missing (too short)";
}

std::string HeldNote(const FileState& state) {
  return state.bytes >= 0 && !state.opens ? " (held open by another program now)" : "";
}

// True when the plug-in can make the file's picture: taken, a usable entry,
// the file there.
bool DescribeFile(const Source& source, std::FILE* out) {
  const std::string plugin_path = PluginPathOf(source.path);
  const DataSetFacts facts = ExamineDataSet(source.path);
  const bool taken = IsSupported(plugin_path);
  std::fprintf(out, "%s\n", source.shown_name.c_str());
  std::fprintf(out, "  taken by its data set: %s\n",
               taken ? "yes" : ("no: " + WhyNotTaken(facts)).c_str());

  switch (facts.list_place) {
    case ListPlace::kRoot:
      std::fprintf(out, "  pattern list: DSP.LST in the data root\n");
      break;
    case ListPlace::kEtc:
      std::fprintf(out, "  pattern list: ETC/DSP.LST (%s in the data root)\n",
                   facts.root_list.bytes < 0 ? "there is none" : "the one is held open");
      break;
    case ListPlace::kNone:
      std::fprintf(out, "  pattern list: none: %s\n", WhyNoList(facts).c_str());
      break;
  }

  int width = 0;
  int height = 0;
  const int result = GetPictureInfo(plugin_path, width, height);
  if (result == kResultSuccess) {
    std::fprintf(out, "  entry: %d x %d cells, %d x %d pixels\n", width / kCellPixels,
                 height / kCellPixels, width, height);
  } else {
    std::fprintf(out, "  entry: none: %s (result %d)\n",
                 DescribeResult(result, source.path, nullptr).c_str(), result);
  }

  const std::int64_t palette_bytes = facts.palette.bytes;
  if (palette_bytes < 0) {
    std::fprintf(out, "  CHAR.PAL: missing\n");
  } else {
    std::fprintf(out, "  CHAR.PAL: %lld bytes; %s; %s%s\n", static_cast<long long>(palette_bytes),
                 DescribeBank(palette_bytes, Bank::k1P).c_str(),
                 DescribeBank(palette_bytes, Bank::k2P).c_str(), HeldNote(facts.palette).c_str());
  }

  const std::int64_t dsp_bytes = facts.dsp.bytes;
  if (dsp_bytes < 0) {
    std::fprintf(out, "  DSP file: missing\n");
  } else if (result != kResultSuccess) {
    std::fprintf(out, "  DSP file: %lld bytes%s\n", static_cast<long long>(dsp_bytes),
                 HeldNote(facts.dsp).c_str());
  } else {
    const std::int64_t cells =
        static_cast<std::int64_t>(width / kCellPixels) * (height / kCellPixels);
    const std::int64_t expected = kCellBytes * cells;
    const char* comparison = dsp_bytes == expected  ? "exactly"
                             : dsp_bytes < expected ? "shorter than"
                                                    : "longer than";
    const char* consequence = dsp_bytes < expected
                                  ? " (the missing bytes come out as colour index 0)"
                              : dsp_bytes > expected ? " (the bytes after them are not read)"
                                                     : "";
    std::fprintf(out, "  DSP file: %lld bytes, %s %lld cells x 128 = %lld bytes%s%s\n",
                 static_cast<long long>(dsp_bytes), comparison, static_cast<long long>(cells),
                 static_cast<long long>(expected), consequence, HeldNote(facts.dsp).c_str());
  }
  return taken && result == kResultSuccess && dsp_bytes >= 0;
}

}  // namespace

int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks) {
  Options options;
  std::string error;
  if (!ParseArguments(arguments, options, error)) {
    std::fprintf(err, "korvadsp: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, out);
    return kExitSuccess;
  }

  std::string plugin_file = options.plugin_file.empty() ? DefaultPluginFile() : options.plugin_file;
  if (!LoadPlugin(plugin_file, error)) {
    if (options.version) {
      std::fprintf(out, "korvadsp %s (plug-in not loaded: %s)\n", kToolVersion, error.c_str());
      return kExitSuccess;
    }
    std::fprintf(err, "korvadsp: %s\n", error.c_str());
    return kExitFailures;
  }
  struct Unloader {
    ~Unloader() { UnloadPlugin(); }
  } unloader;

  if (options.version) {
    std::fprintf(out, "korvadsp %s\nplug-in: %s, interface %s, format %s %s\n", kToolVersion,
                 PluginInformation(1).c_str(), PluginInformation(0).c_str(),
                 PluginInformation(3).c_str(), PluginInformation(2).c_str());
    return kExitSuccess;
  }

  std::vector<Source> sources;
  const bool all_found = CollectSources(options.paths, sources, err);

  if (options.command == "info") {
    bool all_usable = all_found;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (i > 0) std::fputc('\n', out);
      all_usable = DescribeFile(sources[i], out) && all_usable;
    }
    return all_usable ? kExitSuccess : kExitFailures;
  }

  ForgetInterrupt();
  WatchForInterrupt();
  Converter converter(options, out, err, err_is_terminal, hooks);
  const int status = converter.Run(sources);
  return status == kExitSuccess && !all_found ? kExitFailures : status;
}

}  // namespace korvadsp

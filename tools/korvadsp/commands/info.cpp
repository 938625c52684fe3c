/*
 * Examines a list of DSP files and tells the findings as JSON, as a block of text per file, or as
 * one line for a file that cannot be used. DescribeFiles first looks up the plug-in files of all
 * sources; Examine then turns one source at a time into a FileReport. The text and JSON printers
 * work from that report, and its usable() and Trouble() give the one verdict behind them and the
 * counts. A report is skipped, refused or examined, and its facts mean something only in the last
 * case.
 */
#include "tools/korvadsp/commands/info.h"

#include <cstdint>
#include <string>

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

// "1 byte", "128 bytes"; "1 cell", "6 cells", in both forms.
Reason ByteCount(std::int64_t count) {
  return ReasonOf(count == 1 ? TrLater("%s byte") : TrLater("%s bytes"), std::to_string(count));
}
Reason CellCount(std::int64_t count) {
  return ReasonOf(count == 1 ? TrLater("%s cell") : TrLater("%s cells"), std::to_string(count));
}

// Everything info tells of one DSP file.
struct FileReport {
  std::string name;     // as shown
  std::string refused;  // set when the file's name or path could not be used at all
  std::string skipped;  // set for a file the walk found and does not hand to the plug-in
  DataSetFacts facts;
  bool taken = false;
  // Starts as success, so a skipped or refused report looks like one with an entry; readers must
  // look at skipped and refused first.
  int info_result = kSuccess;
  Reason info_words;  // why GetPictureInfo gave no size
  int width = 0;      // pixels
  int height = 0;
  // A palette file too short for either bank gives no picture at all.
  bool usable() const {
    // A DSP file shorter than its entry still passes, since the test is only that it has a size, a
    // negative count standing for none. A palette that holds the 1P bank but not the 2P one is
    // enough too.
    return skipped.empty() && refused.empty() && taken && info_result == kSuccess &&
           facts.dsp.bytes >= 0 && facts.palette.bytes >= PaletteBytesNeeded(Bank::k1P);
  }
  // The first thing that keeps the plug-in from making the picture.
  Reason Trouble() const {
    // A refused file comes first because it has no facts for the later tests to judge. A skipped
    // file is not told apart here, so callers deal with it before they ask.
    if (!refused.empty()) return refused;
    if (!taken) return ReasonOf(TrLater("not taken by its data set: %s"), WhyNotTaken(facts));
    if (info_result != kSuccess) return WithResult(info_words, info_result);
    if (facts.dsp.bytes < 0) return WhyNotOpen(TrLater("the DSP file"), facts.dsp);
    if (facts.palette.bytes < PaletteBytesNeeded(Bank::k1P)) {
      return ReasonOf(TrLater("CHAR.PAL too short for either bank (%s)"),
                      ByteCount(facts.palette.bytes));
    }
    return {};
  }
  std::int64_t cells() const {
    // Each side is divided on its own, so pixels short of a full cell do not count, and the
    // product is made in 64 bits.
    return static_cast<std::int64_t>(width / kCellPixels) * (height / kCellPixels);
  }
};

// A source that is to be skipped, has a problem or has no plug-in path returns before any data-set
// fact is gathered, leaving the defaults in the report.
FileReport Examine(const Source& source, const PluginFile& plugin_file, PluginWalk& walk) {
  FileReport report;
  report.name = source.shown_name;
  if (!source.skip_reason.empty()) {
    report.skipped = source.skip_reason;
    return report;
  }
  if (!source.problem.empty()) {
    report.refused = source.problem;
    return report;
  }
  if (plugin_file.file.plugin_path.empty()) {
    report.refused = plugin_file.why;
    return report;
  }
  report.facts = ExamineDataSet(source.path);
  // Both questions go to the same walk, and the size is asked for even when the file is not taken,
  // so the report can show the entry beside the reason it was turned down.
  report.taken = walk.IsSupported(plugin_file.file);
  report.info_result = walk.GetPictureInfo(plugin_file.file, report.width, report.height);
  if (report.info_result != kSuccess) {
    report.info_words = DescribeResult(report.info_result, source.path, nullptr);
  }
  return report;
}

// PaletteBytesNeeded gives the least that works, one byte under the full bank: with a need of N
// bytes, N - 1 is missing, N is usable and N + 1 is complete.
const char* BankState(std::int64_t palette_bytes, Bank bank) {
  const std::int64_t usable = PaletteBytesNeeded(bank);
  if (palette_bytes > usable) return Tr("complete");
  if (palette_bytes == usable) return Tr("usable, its last entry one byte short");
  return Tr("missing (too short)");
}

// For a file that is there but does not open at the moment.
std::string HeldNote(const FileState& state) {
  // Empty as well for a file with no size, whose line describes the access itself. The text starts
  // with a space so that callers can put it straight after other words.
  if (state.bytes < 0 || state.opens) return "";
  return Formatted(Tr(" (%s now)"), DescribeFileAccess(state).shown.c_str());
}

// info -v's lines for one file, each a whole line in the user's language.
void PrintReport(const FileReport& report, std::FILE* out) {
  std::fprintf(out, "%s\n", report.name.c_str());
  // A skipped or refused file gets its name and one line, as the rest of its report holds only
  // defaults.
  if (!report.skipped.empty()) {
    std::fprintf(out, Tr("  skipped: %s\n"), Tr(report.skipped.c_str()));
    return;
  }
  if (!report.refused.empty()) {
    std::fprintf(out, "  %s\n", Tr(report.refused.c_str()));
    return;
  }
  const DataSetFacts& facts = report.facts;
  if (report.taken) {
    std::fputs(Tr("  taken by its data set: yes\n"), out);
  } else {
    std::fprintf(out, Tr("  taken by its data set: no: %s\n"), WhyNotTaken(facts).shown.c_str());
  }
  const char* root = facts.data_root.c_str();
  switch (facts.list_place) {
    case ListPlace::kRoot:
      std::fprintf(out, Tr("  pattern list: DSP.LST in the data root %s\n"), root);
      break;
    case ListPlace::kEtc:
      // The list in ETC is reported in two cases: the DSP.LST beside ETC is missing, or it is not
      // missing but does not serve, and then the line says why.
      if (facts.root_list.access == FileAccess::kMissing) {
        std::fprintf(out,
                     Tr("  pattern list: ETC/DSP.LST in the data root %s (there is no DSP.LST "
                        "beside ETC)\n"),
                     root);
      } else {
        std::fprintf(out, Tr("  pattern list: ETC/DSP.LST in the data root %s (%s)\n"), root,
                     WhyNotOpen(TrLater("the DSP.LST beside ETC"), facts.root_list).shown.c_str());
      }
      break;
    case ListPlace::kNone:
      std::fprintf(out, Tr("  pattern list: none: %s\n"), WhyNoList(facts).shown.c_str());
      break;
  }
  if (report.info_result == kSuccess) {
    std::fprintf(out, Tr("  entry: %d x %d cells, %d x %d pixels\n"), report.width / kCellPixels,
                 report.height / kCellPixels, report.width, report.height);
  } else {
    std::fprintf(out, Tr("  entry: none: %s (result %d)\n"), report.info_words.shown.c_str(),
                 report.info_result);
  }
  const std::int64_t palette_bytes = facts.palette.bytes;
  if (palette_bytes < 0) {
    std::fprintf(out, "  CHAR.PAL: %s\n", DescribeFileAccess(facts.palette).shown.c_str());
  } else {
    std::fprintf(out, Tr("  CHAR.PAL: %s; 1P bank %s; 2P bank %s%s\n"),
                 ByteCount(palette_bytes).shown.c_str(), BankState(palette_bytes, Bank::k1P),
                 BankState(palette_bytes, Bank::k2P), HeldNote(facts.palette).c_str());
  }
  const std::int64_t dsp_bytes = facts.dsp.bytes;
  const std::string held = HeldNote(facts.dsp);
  if (dsp_bytes < 0) {
    std::fprintf(out, Tr("  DSP file: %s\n"), DescribeFileAccess(facts.dsp).shown.c_str());
    return;
  }
  const std::string bytes = ByteCount(dsp_bytes).shown;
  if (report.info_result != kSuccess) {
    std::fprintf(out, Tr("  DSP file: %s%s\n"), bytes.c_str(), held.c_str());
    return;
  }
  // The cells the entry gives, each of 128 bytes, against the file's bytes.
  const std::int64_t expected = kCellBytes * report.cells();
  // All three formats take the same four texts in the same order, which a reworded one must keep.
  // An entry of 6 cells expects 6 x 128 = 768 bytes: a file of 700 is shorter, one of 768 exact,
  // one of 800 longer.
  std::fprintf(
      out,
      dsp_bytes == expected ? Tr("  DSP file: %s, exactly %s x 128 = %s%s\n")
      : dsp_bytes < expected
          ? Tr("  DSP file: %s, shorter than %s x 128 = %s (the missing bytes come out as colour "
               "index 0)%s\n")
          : Tr("  DSP file: %s, longer than %s x 128 = %s (the bytes after them are not read)%s\n"),
      bytes.c_str(), CellCount(report.cells()).shown.c_str(), ByteCount(expected).shown.c_str(),
      held.c_str());
}

// A local text as a JSON string, in UTF-8.
JsonWriter& LocalString(JsonWriter& json, const std::string& local) {
  // QuoteForJson passes bytes above ASCII through unchanged, so the conversion has to come before
  // it.
  return json.String(LocalToUtf8(local));
}

JsonWriter& WriteFileState(JsonWriter& json, const FileState& state) {
  if (state.bytes < 0) return json.Null();
  return json.BeginObject()
      .Key("bytes")
      .Integer(state.bytes)
      .Key("opens")
      .Boolean(state.opens)
      .EndObject();
}

// Every entry has the same keys, null where a fact is unknown: a file
// skipped or refused has no data-set facts, one without an entry no size.
void WriteJsonReport(const FileReport& report, JsonWriter& json) {
  const DataSetFacts& facts = report.facts;
  const bool examined = report.skipped.empty() && report.refused.empty();
  const bool sized = examined && report.info_result == kSuccess;
  json.BeginObject();
  json.Key("name");
  LocalString(json, report.name);
  json.Key("usable").Boolean(report.usable());
  json.Key("trouble");
  // A skipped file is not usable either, but its reason stands under its own key, so trouble is
  // null. The text is the English one, which does not change with the user's language.
  report.usable() || !report.skipped.empty() ? json.Null()
                                             : LocalString(json, report.Trouble().english);
  json.Key("skipped");
  report.skipped.empty() ? json.Null() : LocalString(json, report.skipped);
  json.Key("taken");
  examined ? json.Boolean(report.taken) : json.Null();
  json.Key("data_root");
  examined ? LocalString(json, facts.data_root) : json.Null();
  json.Key("pattern_list");
  if (examined && facts.list_place == ListPlace::kRoot) {
    json.String("DSP.LST");
  } else if (examined && facts.list_place == ListPlace::kEtc) {
    json.String("ETC/DSP.LST");
  } else {
    json.Null();
  }
  json.Key("result");
  examined ? json.Integer(report.info_result) : json.Null();
  json.Key("cells");
  if (sized) {
    json.BeginObject()
        .Key("across")
        .Integer(report.width / kCellPixels)
        .Key("down")
        .Integer(report.height / kCellPixels)
        .EndObject();
  } else {
    json.Null();
  }
  json.Key("pixels");
  if (sized) {
    json.BeginObject()
        .Key("width")
        .Integer(report.width)
        .Key("height")
        .Integer(report.height)
        .EndObject();
  } else {
    json.Null();
  }
  json.Key("palette");
  examined ? WriteFileState(json, facts.palette) : json.Null();
  json.Key("dsp");
  examined ? WriteFileState(json, facts.dsp) : json.Null();
  // The bytes the plug-in does not find: they come out as colour index 0.
  const std::int64_t expected = kCellBytes * report.cells();
  // Counts only what is lacking: 6 cells expect 768 bytes, so a file of 700 gives 68, and one of
  // 768 or more gives 0. It is null when either size is unknown.
  json.Key("short");
  if (sized && facts.dsp.bytes >= 0) {
    json.Integer(facts.dsp.bytes < expected ? expected - facts.dsp.bytes : 0);
  } else {
    json.Null();
  }
  json.EndObject();
}

}  // namespace

bool DescribeFiles(const std::vector<Source>& sources, const Options& options, std::FILE* out,
                   std::FILE* err) {
  int usable = 0;
  int skipped = 0;
  JsonWriter json;
  if (options.json) {
    // The object and its files array stay open across the loop and are closed after it, so that
    // the counts can follow the files.
    json.BeginObject(JsonWriter::Layout::kLines);
    json.Key("format").String(kInfoJsonFormat).Key("version").Integer(kInfoJsonVersion);
    json.Key("files").BeginArray(JsonWriter::Layout::kLines);
  }
  // Each data set's list is read once for all its files.
  const std::vector<PluginFile> plugin_files = FindPluginFiles(sources);
  // The walk is given the paths of the whole run up front. plugin_files is read by the same index
  // as sources, so the two must agree in length and order.
  PluginWalk walk(PluginPathsOf(plugin_files));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const FileReport report = Examine(sources[i], plugin_files[i], walk);
    if (report.usable()) ++usable;
    if (!report.skipped.empty()) ++skipped;
    if (options.json) {
      // Each entry goes out as it is made.
      WriteJsonReport(report, json);
      // Take empties the writer's text but not its nesting, so the next entry still gets its comma
      // and indent.
      std::fputs(json.Take().c_str(), out);
    } else if (options.verbose) {
      PrintReport(report, out);
      std::fputc('\n', out);
    } else if (!report.skipped.empty()) {
      std::fprintf(err, Tr("korvadsp: %s: skipped: %s\n"), report.name.c_str(),
                   Tr(report.skipped.c_str()));
    } else if (!report.usable()) {
      std::fprintf(err, "korvadsp: %s: %s\n", report.name.c_str(), report.Trouble().shown.c_str());
    }
  }
  const int total = static_cast<int>(sources.size());
  // A skipped file is never usable, so the counts do not overlap: 5 files with 3 usable and 1
  // skipped leave 1 not usable.
  const int not_usable = total - usable - skipped;
  // JSON is tested before quiet, so a quiet run still closes its document.
  if (options.json) {
    json.EndArray();
    json.Key("usable").Integer(usable).Key("not_usable").Integer(not_usable);
    json.Key("skipped").Integer(skipped).EndObject();
    std::fputs(json.Take().c_str(), out);
  } else if (!options.quiet) {
    if (skipped > 0) {
      std::fprintf(out,
                   total == 1 ? Tr("%d DSP file: %d usable, %d not, %d skipped\n")
                              : Tr("%d DSP files: %d usable, %d not, %d skipped\n"),
                   total, usable, not_usable, skipped);
    } else {
      std::fprintf(out,
                   total == 1 ? Tr("%d DSP file: %d usable, %d not\n")
                              : Tr("%d DSP files: %d usable, %d not\n"),
                   total, usable, not_usable);
    }
  }
  // Skipped files do not fail the run, and an empty list succeeds.
  return not_usable == 0;
}

}  // namespace korvadsp

#include "tools/korvadsp/commands/convert.h"

#include <cstdint>
#include <new>
#include <set>

#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/commands/progress_bar.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/gallery.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/source_record.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

struct Tally {
  int converted = 0;  // in a dry run: would be
  int skipped = 0;
  int failed = 0;
  int kept = 0;  // of the skipped: pictures that were there already
};

// What became of one picture of a file, for --json.
struct PictureOutcome {
  Bank bank;
  std::string file;     // local
  const char* state;    // "converted", "kept" or "failed"
  std::string trouble;  // why it failed
};

// What became of one file, for --json.
struct FileOutcome {
  std::string skipped;  // why the file was skipped
  std::string trouble;  // why no bank of it was asked for
  std::vector<PictureOutcome> pictures;
};

// A local text as a JSON string, in UTF-8.
JsonWriter& LocalString(JsonWriter& json, const std::string& local) {
  return json.String(LocalToUtf8(local));
}

class Converter {
 public:
  Converter(const Options& options, std::FILE* out, std::FILE* err, bool err_is_terminal,
            const RunHooks& hooks)
      : options_(options),
        to_standard_output_(options.output_folder == kStandardOutput),
        out_(out),
        err_(err),
        // With the picture on standard output, what is said goes to error.
        said_(to_standard_output_ ? err : out),
        hooks_(hooks),
        progress_(err, err_is_terminal && !options.quiet, hooks) {}

  int Run(const std::vector<Source>& sources) {
    if (to_standard_output_) {
      if (sources.size() != 1) {
        std::fprintf(err_,
                     Tr("korvadsp: -o - writes one picture to standard output; %zu DSP files "
                        "were given or found\n"),
                     sources.size());
        return kExitFailures;
      }
      if (out_ == stdout && IsTerminal(1)) {
        std::fputs(Tr("korvadsp: -o -: standard output is a terminal; send the picture into a "
                      "file or a pipe (> ROBOT.png)\n"),
                   err_);
        return kExitFailures;
      }
    } else if (std::string why; !options_.dry_run && !MakeFolders(options_.output_folder, &why)) {
      std::fprintf(err_, Tr("korvadsp: %s: cannot make this folder: %s\n"),
                   options_.output_folder.c_str(), why.c_str());
      return kExitFailures;
    }
    if (options_.json) BeginJson();
    job_count_ = static_cast<int>(sources.size()) *
                 ((options_.bank_1p ? 1 : 0) + (options_.bank_2p ? 1 : 0));
    // Each data set's list is read once for all its files.
    const std::vector<PluginFile> plugin_files = FindPluginFiles(sources);
    PluginWalk walk(PluginPathsOf(plugin_files));
    walk_ = &walk;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (InterruptSeen()) break;
      outcome_ = FileOutcome();
      ConvertSourceOrSayWhy(sources[i], plugin_files[i]);
      if (options_.json) WriteJsonEntry(sources[i]);
    }
    walk_ = nullptr;
    if (options_.gallery) WriteGallery();
    if (options_.json) {
      EndJson();
    } else if (!options_.quiet) {
      std::fprintf(said_,
                   options_.dry_run ? Tr("dry run: %d would be converted, %d skipped, %d failed")
                                    : Tr("%d converted, %d skipped, %d failed"),
                   tally_.converted, tally_.skipped, tally_.failed);
      if (InterruptSeen()) std::fprintf(said_, Tr(" (stopped by %s)"), InterruptName().c_str());
      std::fputc('\n', said_);
    }
    if (InterruptSeen()) return ReportStop(err_, Tr("the pictures made before are kept"));
    // A run that leaves no picture in DIR, not even one kept from before, did nothing asked of it.
    if (tally_.converted + tally_.kept == 0) return kExitFailures;
    return tally_.failed == 0 ? kExitSuccess : kExitFailures;
  }

 private:
  // Says why on standard error; gives the words, for --json.
  std::string Fail(const std::string& name, const Reason& reason, int result) {
    progress_.Clear();
    const Reason words = WithResult(reason, result);
    // Said in the user's language; --json keeps the English.
    std::fprintf(err_, "korvadsp: %s: %s\n", name.c_str(), words.shown.c_str());
    ++tally_.failed;
    return words.english;
  }

  void Say(const std::string& line) {
    progress_.Clear();
    if (!options_.quiet && !options_.json)
      std::fprintf(said_, "%s%s\n", options_.dry_run ? Tr("dry run: ") : "", line.c_str());
  }

  // A picture's fate, for --json.
  void Record(Bank bank, const std::string& file, const char* state,
              const std::string& trouble = "") {
    outcome_.pictures.push_back({bank, file, state, trouble});
  }

  // --- --json: one document, each file's entry written once the file is done.

  void BeginJson() {
    json_.BeginObject(JsonWriter::Layout::kLines);
    json_.Key("format").String(kConvertJsonFormat).Key("version").Integer(kConvertJsonVersion);
    json_.Key("dry_run").Boolean(options_.dry_run);
    json_.Key("output");
    LocalString(json_, options_.output_folder);
    json_.Key("files").BeginArray(JsonWriter::Layout::kLines);
  }

  void WriteJsonEntry(const Source& source) {
    json_.BeginObject().Key("name");
    LocalString(json_, source.shown_name);
    json_.Key("path");
    LocalString(json_, PathBelowDataRoot(source));
    json_.Key("skipped");
    outcome_.skipped.empty() ? json_.Null() : LocalString(json_, outcome_.skipped);
    json_.Key("trouble");
    outcome_.trouble.empty() ? json_.Null() : LocalString(json_, outcome_.trouble);
    json_.Key("pictures").BeginArray();
    for (const PictureOutcome& picture : outcome_.pictures) {
      json_.BeginObject().Key("bank").String(BankSuffix(picture.bank)).Key("file");
      LocalString(json_, picture.file).Key("state").String(picture.state).Key("trouble");
      picture.trouble.empty() ? json_.Null() : LocalString(json_, picture.trouble);
      json_.EndObject();
    }
    json_.EndArray().EndObject();
    std::fputs(json_.Take().c_str(), out_);
  }

  void EndJson() {
    json_.EndArray().Key("gallery");
    gallery_.empty() ? json_.Null() : LocalString(json_, gallery_);
    json_.Key("converted").Integer(tally_.converted).Key("skipped").Integer(tally_.skipped);
    json_.Key("kept").Integer(tally_.kept).Key("failed").Integer(tally_.failed);
    json_.Key("stopped");
    InterruptSeen() ? json_.String(InterruptName()) : json_.Null();
    json_.EndObject();
    std::fputs(json_.Take().c_str(), out_);
  }

  // Memory that runs out while one file is converted fails that file alone.
  void ConvertSourceOrSayWhy(const Source& source, const PluginFile& plugin_file) {
    try {
      ConvertSource(source, plugin_file);
    } catch (const std::bad_alloc&) {
      outcome_.trouble = Fail(source.shown_name, TrLater("out of memory"), kSuccess);
    }
  }

  void ConvertSource(const Source& source, const PluginFile& plugin_file) {
    const SourceDecision decision = DecideSource(source, plugin_file, *walk_);
    switch (decision.state) {
      case SourceDecision::State::kSkipped:
        Say(Formatted(Tr("skipped %s: %s"), source.shown_name.c_str(),
                      decision.reason.shown.c_str()));
        outcome_.skipped = decision.reason.english;
        ++tally_.skipped;
        return;
      case SourceDecision::State::kFailed:
        outcome_.trouble = Fail(source.shown_name, decision.reason, decision.result);
        return;
      case SourceDecision::State::kPicture:
        break;
    }
    const int width = decision.width;
    const int height = decision.height;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > options_.max_pixels) {
      outcome_.trouble =
          Fail(source.shown_name,
               ReasonOf(TrLater("%s x %s pixels, more than %s (--max-pixels); give --max-pixels %s "
                                "or more to convert it"),
                        std::to_string(width), std::to_string(height),
                        std::to_string(options_.max_pixels), std::to_string(pixels)),
               kSuccess);
      return;
    }
    for (const Bank bank : {Bank::k1P, Bank::k2P}) {
      if ((bank == Bank::k1P && !options_.bank_1p) || (bank == Bank::k2P && !options_.bank_2p)) {
        continue;
      }
      // The banks already made stay in the gallery.
      if (InterruptSeen()) break;
      ++job_number_;
      ConvertBank(source, plugin_file.file, bank);
    }
  }

  // The plug-in's picture of one bank, the progress bar drawn meanwhile;
  // its result code.
  int TakePicture(const Source& source, const WalkFile& walk_file, Bank bank, Dib& dib) {
    char label[64];
    std::snprintf(label, sizeof label, "[%d/%d] %s", job_number_, job_count_, BankSuffix(bank));
    progress_.Begin(std::string(label) + " ", source.shown_name);
    const int result = walk_->GetPicture(walk_file, bank, &progress_, dib);
    progress_.Clear();
    return result;
  }

  // The picture's file, in the format asked for, into an open stream.
  bool WritePicture(const Dib& dib, std::FILE* stream, const Source& source, Bank bank) {
    return options_.format == Format::kPng
               ? WritePngFile(dib, stream, options_.transparent, MakeSourceText(source.path, bank),
                              options_.scale)
               : WriteBmpFile(dib, stream);
  }

  // The picture of one bank on standard output, or why not.
  void WriteToStandardOutput(const Source& source, const WalkFile& walk_file, Bank bank) {
    const std::string shown = source.shown_name + " (" + BankSuffix(bank) + ")";
    Dib dib;
    const int result = TakePicture(source, walk_file, bank, dib);
    if (result != kSuccess) {
      Fail(shown, DescribeResult(result, source.path, &bank), result);
      return;
    }
    const bool written = SetBinaryMode(out_) && WritePicture(dib, out_, source, bank) &&
                         std::fflush(out_) == 0 && std::ferror(out_) == 0;
    if (!written) {
      Fail(shown, TrLater("cannot write the picture to standard output"), kSuccess);
      return;
    }
    ++tally_.converted;
    Say(Formatted(Tr("%s -> standard output"), shown.c_str()));
  }

  // Makes the picture of one bank in DIR, or says why not.
  void ConvertBank(const Source& source, const WalkFile& walk_file, Bank bank) {
    if (to_standard_output_) {
      WriteToStandardOutput(source, walk_file, bank);
      return;
    }
    const std::string file_name = BaseNameOf(FileNameOf(source.path)) + "." + BankSuffix(bank) +
                                  (options_.format == Format::kPng ? ".png" : ".bmp");
    std::string folder = options_.output_folder;
    if (!source.output_folder.empty())
      folder = Join(folder, WithNativeSeparators(source.output_folder));
    const std::string target = Join(folder, file_name);
    // Built from names the walk checked; checked once more as built.
    const auto fail = [&](const std::string& name, const Reason& reason, int result) {
      Record(bank, target, "failed", Fail(name, reason, result));
    };
    if (!LiesInsideByName(target, options_.output_folder)) {
      fail(source.shown_name,
           ReasonOf(TrLater("its picture %s would lie outside %s"), target, options_.output_folder),
           kSuccess);
      return;
    }

    // A dry run's output folder may not be there yet: then nothing below it
    // is, and no link can lead out of it.
    const bool output_there = !options_.dry_run || PathExists(options_.output_folder);
    if (const std::string outside =
            output_there ? WhereItLeadsOutside(folder, options_.output_folder) : "";
        !outside.empty()) {
      fail(source.shown_name,
           ReasonOf(
               TrLater("its picture's folder leads to %s, outside %s; nothing is written there"),
               outside, options_.output_folder),
           kSuccess);
      return;
    }

    if (!written_.insert(Upper(target)).second) {
      fail(source.shown_name,
           ReasonOf(TrLater("its picture %s was already made from another file in this run"),
                    target),
           kSuccess);
      return;
    }
    if (!options_.force && FileSize(target) >= 0) {
      Say(Formatted(Tr("skipped %s (%s): %s is there already; --force overwrites it"),
                    source.shown_name.c_str(), BankSuffix(bank), target.c_str()));
      Record(bank, target, "kept");
      ++tally_.skipped;
      ++tally_.kept;
      return;
    }
    // A dry run asks the plug-in for no picture and writes nothing.
    if (options_.dry_run) {
      ++tally_.converted;
      Record(bank, target, "converted");
      Say(source.shown_name + " (" + BankSuffix(bank) + ") -> " + target);
      return;
    }

    Dib dib;
    const int result = TakePicture(source, walk_file, bank, dib);
    if (result != kSuccess) {
      fail(source.shown_name + " (" + BankSuffix(bank) + ")",
           DescribeResult(result, source.path, &bank), result);
      return;
    }

    OutputFile file(target);
    const bool written = MakeFolders(folder) && file.Open() &&
                         WritePicture(dib, file.stream(), source, bank) && file.Commit();
    dib.Release();
    if (!written) {
      fail(source.shown_name + " (" + BankSuffix(bank) + ")",
           ReasonOf(TrLater("cannot write %s"), target), kSuccess);
      return;
    }
    ++tally_.converted;
    Record(bank, target, "converted");
    Say(source.shown_name + " (" + BankSuffix(bank) + ") -> " + target);
    if (hooks_.on_written) hooks_.on_written(target);
  }

  void WriteGallery() {
    const std::string target = Join(options_.output_folder, "index.html");
    if (options_.dry_run) {
      if (tally_.converted + tally_.kept == 0 &&
          GatherGalleryPictures(options_.output_folder).empty())
        return;
      gallery_ = target;
      Say(Formatted(Tr("gallery: %s"), target.c_str()));
      return;
    }
    // Every picture in DIR, this run's and those of runs before it.
    const std::vector<GalleryPicture> pictures = GatherGalleryPictures(options_.output_folder);
    if (pictures.empty()) return;
    if (!WriteWholeFile(target, MakeGalleryPage(pictures))) {
      Fail("index.html", ReasonOf(TrLater("cannot write %s"), target), kSuccess);
      return;
    }
    gallery_ = target;
    Say(Formatted(Tr("gallery: %s"), target.c_str()));
  }

  const Options& options_;
  const bool to_standard_output_;
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* said_;  // the lines for people: out_, or err_ under -o -
  const RunHooks& hooks_;
  ProgressBar progress_;
  PluginWalk* walk_ = nullptr;  // while Run goes through the sources
  Tally tally_;
  int job_count_ = 0;
  int job_number_ = 0;
  std::set<std::string> written_;
  FileOutcome outcome_;  // of the file in hand
  JsonWriter json_;
  std::string gallery_;  // the page written (in a dry run: to be)
};

}  // namespace

int RunConvert(const Options& options, const std::vector<Source>& sources, std::FILE* out,
               std::FILE* err, bool err_is_terminal, const RunHooks& hooks) {
  Converter converter(options, out, err, err_is_terminal, hooks);
  return converter.Run(sources);
}

}  // namespace korvadsp

#include "tools/korvadsp/commands/convert.h"

#include <cstdint>
#include <new>
#include <set>

#include "tools/korvadsp/commands/progress_bar.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/gallery.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/source_record.h"

namespace korvadsp {
namespace {

struct Tally {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
  int kept = 0;  // of the skipped: pictures that were there already
};

class Converter {
 public:
  Converter(const Options& options, std::FILE* out, std::FILE* err, bool err_is_terminal,
            const RunHooks& hooks)
      : options_(options),
        out_(out),
        err_(err),
        hooks_(hooks),
        progress_(err, err_is_terminal && !options.quiet, hooks) {}

  int Run(const std::vector<Source>& sources) {
    if (std::string why; !MakeFolders(options_.output_folder, &why)) {
      std::fprintf(err_, "korvadsp: %s: cannot make this folder: %s\n",
                   options_.output_folder.c_str(), why.c_str());
      return kExitFailures;
    }
    job_count_ = static_cast<int>(sources.size()) *
                 ((options_.bank_1p ? 1 : 0) + (options_.bank_2p ? 1 : 0));
    // Each data set's list is read once for all its files.
    const std::vector<PluginFile> plugin_files = FindPluginFiles(sources);
    PluginWalk walk(PluginPathsOf(plugin_files));
    walk_ = &walk;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (InterruptSeen()) break;
      ConvertSourceOrSayWhy(sources[i], plugin_files[i]);
    }
    walk_ = nullptr;
    if (options_.gallery) WriteGallery();
    if (!options_.quiet) {
      std::fprintf(out_, "%d converted, %d skipped, %d failed%s\n", tally_.converted,
                   tally_.skipped, tally_.failed,
                   InterruptSeen() ? (" (stopped by " + InterruptName() + ")").c_str() : "");
    }
    if (InterruptSeen()) return ReportStop(err_, "the pictures made before are kept");
    // A run that leaves no picture in DIR, not even one kept from before, did nothing asked of it.
    if (tally_.converted + tally_.kept == 0) return kExitFailures;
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

  // Memory that runs out while one file is converted fails that file alone.
  void ConvertSourceOrSayWhy(const Source& source, const PluginFile& plugin_file) {
    try {
      ConvertSource(source, plugin_file);
    } catch (const std::bad_alloc&) {
      Fail(source.shown_name, "out of memory", kResultSuccess);
    }
  }

  void ConvertSource(const Source& source, const PluginFile& plugin_file) {
    const SourceDecision decision = DecideSource(source, plugin_file, *walk_);
    switch (decision.state) {
      case SourceDecision::State::kSkipped:
        Say("skipped " + source.shown_name + ": " + decision.reason);
        ++tally_.skipped;
        return;
      case SourceDecision::State::kFailed:
        Fail(source.shown_name, decision.reason, decision.result);
        return;
      case SourceDecision::State::kPicture:
        break;
    }
    const int width = decision.width;
    const int height = decision.height;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > options_.max_pixels) {
      Fail(source.shown_name,
           std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
               std::to_string(options_.max_pixels) + " (--max-pixels); give --max-pixels " +
               std::to_string(pixels) + " or more to convert it",
           kResultSuccess);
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

  // Makes the picture of one bank in DIR, or says why not.
  void ConvertBank(const Source& source, const WalkFile& walk_file, Bank bank) {
    const std::string file_name = BaseNameOf(FileNameOf(source.path)) + "." + BankSuffix(bank) +
                                  (options_.format == Format::kPng ? ".png" : ".bmp");
    std::string folder = options_.output_folder;
    if (!source.output_folder.empty())
      folder = Join(folder, WithNativeSeparators(source.output_folder));
    const std::string target = Join(folder, file_name);
    // Built from names the walk checked; checked once more as built.
    if (!LiesInsideByName(target, options_.output_folder)) {
      Fail(source.shown_name,
           "its picture " + target + " would lie outside " + options_.output_folder,
           kResultSuccess);
      return;
    }

    if (const std::string outside = WhereItLeadsOutside(folder, options_.output_folder);
        !outside.empty()) {
      Fail(source.shown_name,
           "its picture's folder leads to " + outside + ", outside " + options_.output_folder +
               "; nothing is written there",
           kResultSuccess);
      return;
    }

    if (!written_.insert(Upper(target)).second) {
      Fail(source.shown_name,
           "its picture " + target + " was already made from another file in this run",
           kResultSuccess);
      return;
    }
    if (!options_.force && FileSize(target) >= 0) {
      Say("skipped " + source.shown_name + " (" + BankSuffix(bank) + "): " + target +
          " is there already; --force overwrites it");
      ++tally_.skipped;
      ++tally_.kept;
      return;
    }

    char label[64];
    std::snprintf(label, sizeof label, "[%d/%d] %s", job_number_, job_count_, BankSuffix(bank));
    progress_.Begin(std::string(label) + " ", source.shown_name);
    Dib dib;
    const int result = walk_->GetPicture(walk_file, bank, &progress_, dib);
    progress_.Clear();
    if (result != kResultSuccess) {
      Fail(source.shown_name + " (" + BankSuffix(bank) + ")",
           DescribeResult(result, source.path, &bank), result);
      return;
    }

    OutputFile file(target);
    const bool written =
        MakeFolders(folder) && file.Open() &&
        (options_.format == Format::kPng ? WritePngFile(dib, file.stream(), options_.transparent,
                                                        MakeSourceText(source.path, bank))
                                         : WriteBmpFile(dib, file.stream())) &&
        file.Commit();
    dib.Release();
    if (!written) {
      Fail(source.shown_name + " (" + BankSuffix(bank) + ")", "cannot write " + target,
           kResultSuccess);
      return;
    }
    ++tally_.converted;
    Say(source.shown_name + " (" + BankSuffix(bank) + ") -> " + target);
    if (hooks_.on_written) hooks_.on_written(target);
  }

  void WriteGallery() {
    // Every picture in DIR, this run's and those of runs before it.
    const std::vector<GalleryPicture> pictures = GatherGalleryPictures(options_.output_folder);
    if (pictures.empty()) return;
    const std::string target = Join(options_.output_folder, "index.html");
    if (!WriteWholeFile(target, MakeGalleryPage(pictures))) {
      Fail("index.html", "cannot write " + target, kResultSuccess);
      return;
    }
    Say("gallery: " + target);
  }

  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  const RunHooks& hooks_;
  ProgressBar progress_;
  PluginWalk* walk_ = nullptr;  // while Run goes through the sources
  Tally tally_;
  int job_count_ = 0;
  int job_number_ = 0;
  std::set<std::string> written_;
};

}  // namespace

int RunConvert(const Options& options, const std::vector<Source>& sources, std::FILE* out,
               std::FILE* err, bool err_is_terminal, const RunHooks& hooks) {
  Converter converter(options, out, err, err_is_terminal, hooks);
  return converter.Run(sources);
}

}  // namespace korvadsp

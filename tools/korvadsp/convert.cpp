/*
 * Converts each source into one image file per chosen bank and, if asked, writes a gallery page of
 * them. Run makes the output folder, takes the sources in order through ConvertSource and
 * ConvertBank, then writes the gallery and the totals. Fail and Say carry the messages and clear
 * the progress bar first, so that text and bar do not mix. The tally decides the exit code, which
 * is why everything that can fail comes before it is read.
 */
#include "tools/korvadsp/convert.h"

#include <set>

#include "tools/korvadsp/data_set_facts.h"
#include "tools/korvadsp/gallery.h"
#include "tools/korvadsp/host.h"
#include "tools/korvadsp/image_files.h"
#include "tools/korvadsp/output_file.h"
#include "tools/korvadsp/paths.h"
#include "tools/korvadsp/progress_bar.h"

namespace korvadsp {
namespace {

// The units differ: a conversion, or a picture that is there already, counts once per bank, while
// a file the plug-in does not take counts once, whatever the number of banks. A gallery that
// cannot be written adds to `failed` as well.
struct Tally {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
};

// Good for one run, since the counts and the claimed targets are never reset. It keeps a reference
// to the options, which must outlive it.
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
    // Jobs are pictures, not files: 3 sources with both banks chosen make 6.
    job_count_ = static_cast<int>(sources.size()) *
                 ((options_.bank_1p ? 1 : 0) + (options_.bank_2p ? 1 : 0));
    for (const Source& source : sources) {
      if (InterruptSeen()) break;
      ConvertSource(source);
    }
    // Also done after Ctrl-C, for the pictures gathered until then. It comes before the totals so
    // that its failure is counted in them.
    if (options_.gallery && !pictures_.empty()) WriteGallery();
    if (!options_.quiet) {
      std::fprintf(out_, "%d converted, %d skipped, %d failed%s\n", tally_.converted,
                   tally_.skipped, tally_.failed, InterruptSeen() ? " (stopped by Ctrl-C)" : "");
    }
    // An interrupt outranks failures in the exit code.
    if (InterruptSeen()) return kExitInterrupted;
    return tally_.failed == 0 ? kExitSuccess : kExitFailures;
  }

 private:
  // Printed even when quiet. kResultSuccess as `result` means that the failure has no plug-in
  // result to show, such as a file that could not be written.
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
      // A walk may well meet files the plug-in does not take, so these are skipped; one named by
      // the user is a failure and affects the exit code.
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
    // A source with no picture in the output folder gets no place in the gallery.
    if (!picture.images.empty()) pictures_.push_back(picture);
  }

  // True when the picture is in DIR afterwards: made now, or there already.
  bool ConvertBank(const Source& source, const std::string& plugin_path, Bank bank,
                   std::string& image) {
    const std::string file_name = BaseNameOf(FileNameOf(source.path)) + "." + BankSuffix(bank) +
                                  (options_.format == Format::kPng ? ".png" : ".bmp");
    // `image` is the path relative to the output folder with "/" between names, as the gallery
    // page uses it; `target` below is the same file with native separators.
    image = source.output_folder.empty() ? file_name : source.output_folder + "/" + file_name;
    std::string folder = options_.output_folder;
    if (!source.output_folder.empty())
      folder = Join(folder, WithNativeSeparators(source.output_folder));
    const std::string target = Join(folder, file_name);

    // Compared in upper case, so two targets that differ only in case count as one file. This has
    // to precede the test for an existing file: otherwise a second source would be reported as
    // there already or, with --force, would overwrite the first one's picture. A target stays
    // claimed even if its conversion then fails.
    if (!written_.insert(Upper(target)).second) {
      Fail(source.shown_name,
           "its picture " + target + " was already made from another file in this run",
           kResultSuccess);
      return false;
    }
    // A size of 0 also counts as being there. Returning true puts the existing picture in the
    // gallery, although it adds to `skipped`.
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

    // The chain stops at the first step that fails, so Commit is reached only after the whole
    // picture was written; until then an older picture at the target stays as it was.
    OutputFile file(target);
    const bool written =
        MakeFolders(folder) && file.Open() &&
        (options_.format == Format::kPng ? WritePngFile(dib, file.stream(), options_.transparent)
                                         : WriteBmpFile(dib, file.stream())) &&
        file.Commit();
    if (!written) {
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
    if (!WriteWholeFile(target, MakeGalleryPage(pictures_))) {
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
  // Targets in upper case, for the whole run.
  std::set<std::string> written_;
  std::vector<GalleryPicture> pictures_;
};

}  // namespace

int RunConvert(const Options& options, const std::vector<Source>& sources, std::FILE* out,
               std::FILE* err, bool err_is_terminal, const RunHooks& hooks) {
  Converter converter(options, out, err, err_is_terminal, hooks);
  return converter.Run(sources);
}

}  // namespace korvadsp

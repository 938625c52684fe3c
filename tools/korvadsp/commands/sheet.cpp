/*
 * Lays the pictures of the chosen sources out in one indexed PNG and describes their frames in a
 * JSON file beside it. RunSheet hands over to SheetMaker::Run, which first decides which pictures
 * can be had and how large each is, then computes the whole layout, and only then asks the plug-in
 * for the pixels, one picture at a time. The sheet is built in memory and nothing is written until
 * the last picture has been tried. Failures of single pictures are counted in failed_, which turns
 * the exit status to failure even when the sheet is written.
 */
#include "tools/korvadsp/commands/sheet.h"

#include <new>
#include <set>

#include "tools/korvadsp/commands/progress_bar.h"
#include "tools/korvadsp/commands/sprite_sheet.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr std::int64_t kLargestSheetSide = 0x7FFFFFFF;  // PNG's own limit

// A picture the plug-in will be asked for, and its frame's name.
struct Wanted {
  // Both pointers lead into vectors that Run's caller and Run itself hold; those must not grow or
  // move while a Wanted is in use.
  const Source* source;
  const PluginFile* plugin_file;
  PictureSize size;
  std::string name;  // UTF-8
};

class SheetMaker {
 public:
  SheetMaker(const Options& options, std::FILE* out, std::FILE* err, bool err_is_terminal,
             const RunHooks& hooks)
      : options_(options),
        out_(out),
        err_(err),
        hooks_(hooks),
        progress_(err, err_is_terminal && !options.quiet, hooks) {}

  int Run(const std::vector<Source>& sources) {
    const std::string& png_path = options_.sheet_file;
    const std::string json_path = SheetJsonPathOf(png_path);
    if (!options_.force) {
      // Both targets are looked at before the plug-in is asked for anything, so a refusal costs no
      // work.
      for (const std::string& target : {png_path, json_path}) {
        if (!PathExists(target)) continue;
        std::fprintf(err_, Tr("korvadsp: %s: is there already; --force overwrites it\n"),
                     target.c_str());
        return kExitFailures;
      }
    }
    // Each data set's list is read once for all its files.
    const std::vector<PluginFile> plugin_files = FindPluginFiles(sources);
    PluginWalk walk(PluginPathsOf(plugin_files));
    const std::vector<Wanted> wanted = ChoosePictures(sources, plugin_files, walk);
    if (InterruptSeen()) return ReportStop(err_, Tr("nothing was written"));
    if (wanted.empty()) {
      // Relies on paths holding at least one entry.
      std::fprintf(err_, Tr("korvadsp: %s: no picture to lay out\n"), options_.paths[0].c_str());
      return kExitFailures;
    }

    std::vector<PictureSize> sizes;
    // Sizes go in the order of wanted, so that layout.frames[i] is the place of wanted[i] below.
    for (const Wanted& each : wanted) sizes.push_back(each.size);
    SheetLayout layout = LayOutSheet(sizes, options_.columns, options_.padding, options_.scale);
    // Must come before the sheet is allocated: it also keeps both sides within an int for the
    // casts that follow.
    if (const std::string why = WhyTooLarge(layout); !why.empty()) {
      std::fprintf(err_, "korvadsp: %s: %s\n", png_path.c_str(), why.c_str());
      return kExitFailures;
    }
    IndexedPicture sheet;
    try {
      sheet.width = static_cast<int>(layout.width);
      sheet.height = static_cast<int>(layout.height);
      // Index 0 fills the padding and the place of any picture that fails.
      sheet.indices.assign(static_cast<std::size_t>(layout.width * layout.height), 0);
    } catch (const std::bad_alloc&) {
      std::fprintf(err_, "korvadsp: %s: out of memory for %lld x %lld pixels\n", png_path.c_str(),
                   static_cast<long long>(layout.width), static_cast<long long>(layout.height));
      return kExitFailures;
    }

    // Only the frames whose pictures came are named in the JSON.
    SheetLayout made;
    // The size stays that of the full layout: a picture that fails leaves its place empty and the
    // other frames do not move.
    made.width = layout.width;
    made.height = layout.height;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      // Only leaves the loop; the check after it reports the stop, before any file is opened.
      if (InterruptSeen()) break;
      SheetFrame& frame = layout.frames[i];
      frame.name = wanted[i].name;
      if (DrawPicture(wanted[i], i + 1, wanted.size(), walk, frame, sheet)) {
        made.frames.push_back(frame);
      }
    }
    if (InterruptSeen()) return ReportStop(err_, Tr("nothing was written"));
    if (made.frames.empty()) {
      std::fprintf(err_, Tr("korvadsp: %s: no picture to lay out\n"), options_.paths[0].c_str());
      return kExitFailures;
    }

    SheetFacts facts;
    facts.image = LocalToUtf8(FileNameOf(png_path));
    facts.scale = options_.scale;
    facts.bank = options_.sheet_bank;
    const std::string json = MakeSheetJson(made, facts);
    // Both files are written in full before either is committed. One MakeFolders call serves the
    // two, as the JSON's path keeps the PNG's folder. The order of the chain matters: each step
    // needs the one before it, and the first failure ends it.
    OutputFile png_file(png_path);
    OutputFile json_file(json_path);
    std::string why;
    const bool written =
        MakeFolders(FolderOf(png_path), &why) && png_file.Open() &&
        WriteIndexedPicturePng(sheet, colours_, png_file.stream()) && json_file.Open() &&
        std::fwrite(json.data(), 1, json.size(), json_file.stream()) == json.size() &&
        png_file.Commit() && json_file.Commit();
    if (!written) {
      // Only MakeFolders fills in why; after any other failure the message ends without a reason.
      std::fprintf(err_, "korvadsp: %s: cannot write it%s%s\n", png_path.c_str(),
                   why.empty() ? "" : ": ", why.c_str());
      return kExitFailures;
    }
    if (hooks_.on_written) {
      hooks_.on_written(png_path);
      hooks_.on_written(json_path);
    }
    const std::string width = std::to_string(made.width);
    const std::string height = std::to_string(made.height);
    const std::string frames = std::to_string(made.frames.size());
    Say(Formatted(made.frames.size() == 1
                      ? Tr("sheet: %s (%s x %s pixels, %s frame, %s colours), its frames in %s")
                      : Tr("sheet: %s (%s x %s pixels, %s frames, %s colours), its frames in %s"),
                  png_path.c_str(), width.c_str(), height.c_str(), frames.c_str(),
                  BankName(options_.sheet_bank), json_path.c_str()));
    return failed_ == 0 ? kExitSuccess : kExitFailures;
  }

 private:
  // Callers pass kSuccess as the result when the reason is not one the plug-in returned.
  void Fail(const std::string& name, const Reason& reason, int result) {
    progress_.Clear();
    std::fprintf(err_, "korvadsp: %s: %s\n", name.c_str(),
                 WithResult(reason, result).shown.c_str());
    ++failed_;
  }

  // The bar is wiped first because standard output and standard error may share one terminal.
  void Say(const std::string& line) {
    progress_.Clear();
    if (!options_.quiet) std::fprintf(out_, "%s\n", line.c_str());
  }

  // The pictures the plug-in makes, as convert decides them, each named by
  // its path below the data root; two names that differ in letter case alone
  // would be one DSP file to pack.
  std::vector<Wanted> ChoosePictures(const std::vector<Source>& sources,
                                     const std::vector<PluginFile>& plugin_files,
                                     PluginWalk& walk) {
    std::vector<Wanted> wanted;
    std::set<std::string> names;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (InterruptSeen()) break;
      const Source& source = sources[i];
      const SourceDecision decision = DecideSource(source, plugin_files[i], walk);
      // A skipped source is only mentioned and leaves the exit status alone; a failed one goes
      // through Fail and counts.
      if (decision.state == SourceDecision::State::kSkipped) {
        Say(Formatted(Tr("skipped %s: %s"), source.shown_name.c_str(),
                      decision.reason.shown.c_str()));
        continue;
      }
      if (decision.state == SourceDecision::State::kFailed) {
        Fail(source.shown_name, decision.reason, decision.result);
        continue;
      }
      // For a file found by the walk this is its path below the root, DSP/ROBOT.DSP for instance;
      // for a file given by itself, its parent folder's name and its own.
      const std::string name = LocalToUtf8(PathBelowDataRoot(source));
      // The set holds the upper-case forms, so dsp/robot.dsp after DSP/ROBOT.DSP is refused and
      // the first keeps the name.
      if (!names.insert(Upper(name)).second) {
        Fail(source.shown_name, "its frame " + name + " is named already, in another letter case",
             kSuccess);
        continue;
      }
      wanted.push_back({&source, &plugin_files[i], {decision.width, decision.height}, name});
    }
    return wanted;
  }

  std::string WhyTooLarge(const SheetLayout& layout) const {
    const std::string size = std::to_string(layout.width) + " x " + std::to_string(layout.height);
    // Checked before multiplying: two sides of at most 0x7FFFFFFF give a product below 2^62, which
    // 64 bits hold.
    if (layout.width > kLargestSheetSide || layout.height > kLargestSheetSide) {
      return "the sheet would be " + size + " pixels, wider or higher than a PNG can be";
    }
    const auto pixels = static_cast<std::uint64_t>(layout.width * layout.height);
    // The limit itself is allowed: 4000 x 3000 pixels pass with a maximum of 12000000, and one
    // more pixel would not.
    if (pixels <= options_.max_pixels) return "";
    return "the sheet would be " + size + " pixels, more than " +
           std::to_string(options_.max_pixels) + " (--max-pixels); give --max-pixels " +
           std::to_string(pixels) + " or more, or lay it out smaller (--scale, --padding)";
  }

  // Asks the plug-in for the picture and draws it into its frame; false,
  // having said why, when it gives none or one of other colours.
  bool DrawPicture(const Wanted& wanted, std::size_t number, std::size_t count, PluginWalk& walk,
                   const SheetFrame& frame, IndexedPicture& sheet) {
    const Source& source = *wanted.source;
    const Bank bank = options_.sheet_bank;
    progress_.Begin(
        "[" + std::to_string(number) + "/" + std::to_string(count) + "] " + BankSuffix(bank) + " ",
        source.shown_name);
    Dib dib;
    // The bar is the sink here, so each cell reported both redraws it and tells the plug-in
    // whether Ctrl-C was seen.
    const int result = walk.GetPicture(wanted.plugin_file->file, bank, &progress_, dib);
    progress_.Clear();
    if (result != kSuccess) {
      Fail(source.shown_name + " (" + BankSuffix(bank) + ")",
           DescribeResult(result, source.path, &bank), result);
      return false;
    }
    BankColours colours;
    const IndexedPicture picture = IndicesOfDib(dib);
    // The frame was laid out from the size the entry gave earlier, so a picture of another size
    // would not match its place in the sheet.
    if (!ColoursOfDib(dib, colours) || picture.width != wanted.size.width ||
        picture.height != wanted.size.height) {
      Fail(source.shown_name, "its picture is not of the size its entry gave a moment before",
           kSuccess);
      return false;
    }
    dib.Release();
    // One palette for the whole sheet.
    if (first_ == nullptr) {
      // The first picture that gets this far sets the palette, not the first one wanted: if
      // picture 1 fails, picture 2 sets it.
      colours_ = colours;
      first_ = &wanted;
    } else if (colours != colours_) {
      Fail(source.shown_name,
           "its " + std::string(BankName(bank)) + " colours are not those of " + first_->name +
               ", the first picture of the sheet (another CHAR.PAL): a sheet holds one palette",
           kSuccess);
      return false;
    }
    // Reached only after every check, so a refused picture leaves no pixels in the sheet.
    DrawFrame(picture, frame, options_.scale, sheet);
    Say(source.shown_name + " (" + BankSuffix(bank) + ") -> " + options_.sheet_file + " at " +
        std::to_string(frame.x) + "," + std::to_string(frame.y));
    return true;
  }

  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  const RunHooks& hooks_;
  ProgressBar progress_;
  int failed_ = 0;
  // Means something only once first_ is set.
  BankColours colours_{};
  const Wanted* first_ = nullptr;  // whose colours the sheet holds
};

}  // namespace

// For out/sheet.png the file name takes 9 of the 13 characters, so the first 4, out/, are kept as
// given and the new name is put behind them.
std::string SheetJsonPathOf(const std::string& png_path) {
  const std::string base = BaseNameOf(FileNameOf(png_path));
  return png_path.substr(0, png_path.size() - FileNameOf(png_path).size()) + base +
         kSheetJsonExtension;
}

// Each run has its own SheetMaker, so the failure count and the palette start afresh.
int RunSheet(const Options& options, const std::vector<Source>& sources, std::FILE* out,
             std::FILE* err, bool err_is_terminal, const RunHooks& hooks) {
  SheetMaker maker(options, out, err, err_is_terminal, hooks);
  return maker.Run(sources);
}

}  // namespace korvadsp

#include "tools/korvadsp/commands/pack.h"

#include <map>
#include <new>

#include "tools/korvadsp/commands/edit_command.h"
#include "tools/korvadsp/commands/sprite_sheet.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/data_set/edit_session.h"
#include "tools/korvadsp/data_set/pattern_list_edit.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/colour_match.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/palette_files.h"
#include "tools/korvadsp/images/png_reader.h"
#include "tools/korvadsp/images/source_record.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr const char* kDspExtension = ".DSP";

// One PNG and the DSP file it becomes.
struct Job {
  std::string png_path;
  std::string folder_name;              // below the data root
  std::string file_name;                // of the DSP file
  std::string listed_name;              // its base name in the data set's code page
  const DataSetFile* target = nullptr;  // read by the session
  std::string shown_target;             // "DSP/FOO.DSP"
  IndexedPicture picture;
  std::vector<Colour> palette;
  std::string bytes;
  enum class State { kNew, kReplaced, kUnchanged } state = State::kNew;
  bool shrinks = false;  // the file there holds more bytes
  int cells_across = 0;
  int cells_down = 0;
  bool written = false;  // beside its target already; `bytes` let go
};

// A text of the data set's code page as the user's terminal shows it.
std::string ShownName(const std::string& ansi_text) {
  std::string local;
  return ConvertText(ansi_text, Encoding::kCodePage, Encoding::kLocal, local) ? local : ansi_text;
}

// The PNG's own name without ".png" and a bank suffix: FOO.1p.png gives FOO,
// and names the 1P bank.
std::string BaseNameOfPng(const std::string& png_path, bool* names_bank = nullptr,
                          Bank* bank = nullptr) {
  std::string base = BaseNameOf(FileNameOf(png_path));
  const std::string suffix = base.size() > 3 ? Upper(base.substr(base.size() - 3)) : "";
  const bool has_suffix = suffix == ".1P" || suffix == ".2P";
  if (has_suffix) base.resize(base.size() - 3);
  if (names_bank != nullptr) *names_bank = has_suffix;
  if (bank != nullptr) *bank = suffix == ".2P" ? Bank::k2P : Bank::k1P;
  return base;
}

// PNG's colour types, in words for a refusal where a palette is taken from
// the PNG (--palette-from-png), which only an indexed image has.
const char* WhyNotIndexed(int colour_type) {
  switch (colour_type) {
    case kPngTrueColour:
      return TrLater(
          "a true-colour image: index it to at most 16 colours first (in GIMP: Image > Mode > "
          "Indexed)");
    case kPngTrueColourAlpha:
      return TrLater(
          "a true-colour image with alpha: index it to at most 16 colours first (in GIMP: Image > "
          "Mode > Indexed)");
    case kPngGrey:
    case kPngGreyAlpha:
      return TrLater(
          "a greyscale image: index it to at most 16 colours first (in GIMP: Image > Mode > "
          "Indexed)");
    default:
      break;
  }
  return TrLater("not an indexed image");
}

// A PNG to pack, and the folder below the data root that the walk of a
// folder named gives it (empty for one named itself); or a sprite sheet's
// JSON, whose frames name their DSP files.
struct PngToPack {
  std::string path;
  std::string folder;
  bool sheet = false;
};

bool EndsWith(const std::string& name, const std::string& extension) {
  return name.size() > extension.size() &&
         Upper(name.substr(name.size() - extension.size())) == Upper(extension);
}

class Packer {
 public:
  Packer(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks)
      : options_(options), out_(out), err_(err), hooks_(hooks) {}

  int Run() {
    if (!session_.Open(options_.data_root, !options_.dry_run, options_.no_wait,
                       options_.quiet ? nullptr : out_, err_, hooks_.on_file_written)) {
      return kExitFailures;
    }
    for (const PngToPack& png : CollectPngs()) {
      if (InterruptSeen()) return ReportStop(err_, Tr("nothing was changed"));
      PlanJobOrSayWhy(png);
    }
    PlanList();
    if (options_.palette_from_png) PlanPalette();
    if (refused_ > 0) {
      std::fprintf(err_, Tr("korvadsp: nothing written: %d refused\n"), refused_);
      return kExitFailures;
    }
    Report();
    if (options_.dry_run) return kExitSuccess;
    return Write();
  }

 private:
  // `reason`: a TrLater'd text or a message made through Tr already. A
  // reason of pack's own is said in the user's language; one it was given
  // from below, not yet translated, stays English.
  void Refuse(const std::string& name, const std::string& reason) {
    std::fprintf(err_, "korvadsp: %s: %s\n", name.c_str(), Tr(reason.c_str()));
    ++refused_;
  }

  // A note of what was found in `path`, said with the plan.
  void Note(const std::string& path, const std::string& note) {
    notes_.push_back(Formatted("%s: %s", path.c_str(), Tr(note.c_str())));
  }

  void Say(const std::string& line) {
    if (!options_.quiet) {
      std::fprintf(out_, "%s%s\n", options_.dry_run ? Tr("dry run: ") : "", line.c_str());
    }
  }

  // Memory that runs out for one PNG fails that PNG alone.
  void PlanJobOrSayWhy(const PngToPack& png) {
    try {
      png.sheet ? PlanSheet(png.path) : PlanJob(png.path, png.folder);
    } catch (const std::bad_alloc&) {
      Refuse(png.path, TrLater("out of memory"));
    }
  }

  // The PNGs named, and every PNG below a folder named, sorted by name; a
  // PNG in a sub-folder goes to the folder of that name below the data root.
  // Links to folders are not followed, so no loop of links can make the walk
  // go round.
  std::vector<PngToPack> CollectPngs() {
    std::vector<PngToPack> pngs;
    for (const std::string& path : options_.paths) {
      if (IsFolder(path)) {
        const std::size_t before = pngs.size();
        CollectPngsBelow(path, "", pngs);
        if (pngs.size() == before) Refuse(path, TrLater("a folder that holds no PNG file"));
      } else {
        pngs.push_back({path, "", EndsWith(path, kSheetJsonExtension)});
      }
    }
    return pngs;
  }

  void CollectPngsBelow(const std::string& folder, const std::string& folder_name,
                        std::vector<PngToPack>& pngs) {
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) {
      Refuse(folder, TrLater("cannot be read"));
      return;
    }
    for (const FolderEntry& entry : entries) {
      const std::string path = Join(folder, entry.name);
      if (entry.is_folder) {
        if (!entry.is_link) CollectPngsBelow(path, entry.name, pngs);
      } else if (EndsWith(entry.name, ".png")) {
        pngs.push_back({path, folder_name});
      }
    }
  }

  void PlanJob(const std::string& png_path, const std::string& walk_folder) {
    Job job;
    job.png_path = png_path;
    PngFile png;
    std::string error;
    if (!ReadPng(png_path, png, error)) {
      Refuse(png_path, error);
      return;
    }
    for (const std::string& warning : png.warnings) Note(png_path, warning);
    // A picture that convert drew larger (--scale) goes back at its own size.
    const int scale = ScaleOfTexts(png.texts);
    if (scale == 0) {
      Refuse(png_path, Formatted(Tr("its text \"%s\" is no whole number from 1 to %d"),
                                 kScaleKeyword, kLargestScale));
      return;
    }
    if (scale > 1) {
      IndexedPicture cut;
      const SheetFrame whole{"", 0, 0, png.picture.width, png.picture.height};
      if (!CutFrame(png.picture, whole, scale, cut, error)) {
        Refuse(png_path, Formatted(Tr("it was made at scale %d (convert --scale): %s"), scale,
                                   Tr(error.c_str())));
        return;
      }
      png.picture = std::move(cut);
    }
    if (const std::string why = WhyNotDspSize(png.picture.width, png.picture.height);
        !why.empty()) {
      Refuse(png_path, why);
      return;
    }
    const SourceRecord record = ReadSourceRecord(png.texts);
    if (record.kind == SourceRecord::Kind::kUnusable &&
        (options_.folder.empty() || options_.base_name.empty())) {
      Refuse(png_path,
             TrLater("the DSP file it names cannot be used here: --folder and --name are needed"));
      return;
    }
    const bool recorded = record.kind == SourceRecord::Kind::kNames;
    bool named_bank = false;
    Bank bank = Bank::k1P;
    const std::string png_base = BaseNameOfPng(png_path, &named_bank, &bank);
    if (recorded && record.names_bank) {
      named_bank = true;
      bank = record.bank;
    }
    if (!options_.base_name.empty()) {
      job.file_name = options_.base_name + kDspExtension;
    } else if (recorded) {
      job.file_name = record.file;
    } else {
      job.file_name = png_base + kDspExtension;
    }
    job.folder_name = !options_.folder.empty() ? options_.folder
                      : recorded               ? record.folder
                                               : walk_folder;
    if (job.folder_name.empty() && !FindTheFolderOf(png_path, job.file_name, job.folder_name)) {
      return;
    }
    PlanPicture(std::move(job), png, named_bank, bank);
  }

  // A sheet's frames, each cut out of its PNG and packed as a PNG of its own
  // whose record names the frame's DSP file; the sheet's bank is the record's
  // bank. One decoded picture: the sheet's.
  void PlanSheet(const std::string& json_path) {
    std::string text;
    std::string error;
    SheetRead sheet;
    if (!ReadRegularFile(json_path, text, error) || !ReadSheetJson(text, sheet, error)) {
      Refuse(json_path, error);
      return;
    }
    if (!options_.base_name.empty()) {
      Refuse(json_path, TrLater("--name names the DSP file of one PNG only, not a sheet's frames"));
      return;
    }
    std::string image;
    if (sheet.image.find_first_of(":\\") != std::string::npos || sheet.image[0] == '/' ||
        !ConvertText(sheet.image, Encoding::kUtf8, Encoding::kLocal, image)) {
      Refuse(json_path,
             Formatted(Tr("its image \"%s\" is not a file beside it or below its folder"),
                       sheet.image.c_str()));
      return;
    }
    const std::string png_path = Join(FolderOf(json_path), WithNativeSeparators(image));
    PngFile png;
    if (!ReadPng(png_path, png, error)) {
      Refuse(png_path, error);
      return;
    }
    for (const std::string& warning : png.warnings) Note(png_path, warning);
    bool named_bank = sheet.names_bank;
    Bank bank = sheet.bank;
    if (!named_bank) BaseNameOfPng(png_path, &named_bank, &bank);
    for (const SheetFrame& frame : sheet.frames) {
      if (InterruptSeen()) return;
      Job job;
      job.png_path = Formatted(Tr("%s: frame %s"), json_path.c_str(), frame.name.c_str());
      PngFile cut;
      cut.colour_type = png.colour_type;
      cut.palette = png.palette;
      cut.alpha = png.alpha;
      if (!CutFrame(png.picture, frame, sheet.scale, cut.picture, error)) {
        Refuse(json_path, error);
        continue;
      }
      if (const std::string why = WhyNotDspSize(cut.picture.width, cut.picture.height);
          !why.empty()) {
        Refuse(job.png_path, why);
        continue;
      }
      // "DSP/ROBOT.DSP": a folder below the data root and a file in it.
      const std::size_t slash = frame.name.find('/');
      if (slash == std::string::npos || frame.name.find('/', slash + 1) != std::string::npos ||
          !ConvertText(frame.name.substr(0, slash), Encoding::kUtf8, Encoding::kLocal,
                       job.folder_name) ||
          !ConvertText(frame.name.substr(slash + 1), Encoding::kUtf8, Encoding::kLocal,
                       job.file_name)) {
        Refuse(job.png_path,
               TrLater("its name is not a DSP file's path below the data root, such as "
                       "DSP/ROBOT.DSP"));
        continue;
      }
      if (!options_.folder.empty()) job.folder_name = options_.folder;
      PlanPicture(std::move(job), cut, named_bank, bank);
    }
  }

  // The plan for one picture whose DSP file is named (`job`'s folder and
  // file), by the rules every PNG is packed by: the names, the bank's
  // colours, the file there and the other pictures of the run.
  void PlanPicture(Job job, PngFile& png, bool named_bank, Bank bank) {
    const std::string& png_path = job.png_path;
    std::string error;
    if (!HasDspExtension(job.file_name)) {
      Refuse(png_path,
             Formatted(Tr("the file it names, %s, is not a DSP file"), job.file_name.c_str()));
      return;
    }
    for (const std::string& name : {job.folder_name, job.file_name}) {
      const std::string not_plain = WhyNotAPlainName(name);
      if (!not_plain.empty()) {
        Refuse(png_path, not_plain);
        return;
      }
    }
    // Names as the data set holds them: the plug-in's file system ignores case.
    job.target = session_.ReadFileIn(job.folder_name, job.file_name, error);
    if (job.target == nullptr) {
      Refuse(png_path, error);
      return;
    }
    job.folder_name = job.target->folder;
    job.file_name = job.target->name;
    job.shown_target = job.target->shown;
    if (!session_.CanReplace(*job.target, error)) {
      Refuse(png_path, error);
      return;
    }
    std::string why_not;
    if (!NameInCodePage(BaseNameOf(job.file_name), job.listed_name, why_not)) {
      Refuse(png_path, why_not);
      return;
    }
    // A pixel whose colour the bank holds more than once keeps the entry
    // that the DSP file holds there; where another PNG of this run made the
    // file already, the entry that one gave it, so that the two agree.
    const auto same = targets_.find(job.target);
    std::string planned;
    if (same != targets_.end() && !PlannedBytes(jobs_[same->second], planned, png_path)) return;
    const std::string& current = same != targets_.end() ? planned : job.target->contents.bytes;
    if (!MatchColours(png, named_bank, bank, current, job)) return;
    if (const std::string why = WhyNotEncodable(job.picture); !why.empty()) {
      Refuse(png_path, why);
      return;
    }
    job.bytes = EncodeDsp(job.picture);
    job.cells_across = job.picture.width / kDspCellPixels;
    job.cells_down = job.picture.height / kDspCellPixels;
    job.picture = IndexedPicture();  // one decoded picture at a time
    if (same != targets_.end()) {
      TakeAsOneSprite(jobs_[same->second], planned, job);
      return;
    }

    if (job.target->exists) {
      const FileContents& old = job.target->contents;
      job.shrinks = old.bytes.size() > job.bytes.size();
      if (old.bytes != job.bytes && old.read_only && !options_.force) {
        Refuse(png_path, Formatted(Tr("%s is read-only; --force replaces it all the same"),
                                   job.shown_target.c_str()));
        return;
      }
      if (old.bytes == job.bytes) {
        job.state = Job::State::kUnchanged;
      } else if (!options_.force) {
        Refuse(png_path,
               Formatted(Tr("%s is there already; --force replaces it"), job.shown_target.c_str()));
        return;
      } else {
        job.state = Job::State::kReplaced;
      }
      session_.ReleaseBytes(*job.target);
    }
    // Handed to the session at once, which writes it beside its target
    // where its folder is there, so that the run holds no more than one
    // picture's bytes.
    if (!options_.dry_run && job.state != Job::State::kUnchanged) {
      if (!session_.Replace(*job.target, job.bytes, TurnOf(job), error)) {
        Refuse(png_path, error);
        return;
      }
      job.bytes.clear();
      job.bytes.shrink_to_fit();
      job.written = true;
    }
    targets_[job.target] = jobs_.size();
    jobs_.push_back(std::move(job));
  }

  // What `first` makes of its DSP file, read back where it is written
  // already; false, having refused `png_path`, when it cannot be.
  bool PlannedBytes(const Job& first, std::string& bytes, const std::string& png_path) {
    if (!first.written) {
      bytes = first.bytes;
      return true;
    }
    std::string error;
    if (session_.ReplacementOf(*first.target, bytes, error)) return true;
    Refuse(png_path,
           Formatted(Tr("cannot compare it with %s, whose %s cannot be read back: %s"),
                     first.png_path.c_str(), first.shown_target.c_str(), Tr(error.c_str())));
    return false;
  }

  // Two PNGs of one DSP file (its 1p and 2p pictures, say) are one sprite
  // when their indices agree.
  void TakeAsOneSprite(const Job& first, const std::string& first_bytes, const Job& second) {
    if (first_bytes == second.bytes) {
      notes_.push_back(Formatted(Tr("%s: the same sprite as %s, packed once"),
                                 second.png_path.c_str(), first.png_path.c_str()));
      return;
    }
    if (first.cells_across == second.cells_across && first_bytes.size() == second.bytes.size()) {
      for (std::size_t at = 0; at < first_bytes.size(); ++at) {
        const auto a = static_cast<std::uint8_t>(first_bytes[at]);
        const auto b = static_cast<std::uint8_t>(second.bytes[at]);
        if (a == b) continue;
        const bool low = (a >> 4) == (b >> 4);
        int x = 0, y = 0;
        LocateDspPixel(static_cast<std::int64_t>(at), low, first.cells_across, x, y);
        Refuse(
            second.png_path,
            Formatted(Tr("both it and %s make %s, and they differ: entry %d at %d,%d where %s "
                         "has entry %d"),
                      first.png_path.c_str(), second.shown_target.c_str(), low ? b & 0x0F : b >> 4,
                      x, y, first.png_path.c_str(), low ? a & 0x0F : a >> 4));
        return;
      }
    }
    Refuse(second.png_path, Formatted(Tr("both it and %s make %s, and they differ: another size"),
                                      first.png_path.c_str(), second.shown_target.c_str()));
  }

  // Without a record or --folder: the one DSP file of that name in a folder
  // directly below the data root, found as the plug-in finds names.
  bool FindTheFolderOf(const std::string& png_path, const std::string& file_name,
                       std::string& folder_name) {
    const std::vector<std::string> found = session_.FoldersHolding(file_name);
    if (found.size() == 1) {
      folder_name = found.front();
      return true;
    }
    if (found.empty()) {
      Refuse(png_path, Formatted(Tr("it does not say which DSP file it came from: --folder NAME "
                                    "is needed (no folder of %s holds %s)"),
                                 options_.data_root.c_str(), file_name.c_str()));
      return false;
    }
    std::string list;
    for (const std::string& name : found) list += (list.empty() ? "" : ", ") + name;
    Refuse(png_path, Formatted(Tr("it does not say which DSP file it came from: --folder NAME is "
                                  "needed (%s is in %zu folders: %s)"),
                               file_name.c_str(), found.size(), list.c_str()));
    return false;
  }

  // The PNG's colours as entries of the bank it was made for, by value.
  // Without CHAR.PAL, and with --palette-from-png (the PNG's palette becomes
  // the bank), indices stay as they are. `current_dsp_bytes`: the DSP file
  // there now, empty when there is none.
  bool MatchColours(PngFile& png, bool named_bank, Bank bank, const std::string& current_dsp_bytes,
                    Job& job) {
    const bool indexed = png.colour_type == kPngIndexed;
    if (options_.palette_from_png || !HavePalette()) {
      if (!indexed) {
        Refuse(job.png_path, WhyNotIndexed(png.colour_type));
        return false;
      }
      job.picture = std::move(png.picture);
      job.palette = std::move(png.palette);
      return true;
    }
    if (!named_bank && options_.colour_bank_given) {
      named_bank = true;
      bank = options_.colour_bank;
    }
    const FirstUses uses = FindFirstUses(png.picture);
    const std::vector<Bank> banks =
        named_bank ? std::vector<Bank>{bank} : std::vector<Bank>{Bank::k1P, Bank::k2P};
    std::vector<std::pair<Bank, ColourMatch>> matches;
    std::string first_why;
    for (const Bank candidate : banks) {
      BankColours colours;
      if (!ReadBank(session_.palette().contents.bytes, candidate, colours)) {
        if (first_why.empty())
          first_why = Formatted(Tr("CHAR.PAL holds no %s bank"), BankName(candidate));
        continue;
      }
      ColourMatch match =
          MatchColoursToBank(png, uses, colours, BankName(candidate), options_.round);
      if (match.why.empty()) {
        matches.emplace_back(candidate, std::move(match));
      } else if (first_why.empty()) {
        first_why = match.why;
      }
    }
    if (matches.empty()) {
      // Grey and true colour pack as well as indexed: what is wrong is the
      // colour, never the kind of image.
      Refuse(job.png_path, first_why);
      return false;
    }
    // Both banks hold every colour: one answer, or the user's word.
    if (matches.size() == 2 && !MatchesAgreeAtEveryPixel(matches[0].second, matches[1].second,
                                                         png.picture, current_dsp_bytes)) {
      Refuse(job.png_path,
             TrLater("its colours are in both banks, at other entries: --bank 1p or --bank 2p "
                     "says which bank it was made for"));
      return false;
    }
    const auto& [chosen, match] = matches.front();
    for (const std::string& note : ApplyColourMatch(match, current_dsp_bytes, png.picture))
      Note(job.png_path, note);
    if (!match.keeps_indices) {
      notes_.push_back(Formatted(Tr("%s: its colours taken as entries of the %s bank"),
                                 job.png_path.c_str(), BankName(chosen)));
    }
    job.picture = std::move(png.picture);
    job.palette = std::move(png.palette);
    return true;
  }

  bool HavePalette() const { return session_.palette().exists; }

  void PlanList() {
    if (!session_.ReadList(list_, err_)) {
      ++refused_;
      return;
    }
    std::string error;
    if (!session_.CanReplace(*list_, error)) {
      Refuse(list_->shown, error);
      return;
    }
    const bool is_new = !list_->exists;
    if (!is_new && list_->contents.read_only && !options_.force) {
      Refuse(options_.data_root, Formatted(Tr("%s is read-only; --force changes it all the same"),
                                           list_->shown.c_str()));
      return;
    }
    ListEditor editor(list_->contents.bytes);
    const char* list = list_->shown.c_str();
    for (const Job& job : jobs_) {
      const std::string base = ShownName(job.listed_name);
      const std::int32_t width = job.cells_across;
      const std::int32_t height = job.cells_down;
      const ListChange change = editor.Plan(job.listed_name, width, height, options_.resize_entry);
      const int listed_width = change.listed_width;
      const int listed_height = change.listed_height;
      switch (change.kind) {
        case ListChange::Kind::kListedAlready:
          list_lines_.push_back(
              Formatted(Tr("%s: %s listed already as %d x %d"), list, base.c_str(), width, height));
          break;
        case ListChange::Kind::kAppended:
          list_lines_.push_back(
              Formatted(is_new ? Tr("%s (new): appended %s") : Tr("%s: appended %s"), list,
                        ShownName(change.line).c_str()));
          break;
        case ListChange::Kind::kResized:
          list_lines_.push_back(Formatted(Tr("%s: %s resized from %d x %d to %d x %d cells: %s"),
                                          list, base.c_str(), listed_width, listed_height, width,
                                          height, ShownName(change.line).c_str()));
          break;
        case ListChange::Kind::kSizeDiffers:
          Refuse(job.png_path,
                 Formatted(Tr("%s lists %s as %d x %d cells, the PNG is %d x %d "
                              "cells; --resize-entry rewrites that line"),
                           list, base.c_str(), listed_width, listed_height, width, height));
          break;
        case ListChange::Kind::kRefused:
          Refuse(job.png_path, Formatted("%s: %s", list, Tr(change.why.c_str())));
          break;
      }
    }
    new_list_ = editor.list();
  }

  void PlanPalette() {
    const Job* first = nullptr;
    for (const Job& job : jobs_) {
      if (job.palette.size() < kBankColours) {
        Refuse(job.png_path,
               Formatted(Tr("its palette holds %zu colours; --palette-from-png takes the first 16"),
                         job.palette.size()));
        return;
      }
      if (first == nullptr) {
        first = &job;
      } else if (!std::equal(job.palette.begin(), job.palette.begin() + kBankColours,
                             first->palette.begin())) {
        Refuse(job.png_path,
               Formatted(Tr("its first 16 colours are not those of %s; a bank takes one palette"),
                         first->png_path.c_str()));
        return;
      }
    }
    if (first == nullptr) return;
    BankColours colours;
    std::copy(first->palette.begin(), first->palette.begin() + kBankColours, colours.begin());
    int moved = 0;
    if (options_.round) {
      moved = RoundToFiveBits(colours);
    } else if (const std::string why = WhyNotFiveBit(colours); !why.empty()) {
      Refuse(first->png_path, why);
      return;
    }
    const DataSetFile& palette = session_.palette();
    std::string error;
    if (!session_.CanReplace(palette, error)) {
      Refuse(palette.shown, error);
      return;
    }
    if (palette.exists && palette.contents.read_only && !options_.force) {
      Refuse(Join(options_.data_root, palette.shown),
             TrLater("read-only; --force replaces it all the same"));
      return;
    }
    const std::string& old_palette = palette.contents.bytes;
    new_palette_ = PutBank(old_palette, options_.palette_bank, colours);
    palette_changed_ = new_palette_ != old_palette || !palette.exists;
    palette_line_ = SayBankEdit({palette.shown, !palette.exists, palette_changed_,
                                 options_.palette_bank, first->png_path, options_.round, moved});
  }

  void Report() {
    for (const Job& job : jobs_) {
      Say(Formatted(
          job.state == Job::State::kNew        ? Tr("%s -> %s (%d x %d cells, new)")
          : job.state == Job::State::kReplaced ? Tr("%s -> %s (%d x %d cells, replaced)")
                                               : Tr("%s -> %s (%d x %d cells, unchanged)"),
          job.png_path.c_str(), job.shown_target.c_str(), job.cells_across, job.cells_down));
    }
    for (const std::string& line : notes_) Say(line);
    for (const std::string& line : list_lines_) Say(line);
    if (!palette_line_.empty()) Say(palette_line_);
    if (!options_.palette_from_png && !HavePalette()) {
      Say(
          Tr("note: the data root has no Object/CHAR.PAL, and the plug-in takes none of its files "
             "until it has one (--palette-from-png 1p makes one)"));
    }
  }

  static EditSession::Turn TurnOf(const Job& job) {
    return job.shrinks ? EditSession::Turn::kAfterList : EditSession::Turn::kBeforeList;
  }

  // Every DSP file is in the session's hands already.
  int Write() {
    std::string error;
    if (palette_changed_ &&
        !session_.Replace(session_.palette(), new_palette_, EditSession::Turn::kPalette, error)) {
      std::fprintf(err_, "korvadsp: %s\n", Tr(error.c_str()));
      return kExitFailures;
    }
    if ((new_list_ != list_->contents.bytes || !list_->exists) &&
        !session_.Replace(*list_, new_list_, EditSession::Turn::kList, error)) {
      std::fprintf(err_, "korvadsp: %s\n", Tr(error.c_str()));
      return kExitFailures;
    }
    return CommitEdit(session_, err_);
  }

  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  const RunHooks& hooks_;
  int refused_ = 0;
  EditSession session_;
  std::vector<Job> jobs_;
  std::map<const DataSetFile*, std::size_t> targets_;  // a target, its job
  const DataSetFile* list_ = nullptr;
  std::string new_list_;
  std::vector<std::string> list_lines_;
  std::string new_palette_;
  bool palette_changed_ = false;
  std::string palette_line_;
  std::vector<std::string> notes_;
};

}  // namespace

int RunPack(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  // Memory that runs out outside one PNG's work ends the run, never the process.
  try {
    Packer packer(options, out, err, hooks);
    return packer.Run();
  } catch (const std::bad_alloc&) {
    std::fputs(Tr("korvadsp: out of memory; nothing was changed\n"), err);
    return kExitFailures;
  }
}

}  // namespace korvadsp

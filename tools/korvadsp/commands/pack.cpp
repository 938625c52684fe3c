#include "tools/korvadsp/commands/pack.h"

#include <set>

#include "tools/korvadsp/data_set/data_set_edit.h"
#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/palette_files.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/data_set/pattern_list_edit.h"
#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {
namespace {

constexpr const char* kDspExtension = ".DSP";

// One PNG and the DSP file it becomes.
struct Job {
  std::string png_path;
  std::string folder_name;  // below the data root
  std::string file_name;    // of the DSP file
  std::string listed_name;  // its base name in the data set's code page
  std::string target;
  std::string shown_target;  // "DSP/FOO.DSP"
  IndexedPicture picture;
  std::vector<Colour> palette;
  std::string bytes;
  enum class State { kNew, kReplaced, kUnchanged } state = State::kNew;
};

// What convert recorded: the bank and "FOLDER/FILE".
enum class Recorded { kNothing, kNames, kUnusable };

Recorded ReadSourceText(const std::vector<std::pair<std::string, std::string>>& texts,
                        std::string& folder, std::string& file) {
  for (const auto& [keyword, text] : texts) {
    if (keyword != kSourceKeyword) continue;
    const std::size_t space = text.find(' ');
    const std::size_t slash = space == std::string::npos ? space : text.find('/', space + 1);
    if (slash == std::string::npos) return Recorded::kUnusable;
    // Recorded in UTF-8, used in the local encoding.
    const bool local = ConvertText(text.substr(space + 1, slash - space - 1), Encoding::kUtf8,
                                   Encoding::kLocal, folder) &&
                       ConvertText(text.substr(slash + 1), Encoding::kUtf8, Encoding::kLocal, file);
    return local ? Recorded::kNames : Recorded::kUnusable;
  }
  return Recorded::kNothing;
}

// A text of the data set's code page as the user's terminal shows it.
std::string ShownName(const std::string& ansi_text) {
  std::string local;
  return ConvertText(ansi_text, Encoding::kCodePage, Encoding::kLocal, local) ? local : ansi_text;
}

// The PNG's own name without ".png" and a bank suffix: FOO.1p.png gives FOO.
std::string BaseNameOfPng(const std::string& png_path) {
  std::string base = BaseNameOf(FileNameOf(png_path));
  const std::string suffix = base.size() > 3 ? Upper(base.substr(base.size() - 3)) : "";
  if (suffix == ".1P" || suffix == ".2P") base.resize(base.size() - 3);
  return base;
}

class Packer {
 public:
  Packer(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks)
      : options_(options), out_(out), err_(err), hooks_(hooks) {}

  int Run() {
    if (!IsFolder(options_.data_root)) {
      Refuse(options_.data_root, "not a folder");
      return kExitFailures;
    }
    for (const std::string& png_path : options_.paths) PlanJob(png_path);
    PlanList();
    if (options_.palette_from_png) PlanPalette();
    if (refused_ > 0) {
      std::fprintf(err_, "korvadsp: nothing written: %d refused\n", refused_);
      return kExitFailures;
    }
    Report();
    if (options_.dry_run) return kExitSuccess;
    return Write();
  }

 private:
  void Refuse(const std::string& name, const std::string& reason) {
    std::fprintf(err_, "korvadsp: %s: %s\n", name.c_str(), reason.c_str());
    ++refused_;
  }

  void Say(const std::string& line) {
    if (!options_.quiet) {
      std::fprintf(out_, "%s%s\n", options_.dry_run ? "dry run: " : "", line.c_str());
    }
  }

  void PlanJob(const std::string& png_path) {
    Job job;
    job.png_path = png_path;
    PngFile png;
    std::string error;
    if (!ReadIndexedPng(png_path, png, error)) {
      Refuse(png_path, error);
      return;
    }
    const std::string why = WhyNotEncodable(png.picture);
    if (!why.empty()) {
      Refuse(png_path, why);
      return;
    }
    std::string recorded_folder, recorded_file;
    const Recorded found = ReadSourceText(png.texts, recorded_folder, recorded_file);
    if (found == Recorded::kUnusable && (options_.folder.empty() || options_.base_name.empty())) {
      Refuse(png_path, "the DSP file it names cannot be used here: --folder and --name are needed");
      return;
    }
    const bool recorded = found == Recorded::kNames;
    if (!recorded) recorded_folder.clear();
    job.folder_name = !options_.folder.empty() ? options_.folder : recorded_folder;
    if (job.folder_name.empty()) {
      Refuse(png_path, "it does not say which DSP file it came from: --folder NAME is needed");
      return;
    }
    if (!options_.base_name.empty()) {
      job.file_name = options_.base_name + kDspExtension;
    } else if (recorded) {
      job.file_name = recorded_file;
    } else {
      job.file_name = BaseNameOfPng(png_path) + kDspExtension;
    }
    if (!HasDspExtension(job.file_name)) {
      Refuse(png_path, "the file it names, " + job.file_name + ", is not a DSP file");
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
    job.folder_name = FindNameIgnoringCase(options_.data_root, job.folder_name);
    const std::string folder = Join(options_.data_root, job.folder_name);
    job.file_name = FindNameIgnoringCase(folder, job.file_name);
    job.target = Join(folder, job.file_name);
    job.shown_target = job.folder_name + "/" + job.file_name;
    if (!targets_.insert(Upper(job.target)).second) {
      Refuse(png_path, job.shown_target + " is made from another PNG of this run already");
      return;
    }
    std::string why_not;
    if (!NameInCodePage(BaseNameOf(job.file_name), job.listed_name, why_not)) {
      Refuse(png_path, why_not);
      return;
    }
    job.picture = std::move(png.picture);
    job.palette = std::move(png.palette);
    job.bytes = EncodeDsp(job.picture);

    if (FileSize(job.target) >= 0) {
      std::string old_bytes;
      if (!ReadWholeFile(job.target, old_bytes)) {
        Refuse(png_path, job.shown_target + " cannot be read");
        return;
      }
      if (old_bytes == job.bytes) {
        job.state = Job::State::kUnchanged;
      } else if (!options_.force) {
        Refuse(png_path, job.shown_target + " is there already; --force replaces it");
        return;
      } else {
        job.state = Job::State::kReplaced;
      }
    } else if (IsFolder(job.target)) {
      Refuse(png_path, job.shown_target + " is a folder");
      return;
    }
    jobs_.push_back(std::move(job));
  }

  void PlanList() {
    const DataSetFacts facts = ExamineDataRoot(options_.data_root);
    std::string error;
    if (!FindListToEdit(facts, list_, error)) {
      Refuse(options_.data_root, error);
      return;
    }
    new_list_ = list_.bytes;
    for (const Job& job : jobs_) {
      const std::string base = ShownName(job.listed_name);
      const std::int32_t width = job.picture.width / kDspCellPixels;
      const std::int32_t height = job.picture.height / kDspCellPixels;
      const ListChange change =
          PlanListChange(new_list_, job.listed_name, width, height, options_.resize_entry);
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      const std::string listed =
          std::to_string(change.listed_width) + " x " + std::to_string(change.listed_height);
      switch (change.kind) {
        case ListChange::Kind::kListedAlready:
          list_lines_.push_back(list_.shown_name + ": " + base + " listed already as " + size);
          break;
        case ListChange::Kind::kAppended:
          list_lines_.push_back(list_.shown_name + (list_.is_new ? " (new)" : "") + ": appended " +
                                ShownName(change.line));
          break;
        case ListChange::Kind::kResized:
          list_lines_.push_back(list_.shown_name + ": " + base + " resized from " + listed +
                                " to " + size + " cells: " + ShownName(change.line));
          break;
        case ListChange::Kind::kSizeDiffers:
          Refuse(job.png_path, list_.shown_name + " lists " + base + " as " + listed +
                                   " cells, the PNG is " + size +
                                   " cells; --resize-entry rewrites that line");
          break;
        case ListChange::Kind::kRefused:
          Refuse(job.png_path, list_.shown_name + ": " + change.why);
          break;
      }
      new_list_ = change.list;
    }
  }

  void PlanPalette() {
    const Job* first = nullptr;
    for (const Job& job : jobs_) {
      if (job.palette.size() < kBankColours) {
        Refuse(job.png_path, "its palette holds " + std::to_string(job.palette.size()) +
                                 " colours; --palette-from-png takes the first 16");
        return;
      }
      if (first == nullptr) {
        first = &job;
      } else if (!std::equal(job.palette.begin(), job.palette.begin() + kBankColours,
                             first->palette.begin())) {
        Refuse(job.png_path, "its first 16 colours are not those of " + first->png_path +
                                 "; a bank takes one palette");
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
    const DataSetFacts facts = ExamineDataRoot(options_.data_root);
    palette_path_ = facts.palette.path;
    std::string old_palette;
    if (facts.palette.bytes >= 0 && !ReadWholeFile(palette_path_, old_palette)) {
      Refuse(palette_path_, "cannot be read");
      return;
    }
    new_palette_ = PutBank(old_palette, options_.palette_bank, colours);
    palette_changed_ = new_palette_ != old_palette || facts.palette.bytes < 0;
    palette_line_ = std::string("Object/CHAR.PAL") + (facts.palette.bytes < 0 ? " (new)" : "") +
                    ": " + BankName(options_.palette_bank) + " bank from " + first->png_path +
                    (palette_changed_ ? "" : ", unchanged");
    if (options_.round) palette_line_ += " (" + std::to_string(moved) + " colours rounded)";
  }

  void Report() {
    for (const Job& job : jobs_) {
      const char* state = job.state == Job::State::kNew        ? "new"
                          : job.state == Job::State::kReplaced ? "replaced"
                                                               : "unchanged";
      Say(job.png_path + " -> " + job.shown_target + " (" +
          std::to_string(job.picture.width / kDspCellPixels) + " x " +
          std::to_string(job.picture.height / kDspCellPixels) + " cells, " + state + ")");
    }
    for (const std::string& line : list_lines_) Say(line);
    if (!palette_line_.empty()) Say(palette_line_);
    if (!options_.palette_from_png && ExamineDataRoot(options_.data_root).palette.bytes < 0) {
      Say("note: the data root has no Object/CHAR.PAL, and the plug-in takes none of its files "
          "until it has one (--palette-from-png 1p makes one)");
    }
  }

  int Write() {
    DataSetEdit edit;
    for (const Job& job : jobs_) {
      if (job.state == Job::State::kUnchanged) continue;
      const std::string folder = Join(options_.data_root, job.folder_name);
      if (!MakeFolders(folder)) {
        std::fprintf(err_, "korvadsp: %s: cannot make this folder; nothing was changed\n",
                     folder.c_str());
        return kExitFailures;
      }
      edit.Replace(job.target, job.shown_target, job.bytes);
    }
    if (palette_changed_) {
      if (!MakeFolders(FolderOf(palette_path_))) {
        std::fprintf(err_, "korvadsp: %s: cannot make this folder; nothing was changed\n",
                     FolderOf(palette_path_).c_str());
        return kExitFailures;
      }
      edit.Replace(palette_path_, "Object/CHAR.PAL", new_palette_);
    }
    if (new_list_ != list_.bytes || list_.is_new)
      edit.Replace(list_.path, list_.shown_name, new_list_);
    std::string error;
    switch (edit.Commit(hooks_, error)) {
      case DataSetEdit::Outcome::kWritten:
        return kExitSuccess;
      case DataSetEdit::Outcome::kInterrupted:
        std::fprintf(err_, "korvadsp: stopped by Ctrl-C; nothing was changed\n");
        return kExitInterrupted;
      case DataSetEdit::Outcome::kFailed:
        break;
    }
    std::fprintf(err_, "korvadsp: %s\n", error.c_str());
    return kExitFailures;
  }

  const Options& options_;
  std::FILE* out_;
  std::FILE* err_;
  const RunHooks& hooks_;
  int refused_ = 0;
  std::vector<Job> jobs_;
  std::set<std::string> targets_;
  ListToEdit list_;
  std::string new_list_;
  std::vector<std::string> list_lines_;
  std::string palette_path_;
  std::string new_palette_;
  bool palette_changed_ = false;
  std::string palette_line_;
};

}  // namespace

std::string MakeSourceText(const std::string& local_dsp_path, Bank bank) {
  const std::string absolute = AbsolutePath(local_dsp_path);
  const std::string file_name = FileNameOf(absolute);
  const std::string folder_name = FileNameOf(FolderOf(absolute));
  if (!WhyNotAPlainName(folder_name).empty() || !WhyNotAPlainName(file_name).empty()) return "";
  return std::string(BankSuffix(bank)) + " " + LocalToUtf8(folder_name) + "/" +
         LocalToUtf8(file_name);
}

int RunPack(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  Packer packer(options, out, err, hooks);
  return packer.Run();
}

}  // namespace korvadsp

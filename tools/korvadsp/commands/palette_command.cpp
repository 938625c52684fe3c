#include "tools/korvadsp/commands/palette_command.h"

#include "tools/korvadsp/data_set/data_set_edit.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/data_set/data_set_lock.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/palette_files.h"
#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {
namespace {

constexpr const char* kPaletteShownName = "Object/CHAR.PAL";

int Fail(std::FILE* err, const std::string& name, const std::string& reason) {
  std::fprintf(err, "korvadsp: %s: %s\n", name.c_str(), reason.c_str());
  return kExitFailures;
}

int Export(const Options& options, std::FILE* out, std::FILE* err) {
  const std::string& root = options.data_root;
  const std::string& target = options.palette_file;
  const PaletteFormat format = PaletteFormatOf(target);
  if (format == PaletteFormat::kUnknown) {
    std::fprintf(err, "korvadsp: %s: the name must end in .gpl, .pal or .png\n", target.c_str());
    return kExitUsage;
  }
  const DataSetFacts facts = ExamineDataRoot(root);
  std::string palette_file;
  if (facts.palette.bytes < 0 || !ReadWholeFile(facts.palette.path, palette_file)) {
    return Fail(err, root, WhyNotOpen("CHAR.PAL", facts.palette) + " (Object/CHAR.PAL)");
  }
  std::vector<Colour> colours;
  std::vector<std::string> names;
  for (const Bank bank : {Bank::k1P, Bank::k2P}) {
    if ((bank == Bank::k1P && !options.bank_1p) || (bank == Bank::k2P && !options.bank_2p)) {
      continue;
    }
    BankColours bank_colours;
    if (!ReadBank(palette_file, bank, bank_colours)) {
      return Fail(err, root,
                  "CHAR.PAL too short for the " + std::string(BankName(bank)) + " bank (" +
                      std::to_string(palette_file.size()) + " bytes)");
    }
    for (int i = 0; i < kBankColours; ++i) {
      colours.push_back(bank_colours[i]);
      names.push_back(std::string(BankName(bank)) + " " + std::to_string(i));
    }
  }
  if (!options.force && FileSize(target) >= 0) {
    return Fail(err, target, "is there already; --force overwrites it");
  }
  bool written = false;
  if (format == PaletteFormat::kPng) {
    OutputFile file(target);
    written = file.Open() && WriteSwatchPng(colours, file.stream()) && file.Commit();
  } else {
    const std::string name = "korvaDSP " + FileNameOf(root) + " " +
                             (colours.size() > kBankColours ? "1P+2P"
                              : options.bank_1p             ? "1P"
                                                            : "2P");
    written = WriteWholeFile(target, format == PaletteFormat::kGimp
                                         ? MakeGimpPalette(name, colours, names)
                                         : MakeJascPalette(colours));
  }
  if (!written) return Fail(err, target, "cannot write this file");
  if (!options.quiet) {
    std::fprintf(out, "%s: %zu colours of CHAR.PAL\n", target.c_str(), colours.size());
  }
  return kExitSuccess;
}

bool ReadPaletteFile(const std::string& path, std::vector<Colour>& colours, std::string& error) {
  const PaletteFormat format = PaletteFormatOf(path);
  if (format == PaletteFormat::kPng) {
    PngFile png;
    if (!ReadPng(path, png, error)) return false;
    if (png.colour_type != kPngIndexed) {
      error = "not an indexed PNG: a palette swatch holds its colours in its palette";
      return false;
    }
    colours = png.palette;
    return true;
  }
  // A regular file only: a FIFO would be waited on.
  std::string text;
  if (!ReadRegularFile(path, text, error)) return false;
  if (format == PaletteFormat::kGimp) return ReadGimpPalette(text, colours, error);
  return ReadJascPalette(text, colours, error);
}

int Import(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  const std::string& source = options.palette_file;
  if (PaletteFormatOf(source) == PaletteFormat::kUnknown) {
    std::fprintf(err, "korvadsp: %s: the name must end in .gpl, .pal or .png\n", source.c_str());
    return kExitUsage;
  }
  if (!IsFolder(options.data_root)) return Fail(err, options.data_root, "not a folder");
  std::vector<Colour> colours;
  BankColours bank_colours;
  std::string error;
  if (!ReadPaletteFile(source, colours, error) ||
      !TakeBankColours(colours, options.palette_bank, bank_colours, error)) {
    return Fail(err, source, error);
  }
  int moved = 0;
  if (options.round) {
    moved = RoundToFiveBits(bank_colours);
  } else if (const std::string why = WhyNotFiveBit(bank_colours); !why.empty()) {
    return Fail(err, source, why);
  }

  // From the read of CHAR.PAL to its rename.
  DataSetLock lock;
  if (!options.dry_run) {
    if (!LockDataSet(lock, options.data_root, !options.no_wait, err)) return kExitFailures;
    RemoveLeftTemporaryFiles(options.data_root, options.quiet ? nullptr : out);
  }
  const DataSetFacts facts = ExamineDataRoot(options.data_root);
  const FileStamp stamp = StampOf(facts.palette.path);
  std::string old_palette;
  if (facts.palette.bytes >= 0 && !ReadWholeFile(facts.palette.path, old_palette)) {
    return Fail(err, facts.palette.path, "cannot be read");
  }
  if (const std::string outside =
          WhereItLeadsOutside(FolderOf(facts.palette.path), options.data_root);
      !outside.empty()) {
    return Fail(err, kPaletteShownName,
                "its folder Object leads to " + outside +
                    ", outside the data root; nothing is written there");
  }
  if (facts.palette.bytes >= 0 && IsReadOnlyFile(facts.palette.path) && !options.force) {
    return Fail(err, kPaletteShownName, "is read-only; --force replaces it all the same");
  }
  const std::string new_palette = PutBank(old_palette, options.palette_bank, bank_colours);
  const bool changed = facts.palette.bytes < 0 || new_palette != old_palette;
  if (!options.quiet) {
    std::fprintf(out, "%s%s%s: %s bank from %s%s", options.dry_run ? "dry run: " : "",
                 kPaletteShownName, facts.palette.bytes < 0 ? " (new)" : "",
                 BankName(options.palette_bank), source.c_str(), changed ? "" : ", unchanged");
    if (options.round) std::fprintf(out, " (%d colours rounded)", moved);
    std::fprintf(out, "\n");
  }
  if (options.dry_run || !changed) return kExitSuccess;
  if (!MakeFolders(FolderOf(facts.palette.path))) {
    return Fail(err, FolderOf(facts.palette.path), "cannot make this folder");
  }
  DataSetEdit edit;
  edit.Replace(facts.palette.path, kPaletteShownName, new_palette);
  edit.ExpectUnchanged({facts.palette.path, kPaletteShownName, stamp, DigestOf(old_palette)});
  return edit.CommitForCommand(hooks, err);
}

}  // namespace

int RunPalette(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  return options.palette_action == PaletteAction::kExport ? Export(options, out, err)
                                                          : Import(options, out, err, hooks);
}

}  // namespace korvadsp

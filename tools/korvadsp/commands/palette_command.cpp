/*
 * Copies colours between the CHAR.PAL of a data set and a palette file whose format is told by its
 * name. One direction gathers the chosen banks into a flat list of colours and writes that list
 * out. The other reads such a list, cuts it to one bank, settles five-bit values and puts the bank
 * into CHAR.PAL through an edit session. The palette file is read and checked before that session
 * opens, so a bad source ends the run before the data set is opened for a change.
 */
#include "tools/korvadsp/commands/palette_command.h"

#include "tools/korvadsp/commands/edit_command.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/data_set/edit_session.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/palette_files.h"
#include "tools/korvadsp/images/png_reader.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

// Returns the status so that a caller can report and leave in one statement.
int Fail(std::FILE* err, const std::string& name, const Reason& reason) {
  std::fprintf(err, "korvadsp: %s: %s\n", name.c_str(), reason.shown.c_str());
  return kExitFailures;
}

int Export(const Options& options, std::FILE* out, std::FILE* err) {
  const std::string& root = options.data_root;
  const std::string& target = options.palette_file;
  const PaletteFormat format = PaletteFormatOf(target);
  if (format == PaletteFormat::kUnknown) {
    std::fprintf(err, "korvadsp: %s: %s\n", target.c_str(), WhyNotAPaletteFileName().c_str());
    return kExitUsage;
  }
  // Opened with false where Import passes !dry_run: the export only reads the data set.
  EditSession session;
  if (!session.Open(root, false, false, nullptr, err)) return kExitFailures;
  if (!session.palette().exists)
    return Fail(err, root, TrLater("CHAR.PAL missing (Object/CHAR.PAL)"));
  const std::string& palette_file = session.palette().contents.bytes;
  std::vector<Colour> colours;
  std::vector<std::string> names;
  // The 1P bank comes first, whatever the order of the options. With both banks chosen,
  // colours[kBankColours] is therefore colour 0 of 2P, and names, kept in step with colours, says
  // so at the same index.
  for (const Bank bank : {Bank::k1P, Bank::k2P}) {
    if ((bank == Bank::k1P && !options.bank_1p) || (bank == Bank::k2P && !options.bank_2p)) {
      continue;
    }
    BankColours bank_colours;
    if (!ReadBank(palette_file, bank, bank_colours)) {
      return Fail(err, root, PaletteTooShort(bank, static_cast<std::int64_t>(palette_file.size())));
    }
    for (int i = 0; i < kBankColours; ++i) {
      colours.push_back(bank_colours[i]);
      names.push_back(std::string(BankName(bank)) + " " + std::to_string(i));
    }
  }
  // A negative size is taken as no such file, so an empty file still counts as there. This has to
  // come before either writer below opens the target.
  if (!options.force && FileSize(target) >= 0) {
    return Fail(err, target, TrLater("is there already; --force overwrites it"));
  }
  bool written = false;
  if (format == PaletteFormat::kPng) {
    OutputFile file(target);
    // The chain stops at the first failure, so Commit is reached only once the whole swatch has
    // been written.
    written = file.Open() && WriteSwatchPng(colours, file.stream()) && file.Commit();
  } else {
    // More colours than one bank holds means that both banks were chosen; otherwise bank_1p alone
    // tells which one it was.
    const std::string name = "korvaDSP " + FileNameOf(root) + " " +
                             (colours.size() > kBankColours ? "1P+2P"
                              : options.bank_1p             ? "1P"
                                                            : "2P");
    // An unknown format was turned away at the top, which leaves JASC for the last arm. Only the
    // GIMP format takes the name and the colour names.
    written = WriteWholeFile(target, format == PaletteFormat::kGimp
                                         ? MakeGimpPalette(name, colours, names)
                                     : format == PaletteFormat::kAdobe ? MakeAdobePalette(colours)
                                     : format == PaletteFormat::kHex   ? MakeHexPalette(colours)
                                                                       : MakeJascPalette(colours));
  }
  if (!written) return Fail(err, target, TrLater("cannot write this file"));
  if (!options.quiet) {
    std::fprintf(out, Tr("%s: %zu colours of CHAR.PAL\n"), target.c_str(), colours.size());
  }
  return kExitSuccess;
}

// Gives the colours as the file holds them; fitting them to a bank is left to TakeBankColours. The
// caller must have refused kUnknown already, since any format not tested here ends up in the JASC
// reader.
bool ReadPaletteFile(const std::string& path, std::vector<Colour>& colours, std::string& error) {
  const PaletteFormat format = PaletteFormatOf(path);
  if (format == PaletteFormat::kPng) {
    PngFile png;
    if (!ReadPng(path, png, error)) return false;
    // A truecolour PNG may carry a palette too, as a mere suggestion, so the colour type decides
    // and not whether a palette is present.
    if (png.colour_type != kPngIndexed) {
      error = TrLater("not an indexed PNG: a palette swatch holds its colours in its palette");
      return false;
    }
    colours = png.palette;
    return true;
  }
  // A regular file only: a FIFO would be waited on.
  std::string text;
  if (!ReadRegularFile(path, text, error)) return false;
  if (format == PaletteFormat::kGimp) return ReadGimpPalette(text, colours, error);
  if (format == PaletteFormat::kAdobe) return ReadAdobePalette(text, colours, error);
  if (format == PaletteFormat::kHex) return ReadHexPalette(text, colours, error);
  return ReadJascPalette(text, colours, error);
}

int Import(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  const std::string& source = options.palette_file;
  if (PaletteFormatOf(source) == PaletteFormat::kUnknown) {
    std::fprintf(err, "korvadsp: %s: %s\n", source.c_str(), WhyNotAPaletteFileName().c_str());
    return kExitUsage;
  }
  if (!IsFolder(options.data_root)) return Fail(err, options.data_root, TrLater("not a folder"));
  std::vector<Colour> colours;
  BankColours bank_colours;
  std::string error;
  // TakeBankColours runs only after a successful read, so error holds the reason of whichever step
  // failed.
  if (!ReadPaletteFile(source, colours, error) ||
      !TakeBankColours(colours, options.palette_bank, bank_colours, error)) {
    return Fail(err, source, error);
  }
  int moved = 0;
  // Rounding changes bank_colours in place and counts in moved; without it, a colour that does not
  // fit five bits ends the import and moved stays 0.
  if (options.round) {
    moved = RoundToFiveBits(bank_colours);
  } else if (const std::string why = WhyNotFiveBit(bank_colours); !why.empty()) {
    return Fail(err, source, why);
  }

  // From the read of CHAR.PAL to its rename.
  EditSession session;
  if (!session.Open(options.data_root, !options.dry_run, options.no_wait,
                    options.quiet ? nullptr : out, err, hooks.on_file_written)) {
    return kExitFailures;
  }
  const DataSetFile& palette = session.palette();
  std::string error_words;
  // A dry run passes these two checks as well, so it is refused for the same reasons as a real
  // run.
  if (!session.CanReplace(palette, error_words)) return Fail(err, palette.shown, error_words);
  if (palette.exists && palette.contents.read_only && !options.force) {
    return Fail(err, palette.shown, TrLater("is read-only; --force replaces it all the same"));
  }
  const std::string& old_palette = palette.contents.bytes;
  const std::string new_palette = PutBank(old_palette, options.palette_bank, bank_colours);
  // A missing CHAR.PAL counts as changed whatever PutBank returns, so it gets created. Where the
  // bytes come out the same, the run succeeds without a write.
  const bool changed = !palette.exists || new_palette != old_palette;
  if (!options.quiet) {
    std::fprintf(out, "%s%s\n", options.dry_run ? Tr("dry run: ") : "",
                 SayBankEdit({palette.shown, !palette.exists, changed, options.palette_bank, source,
                              options.round, moved})
                     .c_str());
  }
  if (options.dry_run || !changed) return kExitSuccess;
  // A refused replacement returns here, before CommitEdit.
  if (!session.Replace(palette, new_palette, EditSession::Turn::kPalette, error_words)) {
    std::fprintf(err, "korvadsp: %s\n", Tr(error_words.c_str()));
    return kExitFailures;
  }
  return CommitEdit(session, err);
}

}  // namespace

// Any action other than kExport is an import. The hooks go only there, as an export writes nothing
// into the data set through its session.
int RunPalette(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  return options.palette_action == PaletteAction::kExport ? Export(options, out, err)
                                                          : Import(options, out, err, hooks);
}

}  // namespace korvadsp

#include "tools/korvadsp/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>

#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {
namespace {

constexpr const char* kDescription =
    "korvadsp: DSP pictures of a data set as PNG or BMP files, each made by the\n"
    "korvaDSP plug-in itself; edited pictures and palettes back into the data set.\n"
    "\n"
    "PATH is a DSP file, or a data root: then every DSP file below it that the\n"
    "plug-in takes.\n";

constexpr const char* kFooter =
    "Exit status: 0 when nothing failed, 1 when something did or when convert\n"
    "left no picture at all, 2 for a command line not understood, 130 when\n"
    "stopped by Ctrl-C (128 and the signal's number for SIGTERM and SIGHUP).\n";

// Takes "1p", "2p" or "both" in any letter case.
std::string CheckBank(const std::string& value) {
  const std::string bank = Upper(value);
  return bank == "1P" || bank == "2P" || bank == "BOTH"
             ? std::string()
             : "--bank takes 1p, 2p or both, not \"" + value + "\"";
}

std::string CheckMaxPixels(const std::string& value) {
  char* end = nullptr;
  const unsigned long long cap =
      value.empty() || value[0] == '-' ? 0 : std::strtoull(value.c_str(), &end, 10);
  return cap == 0 || end == nullptr || *end != '\0'
             ? "--max-pixels takes a number of pixels above 0, not \"" + value + "\""
             : std::string();
}

std::string CheckOneBank(const std::string& value) {
  const std::string bank = Upper(value);
  return bank == "1P" || bank == "2P" ? std::string() : "takes 1p or 2p, not \"" + value + "\"";
}

Bank BankNamed(const std::string& value) { return Upper(value) == "2P" ? Bank::k2P : Bank::k1P; }

std::string CheckFormat(const std::string& value) {
  const std::string format = Upper(value);
  return format == "PNG" || format == "BMP" ? std::string()
                                            : "--format takes png or bmp, not \"" + value + "\"";
}

// CLI11 says "The following argument was not expected: x": one line, in the
// tool's own lower case.
std::string InOneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\n', ' ');
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] += 'a' - 'A';
  return message;
}

}  // namespace

Parsed ParseArguments(const std::vector<std::string>& arguments, Options& options,
                      std::string& text) {
  CLI::App app(kDescription, "korvadsp");
  app.footer(kFooter);
  app.get_formatter()->column_width(28);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "print the version and exit");
#ifndef _WIN32
  app.add_option("--code-page", options.code_page,
                 "the code page of the data set's names and\n"
                 "DSP.LST (default 932); names on disk are in\n"
                 "the locale's encoding")
      ->type_name("N");
#endif
#ifdef _WIN32
  app.add_option("--plugin", options.plugin_file,
                 "the plug-in to load (default korvaDSP.spi beside korvadsp.exe)")
      ->type_name("FILE");
#endif

  CLI::App* info = app.add_subcommand(
      "info",
      "tells, per DSP file, whether its data set takes it, its size, which DSP.LST\n"
      "served, whether CHAR.PAL holds both banks, and whether the DSP file is\n"
      "shorter or longer than its cells");
  info->fallthrough();
  info->add_option("PATH", options.paths, "DSP files or data roots")->type_name("");
  info->add_flag("-v,--verbose", options.verbose,
                 "every file's facts, not only the summary\n"
                 "and the files in trouble");
  info->add_flag("--json", options.json, "every file's facts as one JSON document,\nfor scripts");

  CLI::App* convert = app.add_subcommand(
      "convert",
      "writes FOO.1p.EXT and/or FOO.2p.EXT per DSP file FOO into DIR (below a data\n"
      "root, in the same sub-folders)");
  convert->fallthrough();
  convert->add_option("PATH", options.paths, "DSP files or data roots")->type_name("");
  convert
      ->add_option("-o,--output", options.output_folder,
                   "where the pictures go (made when missing)")
      ->type_name("DIR");
  std::string bank = "1p";
  convert
      ->add_option("-b,--bank", bank,
                   "the palette bank: the tool holds \"1\" or \"2\"\n"
                   "for the plug-in (default 1p)")
      ->type_name("1p|2p|both")
      ->check(CLI::Validator(CheckBank, "", "bank"));
  std::string format = "png";
  convert
      ->add_option("--format", format,
                   "png: 4-bit indexed, the 16 colours as its\n"
                   "palette; bmp: the DIB as the plug-in hands\n"
                   "it over (default png)")
      ->type_name("png|bmp")
      ->check(CLI::Validator(CheckFormat, "", "format"));
  convert->add_flag("-t,--transparent", options.transparent,
                    "colour index 0 transparent (png only)");
  convert->add_flag("-f,--force", options.force, "overwrite pictures that are there already");
  convert->add_flag("-g,--gallery", options.gallery,
                    "also write DIR/index.html showing every\npicture in DIR");
  convert->add_flag("-q,--quiet", options.quiet,
                    "no progress bar, no line per picture, no summary");
  std::string max_pixels = std::to_string(kDefaultMaxPixels);
  convert
      ->add_option("--max-pixels", max_pixels,
                   "fail a picture of more than N pixels instead\n"
                   "of asking the plug-in for it (default\n"
                   "268435456, 16384 x 16384)")
      ->type_name("N")
      ->check(CLI::Validator(CheckMaxPixels, "", "max-pixels"));

  CLI::App* pack = app.add_subcommand(
      "pack",
      "turns each PNG (or every PNG below a folder) back into DATAROOT/NAME/BASE.DSP\n"
      "and lists it in the pattern list that the plug-in reads. Each colour used\n"
      "becomes the bank's entry of that colour. A PNG made by convert knows its DSP\n"
      "file; any other finds the one BASE.DSP below DATAROOT, BASE being its name\n"
      "without .png and a .1p or .2p suffix, or takes its folder below the folder\n"
      "given. Every file is replaced whole, or nothing is");
  pack->fallthrough();
  pack->add_option("PNG", options.paths, "PNG files, or folders of them, in a bank's colours")
      ->type_name("");
  pack->add_option("--into", options.data_root, "the data set to change")->type_name("DATAROOT");
  pack->add_option("--folder", options.folder, "the DSP file's folder below DATAROOT")
      ->type_name("NAME");
  pack->add_option("--name", options.base_name, "the DSP file's base name (one PNG only)")
      ->type_name("BASE");
  pack->add_flag("-f,--force", options.force, "replace a DSP file that is there already");
  pack->add_flag("--resize-entry", options.resize_entry,
                 "rewrite the numbers of a listed entry of another size");
  std::string palette_from_png;
  pack->add_option("--palette-from-png", palette_from_png,
                   "the PNG's first 16 colours into that bank of CHAR.PAL")
      ->type_name("1p|2p")
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  std::string colour_bank;
  pack->add_option("-b,--bank", colour_bank,
                   "the bank whose colours the PNGs have, when neither a PNG's name\n"
                   "(.1p.png, .2p.png) nor its record says, and both banks hold them")
      ->type_name("1p|2p")
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  pack->add_flag("--round", options.round,
                 "colours to the nearest 5-bit step instead of refusing components that\n"
                 "are not multiples of 8 up to 248");
  pack->add_flag("--no-wait", options.no_wait,
                 "fail at once when another run is changing the data set, instead of\n"
                 "waiting for it");
  pack->add_flag("-n,--dry-run", options.dry_run, "say what would change, change nothing");
  pack->add_flag("-q,--quiet", options.quiet, "say nothing unless something fails");

  CLI::App* palette = app.add_subcommand(
      "palette",
      "CHAR.PAL's banks as a GIMP palette (.gpl), a JASC-PAL (.pal) or an indexed\n"
      "PNG swatch (.png), by the file's extension, and one bank back; a file of 32\n"
      "colours holds both banks, 1P first");
  palette->require_subcommand(0, 1);
  std::string palette_path;
  std::string palette_bank = "1p";
  CLI::App* export_palette = palette->add_subcommand("export", "writes FILE from CHAR.PAL");
  export_palette->add_option("DATAROOT", palette_path, "the data set")->type_name("")->required();
  export_palette->add_option("-o,--output", options.output_folder, "the palette file to write")
      ->type_name("FILE")
      ->required();
  export_palette->add_option("-b,--bank", palette_bank, "the banks to write (default 1p)")
      ->type_name("1p|2p|both")
      ->check(CLI::Validator(CheckBank, "", "bank"));
  export_palette->add_flag("-f,--force", options.force, "overwrite FILE when it is there");
  export_palette->add_flag("-q,--quiet", options.quiet, "say nothing unless something fails");
  CLI::App* import_palette =
      palette->add_subcommand("import", "writes one bank of CHAR.PAL from FILE");
  import_palette->add_option("FILE", palette_path, "a .gpl, .pal or .png file")
      ->type_name("")
      ->required();
  import_palette->add_option("--into", options.data_root, "the data set to change")
      ->type_name("DATAROOT")
      ->required();
  std::string import_bank;
  import_palette->add_option("-b,--bank", import_bank, "the bank to write")
      ->type_name("1p|2p")
      ->required()
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  import_palette->add_flag("-f,--force", options.force, "replace a read-only CHAR.PAL");
  import_palette->add_flag("--round", options.round,
                           "colours to the nearest 5-bit step instead of refusing");
  import_palette->add_flag("--no-wait", options.no_wait,
                           "fail at once when another run is changing the data set");
  import_palette->add_flag("-n,--dry-run", options.dry_run, "say what would change");
  import_palette->add_flag("-q,--quiet", options.quiet, "say nothing unless something fails");

  // Everything after "--" is a PATH. CLI11 2.1 hands what follows "--" to the
  // parent once a subcommand's positional has been read, so it is split off here.
  const auto double_dash = std::find(arguments.begin(), arguments.end(), "--");
  std::vector<std::string> reversed(arguments.begin(), double_dash);
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    text = app.help("", CLI::AppFormatMode::All);
    return Parsed::kHelp;
  } catch (const CLI::ParseError& error) {
    text = InOneLine(error.what());
    return Parsed::kUsageError;
  }
  if (version) return Parsed::kVersion;

  if (palette->parsed() && !export_palette->parsed() && !import_palette->parsed()) {
    text = "palette takes export or import";
    return Parsed::kUsageError;
  }
  if (palette->parsed()) {
    options.command = "palette";
    const bool exporting = export_palette->parsed();
    options.paths = {exporting ? "export" : "import", palette_path};
    if (exporting) {
      const std::string bank_name = Upper(palette_bank);
      options.bank_1p = bank_name != "2P";
      options.bank_2p = bank_name != "1P";
    } else {
      options.palette_bank = BankNamed(import_bank);
    }
    return Parsed::kRun;
  }
  CLI::App* chosen = info->parsed()      ? info
                     : convert->parsed() ? convert
                     : pack->parsed()    ? pack
                                         : nullptr;
  if (chosen == nullptr) {
    text = "no command given: korvadsp info|convert|pack|palette ...";
    return Parsed::kUsageError;
  }
  options.command = chosen->get_name();
  if (double_dash != arguments.end())
    options.paths.insert(options.paths.end(), double_dash + 1, arguments.end());
  if (options.paths.empty()) {
    text = options.command == "pack" ? "no PNG given" : "no PATH given";
    return Parsed::kUsageError;
  }
  if (options.command == "pack") {
    if (options.data_root.empty()) {
      text = "pack needs --into DATAROOT";
      return Parsed::kUsageError;
    }
    if (!options.base_name.empty() && options.paths.size() > 1) {
      text = "--name names the DSP file of one PNG only";
      return Parsed::kUsageError;
    }
    options.palette_from_png = !palette_from_png.empty();
    options.colour_bank_given = !colour_bank.empty();
    options.colour_bank = BankNamed(colour_bank);
    options.palette_bank = BankNamed(palette_from_png);
  }
  if (options.command == "convert") {
    if (options.output_folder.empty()) {
      text = "convert needs -o DIR";
      return Parsed::kUsageError;
    }
    if (options.output_folder == "-") {
      text = "-o takes a folder, not \"-\" (pictures are never written to standard output)";
      return Parsed::kUsageError;
    }
    const std::string bank_name = Upper(bank);
    options.bank_1p = bank_name != "2P";
    options.bank_2p = bank_name != "1P";
    options.format = Upper(format) == "BMP" ? Format::kBmp : Format::kPng;
    options.max_pixels = std::strtoull(max_pixels.c_str(), nullptr, 10);
    if (options.transparent && options.format != Format::kPng) {
      text = "--transparent needs --format png";
      return Parsed::kUsageError;
    }
  }
  if (options.json && options.verbose) {
    text = "--json and --verbose do not go together";
    return Parsed::kUsageError;
  }
  return Parsed::kRun;
}

}  // namespace korvadsp

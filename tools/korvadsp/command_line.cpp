#include "tools/korvadsp/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>

#include "tools/korvadsp/paths.h"

namespace korvadsp {
namespace {

constexpr const char* kDescription =
    "korvadsp: DSP pictures of a data set as PNG or BMP files, each made by the\n"
    "korvaDSP plug-in itself.\n"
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

  CLI::App* chosen = info->parsed() ? info : convert->parsed() ? convert : nullptr;
  if (chosen == nullptr) {
    text = "no command given: korvadsp info|convert PATH...";
    return Parsed::kUsageError;
  }
  options.command = chosen->get_name();
  if (double_dash != arguments.end())
    options.paths.insert(options.paths.end(), double_dash + 1, arguments.end());
  if (options.paths.empty()) {
    text = "no PATH given";
    return Parsed::kUsageError;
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

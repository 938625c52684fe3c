#include "tools/korvadsp/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <thread>

#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

// convert -j: more threads than this only wait for the disk.
constexpr int kMostJobs = 256;

// The core count, at least 1: -j's default.
int CoresOfThisMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// Said through Tr as the help is made (ParseArguments runs after StartMessages).
constexpr const char* kDescription = TrLater(
    "korvadsp: DSP pictures of a data set as PNG or BMP files, or one sprite sheet,\n"
    "each made by the korvaDSP plug-in itself; edited pictures, sheets and palettes\n"
    "back into the data set.\n"
    "\n"
    "PATH is a DSP file, or a data root: then every DSP file below it that the\n"
    "plug-in takes. Paths alone (korvadsp PATH...) convert each PATH in both banks\n"
    "with a gallery into a folder beside it: NAME_png for NAME.DSP, DATA_png for DATA.\n"
    "korvadsp help COMMAND tells of one command.\n");

constexpr const char* kFooter = TrLater(
    "Exit status: 0 when nothing failed, 1 when something did or when convert\n"
    "left no picture at all, 2 for a command line not understood, 130 when\n"
    "stopped by Ctrl-C (128 and the signal's number for SIGTERM and SIGHUP).\n");

// Takes "1p", "2p" or "both" in any letter case.
std::string CheckBank(const std::string& value) {
  const std::string bank = Upper(value);
  return bank == "1P" || bank == "2P" || bank == "BOTH"
             ? std::string()
             : Formatted(Tr("takes 1p, 2p or both, not \"%s\""), value.c_str());
}

std::string CheckMaxPixels(const std::string& value) {
  char* end = nullptr;
  const unsigned long long cap =
      value.empty() || value[0] == '-' ? 0 : std::strtoull(value.c_str(), &end, 10);
  return cap == 0 || end == nullptr || *end != '\0'
             ? Formatted(Tr("takes a number of pixels above 0, not \"%s\""), value.c_str())
             : std::string();
}

// A whole number from `lowest` to `highest`, in words when it is not one.
CLI::Validator WholeNumber(int lowest, int highest) {
  return CLI::Validator(
      [lowest, highest](const std::string& value) {
        const bool digits = !value.empty() && value.size() <= 9 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const long number = digits ? std::strtol(value.c_str(), nullptr, 10) : -1;
        return number >= lowest && number <= highest
                   ? std::string()
                   : Formatted(Tr("takes a whole number from %d to %d, not \"%s\""), lowest,
                               highest, value.c_str());
      },
      "", "number");
}

std::string CheckOneBank(const std::string& value) {
  const std::string bank = Upper(value);
  return bank == "1P" || bank == "2P" ? std::string()
                                      : Formatted(Tr("takes 1p or 2p, not \"%s\""), value.c_str());
}

#ifndef _WIN32
std::string CheckNamesOnDisk(const std::string& value) {
  return value == "locale" || value == "cp932"
             ? std::string()
             : Formatted(Tr("takes locale or cp932, not \"%s\""), value.c_str());
}
#endif

Bank BankNamed(const std::string& value) { return Upper(value) == "2P" ? Bank::k2P : Bank::k1P; }

std::string CheckFormat(const std::string& value) {
  const std::string format = Upper(value);
  return format == "PNG" || format == "BMP"
             ? std::string()
             : Formatted(Tr("takes png or bmp, not \"%s\""), value.c_str());
}

// CLI11's words on one line, in the tool's own lower case; a validator's
// words follow the option's name ("--bank: takes 1p, 2p or both, ...").
std::string InOneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\n', ' ');
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] += 'a' - 'A';
  return message;
}

constexpr const char* kCommands[] = {"info", "convert", "sheet", "pack", "palette"};
constexpr const char* kPaletteActions[] = {"export", "import"};

bool IsOneOf(const std::string& word, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return word == name; });
}

bool IsCommand(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands),
                     [&](const char* name) { return word == name; });
}

// The command and sub-command words of a command line ("palette", "export"),
// before "--" and after the options that come before the command.
std::vector<std::string> CommandWords(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (words.empty() && IsCommand(argument)) {
      words.push_back(argument);
    } else if (words.size() == 1 && words[0] == "palette" &&
               IsOneOf(argument, {kPaletteActions[0], kPaletteActions[1]})) {
      words.push_back(argument);
      break;
    } else if (!words.empty() && words[0] != "palette") {
      break;
    }
  }
  return words;
}

// The edits that turn one word into the other (Levenshtein).
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Every option name of the command in effect and of the program itself,
// with its dashes: "--format", "-o".
std::vector<std::string> OptionNamesOf(const CLI::App& app, const std::vector<std::string>& words) {
  std::vector<const CLI::App*> apps = {&app};
  for (const std::string& word : words) apps.push_back(apps.back()->get_subcommand(word));
  std::vector<std::string> names;
  for (const CLI::App* each : apps) {
    for (const CLI::Option* option : each->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
  }
  return names;
}

// The first word of the command line that looks like an option and is none
// of `names` ("--forma", or "--forma=png" as "--forma"); empty when there is none.
std::string FirstUnknownOption(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& names) {
  auto known = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument.size() < 2 || argument[0] != '-') continue;
    if (argument[1] == '-') {
      const std::string name = argument.substr(0, argument.find('='));
      if (!known(name)) return name;
    } else if (!known(argument.substr(0, 2))) {
      return argument.substr(0, 2);  // a bundle ("-qf") is judged by its first letter
    }
  }
  return "";
}

// "unknown option --forma; did you mean --format?"
std::string UnknownOptionWords(const std::string& unknown, const std::vector<std::string>& names) {
  std::string nearest;
  std::size_t best = std::string::npos;
  for (const std::string& name : names) {
    // A letter ("-x") is too short to be a slip of another.
    if (unknown.size() <= 2 || name.size() <= 2) continue;
    const std::size_t distance = EditDistance(unknown, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  // A third of the word may be mistyped and still be taken for a slip.
  if (!nearest.empty() && best > 0 && best <= std::max<std::size_t>(2, unknown.size() / 3))
    return Formatted(Tr("unknown option %s; did you mean %s?"), unknown.c_str(), nearest.c_str());
  return Formatted(Tr("unknown option %s"), unknown.c_str());
}

// CLI11's "--output: At Most 1 required but received 2" and "--output: 1
// required DIR missing", in words that say what to do.
std::string ValueCountWords(const std::string& message) {
  const std::size_t colon = message.find(':');
  const std::size_t last_space = message.rfind(' ');
  if (colon == std::string::npos || last_space == std::string::npos) return InOneLine(message);
  const std::string name = message.substr(0, colon);
  if (message.find("At Most") != std::string::npos)
    return Formatted(Tr("%s given %s times; it takes one value"), name.c_str(),
                     message.substr(last_space + 1).c_str());
  const std::size_t required = message.find(" required ");
  if (required != std::string::npos && message.compare(last_space, 8, " missing") == 0) {
    const std::string type = message.substr(required + 10, last_space - required - 10);
    return type.empty() ? Formatted(Tr("%s needs a value"), name.c_str())
                        : Formatted(Tr("%s needs a value (%s)"), name.c_str(), type.c_str());
  }
  return InOneLine(message);
}

// "-" stands for standard input or output in many tools; not in this one.
// `refusal` says what to name instead.
std::string RefuseDash(const std::vector<std::string>& paths, const char* refusal) {
  return std::find(paths.begin(), paths.end(), "-") == paths.end() ? std::string() : refusal;
}
}  // namespace

Parsed ParseArguments(const std::vector<std::string>& arguments, Options& options,
                      std::string& text) {
  CLI::App app(Tr(kDescription), "korvadsp");
  app.footer(Tr(kFooter));
  app.get_formatter()->column_width(28);
  // CLI11's own words in the help; the subcommands share the formatter and
  // take the option group from here.
  for (const char* label : {TrLater("Usage"), TrLater("OPTIONS"), TrLater("SUBCOMMAND"),
                            TrLater("Positionals"), TrLater("REQUIRED"), TrLater("Excludes")}) {
    app.get_formatter()->label(label, Tr(label));
  }
  app.option_defaults()->group(Tr("Options"));
  app.set_help_flag("-h,--help", Tr("print this help and exit"));
  app.require_subcommand(0, 1);
  bool version = false;
  std::string names_on_disk;
  app.add_flag("--version", version, Tr("print the version and exit"));
#ifndef _WIN32
  app.add_option("--code-page", options.code_page,
                 Tr("the code page of the data set's names and\n"
                    "DSP.LST (default 932)"))
      ->type_name("N");
  app.add_option("--names", names_on_disk,
                 Tr("how names on disk are written: locale (the\n"
                    "locale's encoding), cp932 (bytes of the data\n"
                    "set's code page, as an archive of Japanese\n"
                    "Windows unpacks); default: the locale's, and\n"
                    "the code page's for a name only it can read"))
      ->type_name("locale|cp932")
      ->check(CLI::Validator(CheckNamesOnDisk, "", "names"));
#endif
#ifdef _WIN32
  app.add_option("--plugin", options.plugin_file,
#ifdef _WIN64
                 Tr("the plug-in to load (default korvaDSP.sph beside korvadsp.exe)"))
#else
                 Tr("the plug-in to load (default korvaDSP.spi beside korvadsp.exe)"))
#endif
      ->type_name("FILE");
#endif

  CLI::App* info = app.add_subcommand(
      "info", Tr("tells, per DSP file, whether its data set takes it, its size, which DSP.LST\n"
                 "served, whether CHAR.PAL holds both banks, and whether the DSP file is\n"
                 "shorter or longer than its cells"));
  info->fallthrough();
  info->add_option("PATH", options.paths, Tr("DSP files or data roots"))->type_name("");
  info->add_flag("-v,--verbose", options.verbose,
                 Tr("every file's facts, not only the summary\n"
                    "and the files in trouble"));
  CLI::Option* info_verbose = info->get_option("--verbose");
  CLI::Option* info_json = info->add_flag(
      "--json", options.json, Tr("every file's facts as one JSON document,\nfor scripts"));
  info->add_flag("-q,--quiet", options.quiet,
                 Tr("no summary: only the files in trouble, which\nare never hidden"))
      ->excludes(info_verbose)
      ->excludes(info_json);

  CLI::App* convert = app.add_subcommand(
      "convert", Tr("writes FOO.1p.EXT and/or FOO.2p.EXT per DSP file FOO into DIR (below a data\n"
                    "root, in the same sub-folders)"));
  convert->fallthrough();
  convert->add_option("PATH", options.paths, Tr("DSP files or data roots"))->type_name("");
  convert
      ->add_option("-o,--output", options.output_folder,
                   Tr("where the pictures go (made when missing);\n"
                      "\"-\": one picture to standard output"))
      ->type_name("DIR");
  std::string bank = "1p";
  convert
      ->add_option("-b,--bank", bank,
                   Tr("the palette bank: the tool holds \"1\" or \"2\"\n"
                      "for the plug-in (default 1p)"))
      ->type_name("1p|2p|both")
      ->check(CLI::Validator(CheckBank, "", "bank"));
  std::string format = "png";
  convert
      ->add_option("--format", format,
                   Tr("png: 4-bit indexed, the 16 colours as its\n"
                      "palette; bmp: the DIB as the plug-in hands\n"
                      "it over (default png)"))
      ->type_name("png|bmp")
      ->check(CLI::Validator(CheckFormat, "", "format"));
  convert->add_flag("-t,--transparent", options.transparent,
                    Tr("colour index 0 transparent (png only)"));
  std::string convert_scale = "1";
  convert
      ->add_option("--scale", convert_scale,
                   Tr("each pixel as N x N pixels, for a screen\n"
                      "(png only; pack takes it back; default 1)"))
      ->type_name("N")
      ->check(WholeNumber(1, kLargestScale));
  convert->add_flag("-f,--force", options.force, Tr("overwrite pictures that are there already"));
  convert->add_flag("-g,--gallery", options.gallery,
                    Tr("also write DIR/index.html showing every\npicture in DIR"));
  CLI::Option* convert_quiet = convert->add_flag(
      "-q,--quiet", options.quiet, Tr("no progress bar, no line per picture, no summary"));
  convert->add_flag("-n,--dry-run", options.dry_run,
                    Tr("say which pictures would be made, make none"));
  convert
      ->add_flag("--json", options.json,
                 Tr("what became of every file as one JSON\n"
                    "document instead of a line per picture"))
      ->excludes(convert_quiet);
  convert
      ->add_option("--only", options.only,
                   Tr("only the DSP files whose path below the data\n"
                      "root (DSP/ROBOT.DSP) matches GLOB: * any\n"
                      "characters of a name, ? one; letter case\n"
                      "aside; repeatable"))
      ->type_name("GLOB")
      ->allow_extra_args(false);
  std::string max_pixels = std::to_string(kDefaultMaxPixels);
  std::string jobs = std::to_string(std::min(CoresOfThisMachine(), kMostJobs));
  convert
      ->add_option("-j,--jobs", jobs,
                   Tr("make N pictures at once, on N threads; the\n"
                      "files and every word are those of one\n"
                      "(default: the machine's cores)"))
      ->type_name("N")
      ->check(WholeNumber(1, kMostJobs));
  convert
      ->add_option("--max-pixels", max_pixels,
                   Tr("fail a picture of more than N pixels instead\n"
                      "of asking the plug-in for it (default\n"
                      "268435456, 16384 x 16384)"))
      ->type_name("N")
      ->check(CLI::Validator(CheckMaxPixels, "", "max-pixels"));

  CLI::App* sheet = app.add_subcommand(
      "sheet", Tr("lays every picture of DATAROOT, in one bank, out in one 4-bit indexed PNG,\n"
                  "FILE.png, and writes FILE.json beside it: each picture's frame, named by\n"
                  "its DSP file's path below the data root (DSP/ROBOT.DSP), in the \"hash\"\n"
                  "layout of sprite tools. pack takes FILE.json back"));
  sheet->fallthrough();
  sheet->add_option("DATAROOT", options.paths, Tr("the data set"))->type_name("");
  sheet
      ->add_option("-o,--output", options.sheet_file,
                   Tr("the sheet to write (FILE.json beside it)"))
      ->type_name("FILE.png");
  std::string sheet_bank = "1p";
  sheet->add_option("-b,--bank", sheet_bank, Tr("the palette bank (default 1p)"))
      ->type_name("1p|2p")
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  std::string scale = "1";
  sheet->add_option("--scale", scale, Tr("each pixel as N x N pixels (default 1)"))
      ->type_name("N")
      ->check(WholeNumber(1, kLargestSheetScale));
  std::string columns = "0";
  sheet
      ->add_option("--columns", columns,
                   Tr("N pictures to a row (default: the fewest\nfor a square grid)"))
      ->type_name("N")
      ->check(WholeNumber(1, 1000000));
  std::string padding = "0";
  sheet->add_option("--padding", padding, Tr("N pixels between two pictures (default 0)"))
      ->type_name("N")
      ->check(WholeNumber(0, kLargestSheetPadding));
  sheet->add_flag("-f,--force", options.force, Tr("overwrite FILE.png and FILE.json"));
  sheet->add_flag("-q,--quiet", options.quiet, Tr("no progress bar, no line per picture"));
  std::string sheet_max_pixels = std::to_string(kDefaultMaxPixels);
  sheet
      ->add_option("--max-pixels", sheet_max_pixels,
                   Tr("fail a sheet of more than N pixels (default\n268435456)"))
      ->type_name("N")
      ->check(CLI::Validator(CheckMaxPixels, "", "max-pixels"));

  CLI::App* pack = app.add_subcommand(
      "pack", Tr("turns each PNG (or every PNG below a folder) back into DATAROOT/NAME/BASE.DSP\n"
                 "and lists it in the pattern list that the plug-in reads. Each colour used\n"
                 "becomes the bank's entry of that colour. A PNG made by convert knows its DSP\n"
                 "file; any other finds the one BASE.DSP below DATAROOT, BASE being its name\n"
                 "without .png and a .1p or .2p suffix, or takes its folder below the folder\n"
                 "given. A sprite sheet's FILE.json (korvadsp sheet) brings each of its frames\n"
                 "back as a PNG of its own into the DSP file it names. Every file is replaced\n"
                 "whole, or nothing is"));
  pack->fallthrough();
  pack->add_option("PNG", options.paths,
                   Tr("PNG files, or folders of them, in a bank's\ncolours; or sheets' FILE.json"))
      ->type_name("");
  pack->add_option("--into", options.data_root, Tr("the data set to change"))
      ->type_name("DATAROOT");
  pack->add_option("--folder", options.folder, Tr("the DSP file's folder below DATAROOT"))
      ->type_name("NAME");
  pack->add_option("--name", options.base_name, Tr("the DSP file's base name (one PNG only)"))
      ->type_name("BASE");
  pack->add_flag("-f,--force", options.force, Tr("replace a DSP file that is there already"));
  pack->add_flag("--resize-entry", options.resize_entry,
                 Tr("rewrite the numbers of a listed entry of another size"));
  std::string palette_from_png;
  pack->add_option("--palette-from-png", palette_from_png,
                   Tr("the PNG's first 16 colours into that bank of CHAR.PAL"))
      ->type_name("1p|2p")
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  std::string colour_bank;
  pack->add_option("-b,--bank", colour_bank,
                   Tr("the bank whose colours the PNGs have, when neither a PNG's name\n"
                      "(.1p.png, .2p.png) nor its record says, and both banks hold them"))
      ->type_name("1p|2p")
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  pack->add_flag("--round", options.round,
                 Tr("colours to the nearest 5-bit step instead of refusing components that\n"
                    "are not multiples of 8 up to 248"));
  pack->add_flag("--no-wait", options.no_wait,
                 Tr("fail at once when another run is changing the data set, instead of\n"
                    "waiting for it"));
  pack->add_flag("-n,--dry-run", options.dry_run, Tr("say what would change, change nothing"));
  pack->add_flag("-q,--quiet", options.quiet, Tr("say nothing unless something fails"));

  CLI::App* palette = app.add_subcommand(
      "palette", Tr("CHAR.PAL's banks as a GIMP palette (.gpl), a JASC-PAL (.pal), an Adobe\n"
                    "colour table (.act), RRGGBB lines (.hex) or an indexed PNG swatch (.png), by\n"
                    "the file's extension, and one bank back; a file of 32 colours holds both\n"
                    "banks, 1P first"));
  palette->require_subcommand(0, 1);
  std::string palette_bank = "1p";
  CLI::App* export_palette = palette->add_subcommand("export", Tr("writes FILE from CHAR.PAL"));
  export_palette->add_option("DATAROOT", options.data_root, Tr("the data set"))
      ->type_name("")
      ->required();
  export_palette->add_option("-o,--output", options.palette_file, Tr("the palette file to write"))
      ->type_name("FILE")
      ->required();
  export_palette->add_option("-b,--bank", palette_bank, Tr("the banks to write (default 1p)"))
      ->type_name("1p|2p|both")
      ->check(CLI::Validator(CheckBank, "", "bank"));
  export_palette->add_flag("-f,--force", options.force, Tr("overwrite FILE when it is there"));
  export_palette->add_flag("-q,--quiet", options.quiet, Tr("say nothing unless something fails"));
  CLI::App* import_palette =
      palette->add_subcommand("import", Tr("writes one bank of CHAR.PAL from FILE"));
  import_palette
      ->add_option("FILE", options.palette_file, Tr("a .gpl, .pal, .act, .hex or .png file"))
      ->type_name("")
      ->required();
  import_palette->add_option("--into", options.data_root, Tr("the data set to change"))
      ->type_name("DATAROOT")
      ->required();
  std::string import_bank;
  import_palette->add_option("-b,--bank", import_bank, Tr("the bank to write"))
      ->type_name("1p|2p")
      ->required()
      ->check(CLI::Validator(CheckOneBank, "", "bank"));
  import_palette->add_flag("-f,--force", options.force, Tr("replace a read-only CHAR.PAL"));
  import_palette->add_flag("--round", options.round,
                           Tr("colours to the nearest 5-bit step instead of refusing"));
  import_palette->add_flag("--no-wait", options.no_wait,
                           Tr("fail at once when another run is changing the data set"));
  import_palette->add_flag("-n,--dry-run", options.dry_run, Tr("say what would change"));
  import_palette->add_flag("-q,--quiet", options.quiet, Tr("say nothing unless something fails"));

  // The heading the commands are listed under; a command's help flag is made
  // before it takes the option group of the command above it.
  for (CLI::App* command : {info, convert, sheet, pack, palette, export_palette, import_palette}) {
    command->group(Tr("Subcommands"));
    command->get_help_ptr()->group(Tr("Options"));
  }

  if (!arguments.empty() && arguments[0] == "help") {
    // "help convert" is "convert --help", "help palette export" that of export.
    const CLI::App* topic = &app;
    std::string above;  // the words before the topic's own, for its usage line
    for (std::size_t at = 1; at < arguments.size(); ++at) {
      const auto subcommands = topic->get_subcommands({});
      const auto found =
          std::find_if(subcommands.begin(), subcommands.end(),
                       [&](const CLI::App* each) { return each->get_name() == arguments[at]; });
      if (found == subcommands.end()) {
        text = Formatted(Tr("help knows no command \"%s\""), arguments[at].c_str());
        return Parsed::kUsageError;
      }
      above += above.empty() ? topic->get_name() : " " + topic->get_name();
      topic = *found;
    }
    text = topic == &app ? app.help("", CLI::AppFormatMode::All) : topic->help(above);
    return Parsed::kHelp;
  }

  // Paths alone, as a drop on the program or "Open with" passes them.
  if (!arguments.empty() && !IsCommand(arguments[0]) && arguments[0][0] != '-') {
    const auto missing =
        std::find_if(arguments.begin(), arguments.end(), [](const std::string& path) {
          return path.empty() || path[0] == '-' || !PathExists(ResolveLetterCase(path));
        });
    if (missing == arguments.end()) {
      options.command = "convert";
      options.dropped = true;
      options.paths = arguments;
      options.bank_1p = options.bank_2p = true;
      options.gallery = true;
      options.jobs = std::min(CoresOfThisMachine(), kMostJobs);
      return Parsed::kRun;
    }
    const std::string& first = arguments[0];
    const bool looks_like_a_path = first.find_first_of("/\\.") != std::string::npos;
    text =
        looks_like_a_path || missing != arguments.begin()
            ? Formatted(Tr("%s: no such file or folder"), missing->c_str())
            : Formatted(Tr("unknown command \"%s\" (info, convert, sheet, pack, palette or help)"),
                        first.c_str());
    return Parsed::kUsageError;
  }

  // Everything after "--" is a PATH. CLI11 2.1 hands what follows "--" to the
  // parent once a subcommand's positional has been read, so it is split off here.
  const auto double_dash = std::find(arguments.begin(), arguments.end(), "--");
  std::vector<std::string> reversed(arguments.begin(), double_dash);
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // "convert --help" is convert's help; --help alone that of every command.
    text = CommandWords(arguments).empty() ? app.help("", CLI::AppFormatMode::All) : app.help();
    return Parsed::kHelp;
  } catch (const CLI::ExtrasError& error) {
    const std::vector<std::string> names = OptionNamesOf(app, CommandWords(arguments));
    const std::string unknown =
        FirstUnknownOption(std::vector<std::string>(arguments.begin(), double_dash), names);
    text = unknown.empty() ? InOneLine(error.what()) : UnknownOptionWords(unknown, names);
    return Parsed::kUsageError;
  } catch (const CLI::ArgumentMismatch& error) {
    text = ValueCountWords(error.what());
    return Parsed::kUsageError;
  } catch (const CLI::ParseError& error) {
    text = InOneLine(error.what());
    return Parsed::kUsageError;
  }
  if (version) return Parsed::kVersion;
  if (!names_on_disk.empty())
    options.names_on_disk =
        names_on_disk == "cp932" ? NamesOnDisk::kCodePage : NamesOnDisk::kLocale;

  if (palette->parsed() && !export_palette->parsed() && !import_palette->parsed()) {
    text = Tr("palette takes export or import");
    return Parsed::kUsageError;
  }
  if (palette->parsed()) {
    options.command = "palette";
    const bool exporting = export_palette->parsed();
    options.palette_action = exporting ? PaletteAction::kExport : PaletteAction::kImport;
    const std::string dash =
        RefuseDash({options.palette_file},
                   Tr("\"-\" is no file here: name a palette file (standard input is not read)"));
    if (!dash.empty()) {
      text = dash;
      return Parsed::kUsageError;
    }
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
                     : sheet->parsed()   ? sheet
                     : pack->parsed()    ? pack
                                         : nullptr;
  if (chosen == nullptr) {
    text = Tr("no command given: korvadsp info|convert|sheet|pack|palette|help ...");
    return Parsed::kUsageError;
  }
  options.command = chosen->get_name();
  if (double_dash != arguments.end())
    options.paths.insert(options.paths.end(), double_dash + 1, arguments.end());
  if (options.paths.empty()) {
    text = options.command == "pack"    ? Tr("no PNG given")
           : options.command == "sheet" ? Tr("no DATAROOT given")
                                        : Tr("no PATH given");
    return Parsed::kUsageError;
  }
  const std::string dash = RefuseDash(
      options.paths,
      options.command == "pack"
          ? Tr("\"-\" is no file here: name PNG files (standard input is not read)")
          : Tr("\"-\" is no file here: name DSP files or data roots (standard input is not read)"));
  if (!dash.empty()) {
    text = dash;
    return Parsed::kUsageError;
  }
  if (options.command == "pack") {
    if (options.data_root.empty()) {
      text = Tr("pack needs --into DATAROOT");
      return Parsed::kUsageError;
    }
    if (!options.base_name.empty() && options.paths.size() > 1) {
      text = Tr("--name names the DSP file of one PNG only");
      return Parsed::kUsageError;
    }
    options.palette_from_png = !palette_from_png.empty();
    options.colour_bank_given = !colour_bank.empty();
    options.colour_bank = BankNamed(colour_bank);
    options.palette_bank = BankNamed(palette_from_png);
  }
  if (options.command == "sheet") {
    if (options.paths.size() > 1) {
      text = Formatted(Tr("sheet takes one data root, not %zu paths"), options.paths.size());
      return Parsed::kUsageError;
    }
    const std::string& file = options.sheet_file;
    if (file.empty()) {
      text = Tr("sheet needs -o FILE.png");
      return Parsed::kUsageError;
    }
    if (file.size() <= 4 || Upper(file.substr(file.size() - 4)) != ".PNG" ||
        IsSeparator(file[file.size() - 5])) {
      text = Formatted(Tr("-o takes a PNG file, FILE.png, not \"%s\""), file.c_str());
      return Parsed::kUsageError;
    }
    options.sheet_bank = BankNamed(sheet_bank);
    options.scale = std::atoi(scale.c_str());
    options.columns = std::atoi(columns.c_str());
    options.padding = std::atoi(padding.c_str());
    options.max_pixels = std::strtoull(sheet_max_pixels.c_str(), nullptr, 10);
  }
  if (options.command == "convert") {
    if (options.output_folder.empty()) {
      text = Tr("convert needs -o DIR");
      return Parsed::kUsageError;
    }
    const std::string bank_name = Upper(bank);
    if (options.output_folder == kStandardOutput) {
      // One picture, and nothing else on standard output.
      const char* clash =
          bank_name == "BOTH"
              ? Tr("-o - writes one picture to standard output: -b both makes two pictures")
          : options.gallery
              ? Tr("-o - writes one picture to standard output: --gallery needs a folder")
          : options.json ? Tr("-o - writes one picture to standard output: --json writes to "
                              "standard output too")
          : options.dry_run
              ? Tr("-o - writes one picture to standard output: --dry-run writes no picture")
              : nullptr;
      if (clash != nullptr) {
        text = clash;
        return Parsed::kUsageError;
      }
    }
    options.bank_1p = bank_name != "2P";
    options.bank_2p = bank_name != "1P";
    options.format = Upper(format) == "BMP" ? Format::kBmp : Format::kPng;
    options.max_pixels = std::strtoull(max_pixels.c_str(), nullptr, 10);
    options.jobs = std::atoi(jobs.c_str());
    if (options.transparent && options.format != Format::kPng) {
      text = Tr("--transparent needs --format png");
      return Parsed::kUsageError;
    }
    options.scale = std::atoi(convert_scale.c_str());
    if (options.scale != 1 && options.format != Format::kPng) {
      text = Tr("--scale needs --format png (a BMP is the picture as the plug-in hands it over)");
      return Parsed::kUsageError;
    }
  }
  if (options.json && options.verbose) {
    text = Tr("--json and --verbose do not go together");
    return Parsed::kUsageError;
  }
  return Parsed::kRun;
}

std::string UsageHint(const std::vector<std::string>& arguments) {
  std::string command = "korvadsp";
  for (const std::string& word : CommandWords(arguments)) command += " " + word;
  return Formatted(Tr("try '%s --help'"), command.c_str());
}

std::string DropOutputFolder(const std::string& path) {
  std::string named = path;
  while (named.size() > 1 && IsSeparator(named.back())) named.pop_back();
  const std::string name = FileNameOf(named);
  const std::string base = IsFolder(named) ? name : BaseNameOf(name);
  // "DATA" stays relative: "DATA_png", not "./DATA_png".
  return FileNameOf(named) == named ? base + "_png" : Join(FolderOf(named), base + "_png");
}

}  // namespace korvadsp

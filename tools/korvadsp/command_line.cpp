#include "tools/korvadsp/command_line.h"

#include "tools/korvadsp/paths.h"

namespace korvadsp {

const char* const kUsage =
    "usage: korvadsp info PATH...\n"
    "       korvadsp convert PATH... -o DIR [options]\n"
    "\n"
    "PATH is a DSP file, or a data root: then every DSP file below it that the\n"
    "plug-in takes. Every picture is made by the plug-in itself.\n"
    "\n"
    "info     tells, per DSP file, whether its data set takes it, its size, which\n"
    "         DSP.LST served, whether CHAR.PAL holds both banks, and whether the\n"
    "         DSP file is shorter or longer than its cells.\n"
    "convert  writes FOO.1p.EXT and/or FOO.2p.EXT per DSP file FOO into DIR (below\n"
    "         a data root, in the same sub-folders).\n"
    "\n"
    "options of convert:\n"
    "  -o, --output DIR     where the pictures go (made when missing)\n"
    "  --bank 1p|2p|both    the palette bank: the tool holds \"1\" or \"2\" for the\n"
    "                       plug-in (default 1p)\n"
#ifdef _WIN32
    "  --format bmp         the DIB as the plug-in hands it over, in a .bmp file;\n"
    "                       the Windows build writes BMP only (default bmp)\n"
#else
    "  --format png|bmp     png: 4-bit indexed, the 16 colours as palette;\n"
    "                       bmp: the DIB as the plug-in hands it over (default png)\n"
    "  --transparent        colour index 0 transparent (png only)\n"
#endif
    "  --force              overwrite pictures that are there already\n"
    "  --gallery            also write DIR/index.html showing every picture\n"
    "  --quiet              no progress bar, no line per picture, no summary\n"
#ifdef _WIN32
    "  --plugin FILE        the plug-in to load (default korvaDSP.spi beside\n"
    "                       korvadsp.exe)\n"
#endif
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when nothing failed, 1 when something did, 2 for a command\n"
    "line not understood, 130 when stopped by Ctrl-C.\n";

bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::string value;
    bool has_value = false;
    if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
        argument.resize(equals);
        has_value = true;
      }
    }
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "-o" || argument == "--output") {
      if (!take_value()) return false;
      options.output_folder = value;
    } else if (argument == "--bank") {
      if (!take_value()) return false;
      const std::string bank = Upper(value);
      if (bank != "1P" && bank != "2P" && bank != "BOTH") {
        error = "--bank takes 1p, 2p or both, not \"" + value + "\"";
        return false;
      }
      options.bank_1p = bank != "2P";
      options.bank_2p = bank != "1P";
    } else if (argument == "--format") {
      if (!take_value()) return false;
      const std::string format = Upper(value);
      if (format == "BMP") {
        options.format = Format::kBmp;
      } else if (format == "PNG" && kOffersPng) {
        options.format = Format::kPng;
      } else if (format == "PNG") {
        error = "the Windows build writes BMP only: use --format bmp";
        return false;
      } else {
        error = "--format takes png or bmp, not \"" + value + "\"";
        return false;
      }
    } else if (argument == "--transparent" && kOffersPng) {
      options.transparent = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--gallery") {
      options.gallery = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--plugin" && !kOffersPng) {
      if (!take_value()) return false;
      options.plugin_file = value;
    } else if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else if (options.command.empty()) {
      options.command = argument;
    } else {
      options.paths.push_back(argument);
    }
    if (has_value && argument != "-o" && argument != "--output" && argument != "--bank" &&
        argument != "--format" && argument != "--plugin") {
      error = argument + " takes no value";
      return false;
    }
  }
  if (options.help || options.version) return true;
  if (options.command != "info" && options.command != "convert") {
    error = options.command.empty() ? "no command given"
                                    : "unknown command \"" + options.command + "\"";
    return false;
  }
  if (options.paths.empty()) {
    error = "no PATH given";
    return false;
  }
  if (options.command == "convert" && options.output_folder.empty()) {
    error = "convert needs -o DIR";
    return false;
  }
  if (options.transparent && options.format != Format::kPng) {
    error = "--transparent needs --format png";
    return false;
  }
  return true;
}

}  // namespace korvadsp

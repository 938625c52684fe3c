// korvadsp's command line: one table of options (CLI11), read into plain
// Options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {

enum class Format { kPng, kBmp };

// The largest picture convert asks the plug-in for unless told otherwise: the
// largest that pack and palette import read back (2^28 pixels, a 128 MiB
// pixel block, 16384 x 16384 pixels).
constexpr std::uint64_t kDefaultMaxPixels = kMostPngPixels;

enum class PaletteAction { kExport, kImport };

// -o -: convert writes its one picture to standard output, for a pipe.
constexpr const char* kStandardOutput = "-";

struct Options {
  std::string command;  // "info", "convert", "sheet", "pack" or "palette"
  std::vector<std::string> paths;
  // Set for a command line of paths alone (a drop on the program): each path
  // is converted on its own into a folder beside it (DropOutputFolder).
  bool dropped = false;
  // convert
  std::string output_folder;  // kStandardOutput: the one picture to standard output
  bool bank_1p = true;
  bool bank_2p = false;
  Format format = Format::kPng;
  bool transparent = false;
  bool force = false;
  bool gallery = false;
  bool quiet = false;
  // Threads that make pictures at once; 1 makes each as its turn comes.
  int jobs = 1;
  // info
  bool verbose = false;
  bool json = false;
  std::uint64_t max_pixels = kDefaultMaxPixels;
  std::vector<std::string> only;  // convert --only: globs of the paths below the data root
  // sheet
  std::string sheet_file;  // -o FILE.png
  Bank sheet_bank = Bank::k1P;
  int scale = 1;
  int columns = 0;  // 0: the fewest for a square grid
  int padding = 0;
  // pack and palette
  PaletteAction palette_action = PaletteAction::kExport;
  std::string palette_file;  // export: -o FILE; import: FILE
  std::string data_root;     // pack and palette import: --into; palette export: DATAROOT
  std::string folder;        // --folder
  std::string base_name;     // --name
  bool dry_run = false;
  bool resize_entry = false;
  bool palette_from_png = false;
  Bank palette_bank = Bank::k1P;  // --palette-from-png's bank; palette import's --bank
  bool round = false;
  bool no_wait = false;  // fail at once when another run changes the data set
  bool colour_bank_given = false;  // pack's --bank: the bank whose colours the PNG has
  Bank colour_bank = Bank::k1P;
  // all
  std::string plugin_file;
  int code_page = 0;                               // the data set's; 0: the build's default
  NamesOnDisk names_on_disk = NamesOnDisk::kAuto;  // --names (natively)
};

enum class Parsed {
  kRun,         // Options hold a command to run
  kHelp,        // `text` is the help to print
  kVersion,     // print the version
  kUsageError,  // `text` says in one line what was not understood
};

// `korvadsp help [COMMAND...]` is --help of that command.
Parsed ParseArguments(const std::vector<std::string>& arguments, Options& options,
                      std::string& text);

// The line after a usage error: the --help of the command that was given
// ("try 'korvadsp convert --help'"), or the program's.
std::string UsageHint(const std::vector<std::string>& arguments);

// Where a dropped path's pictures go: a folder beside it named after it,
// "ROBOT_png" for ROBOT.DSP and "DATA_png" for the data root DATA.
std::string DropOutputFolder(const std::string& path);

}  // namespace korvadsp

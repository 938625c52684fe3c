// korvadsp's entry: the command line read, the plug-in loaded, and the
// command run.
#include "tools/korvadsp/korvadsp.h"

#include <algorithm>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/convert.h"
#include "tools/korvadsp/commands/info.h"
#include "tools/korvadsp/commands/pack.h"
#include "tools/korvadsp/commands/palette_command.h"
#include "tools/korvadsp/commands/sheet.h"
#include "tools/korvadsp/commands/sources.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

// A drop's folder carries this file from the moment it is made: a later drop
// of the same path refreshes the folder, and a folder without it, made by
// someone else, is never written into.
constexpr const char* kDropMarkName = ".korvadsp-drop";
constexpr const char* kDropMarkText =
    "korvadsp made this folder for the pictures of a drop. Dropping the same file or folder "
    "again writes them anew here.\n";

// Whether the drop may write into `folder`: one it makes now (and marks),
// or one an earlier drop made. False, with why, otherwise.
bool ClaimDropFolder(const std::string& folder, bool& earlier_drop, std::string& why) {
  const std::string mark = Join(folder, kDropMarkName);
  earlier_drop = PathExists(folder);
  if (earlier_drop) {
    if (IsFolder(folder) && FileSize(mark) >= 0) return true;
    why = IsFolder(folder) ? Tr("is there already, made by no drop: nothing is written into it")
                           : Tr("is there already and is not a folder");
    return false;
  }
  if (!MakeFolders(folder, &why)) return false;
  if (!WriteWholeFile(mark, kDropMarkText)) {
    why = Tr("cannot be marked as the drop's own") + (" (" + mark + ")");
    RemoveEmptyFolder(folder);
    return false;
  }
  return true;
}

// Each dropped path on its own, into the folder beside it, then where the
// pictures went: the window that shows this may be all a user sees.
int ConvertDropped(const Options& dropped, std::FILE* out, std::FILE* err, bool err_is_terminal,
                   const RunHooks& hooks) {
  int status = kExitSuccess;
  std::vector<std::string> made;
  for (const std::string& path : dropped.paths) {
    if (InterruptSeen()) break;
    Options options = dropped;
    options.paths = {path};
    options.output_folder = DropOutputFolder(path);
    std::vector<Source> sources;
    const bool found = CollectSources(options.paths, sources, err);
    bool was_there = false;
    if (std::string why; !ClaimDropFolder(options.output_folder, was_there, why)) {
      std::fprintf(err, "korvadsp: %s %s\n", options.output_folder.c_str(), why.c_str());
      status = std::max(status, kExitFailures);
      continue;
    }
    // The folder is the drop's own: what is in it is made anew.
    options.force = true;
    int written = 0;
    RunHooks counting = hooks;
    counting.on_written = [&](const std::string& target) {
      ++written;
      if (hooks.on_written) hooks.on_written(target);
    };
    int converted = RunConvert(options, sources, out, err, err_is_terminal, counting);
    if (converted == kExitSuccess && !found) converted = kExitFailures;
    // A folder made for a file that gave no picture would only mislead.
    if (!was_there && written == 0) {
      RemoveFile(Join(options.output_folder, kDropMarkName));
      RemoveEmptyFolder(options.output_folder);
    }
    if (IsFolder(options.output_folder)) made.push_back(options.output_folder);
    // 0 < 1 < 128 and more: an interruption's status wins over a failure's.
    status = std::max(status, converted);
  }
  for (const std::string& folder : made) std::fprintf(out, Tr("pictures in: %s\n"), folder.c_str());
  return status;
}

// The command the arguments name, `version` for --version.
int RunCommand(const Options& options, bool version, const std::vector<std::string>& arguments,
               std::FILE* out, std::FILE* err, bool err_is_terminal, const RunHooks& hooks) {
  std::string error;

  // Editing a data set needs no picture from the plug-in.
  if (!version && (options.command == "pack" || options.command == "palette")) {
    if (!SelectCodePage(options.code_page, error)) {
      std::fprintf(err, "korvadsp: %s\n%s\n", error.c_str(), UsageHint(arguments).c_str());
      return kExitUsage;
    }
    ForgetInterrupt();
    WatchForInterrupt();
    return options.command == "pack" ? RunPack(options, out, err, hooks)
                                     : RunPalette(options, out, err, hooks);
  }

  std::string plugin_file = options.plugin_file.empty() ? DefaultPluginFile() : options.plugin_file;
  if (!LoadPlugin(plugin_file, error)) {
    if (version) {
      std::fprintf(out, "korvadsp %s\nplug-in: not loaded: %s\n", kVersion, error.c_str());
      return kExitSuccess;
    }
    std::fprintf(err, "korvadsp: %s\n", error.c_str());
    return kExitFailures;
  }
  struct Unloader {
    ~Unloader() { UnloadPlugin(); }
  } unloader;

  if (version) {
    // The plug-in's own text states the same version; it is not repeated.
    std::fprintf(out, "korvadsp %s\nplug-in: %s, interface %s, format %s %s\n", kVersion,
                 plugin_file.c_str(), PluginInformation(0).c_str(), PluginInformation(3).c_str(),
                 PluginInformation(2).c_str());
    return kExitSuccess;
  }

  if (!SelectCodePage(options.code_page, error)) {
    std::fprintf(err, "korvadsp: %s\n%s\n", error.c_str(), UsageHint(arguments).c_str());
    return kExitUsage;
  }

  if (options.dropped) {
    ForgetInterrupt();
    WatchForInterrupt();
    return ConvertDropped(options, out, err, err_is_terminal, hooks);
  }

  if (options.command == "sheet" && !IsFolder(ResolveLetterCase(options.paths[0]))) {
    std::fprintf(err,
                 Tr("korvadsp: %s: not a folder; sheet takes a data root, the folder of DSP.LST\n"),
                 options.paths[0].c_str());
    return kExitFailures;
  }
  std::vector<Source> sources;
  const bool all_found = CollectSources(options.paths, sources, err);
  if (!options.only.empty()) sources = ChooseSources(sources, options.only, err);

  if (options.command == "info") {
    const bool all_usable = DescribeFiles(sources, options, out, err);
    return all_found && all_usable ? kExitSuccess : kExitFailures;
  }

  ForgetInterrupt();
  WatchForInterrupt();
  const int status = options.command == "sheet"
                         ? RunSheet(options, sources, out, err, err_is_terminal, hooks)
                         : RunConvert(options, sources, out, err, err_is_terminal, hooks);
  return status == kExitSuccess && !all_found ? kExitFailures : status;
}

}  // namespace

std::string ShortUsage() {
  return Tr(
      "korvadsp: turns the DSP pictures of a data set into PNG files, through the korvaDSP\n"
      "plug-in.\n"
      "\n"
      "Drop a DSP file, or a data folder (the one that holds DSP.LST), on korvadsp.exe: its\n"
      "pictures, in the 1P and the 2P colours, go into a folder beside it (ROBOT_png, say),\n"
      "whose index.html shows them all.\n"
      "\n"
      "In a command prompt, \"korvadsp help\" tells the rest.\n");
}

std::string CloseWindowPrompt() { return Tr("Press any key to close this window.\n"); }

int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks) {
  Options options;
  std::string text;
  const Parsed parsed = ParseArguments(arguments, options, text);
  if (parsed == Parsed::kUsageError) {
    std::fprintf(err, "korvadsp: %s\n%s\n", text.c_str(), UsageHint(arguments).c_str());
    return kExitUsage;
  }
  if (parsed == Parsed::kHelp) {
    std::fputs(text.c_str(), out);
    return kExitSuccess;
  }
  SelectNamesOnDisk(options.names_on_disk);
  // Names are shown decoded; the progress bar fits the terminal itself.
  RunHooks shown_hooks = hooks;
  if (err_is_terminal && shown_hooks.terminal_columns == 0)
    shown_hooks.terminal_columns = TerminalColumns(err);
  // A picture on standard output goes out byte for byte.
  const bool picture_out = options.command == "convert" && options.output_folder == kStandardOutput;
  const ShownText shown_out(out, !picture_out);
  const ShownText shown_err(err);
  return RunCommand(options, parsed == Parsed::kVersion, arguments, shown_out.stream(),
                    shown_err.stream(), err_is_terminal, shown_hooks);
}

}  // namespace korvadsp

// korvadsp's entry: the command line read, the plug-in loaded, and the
// command run.
#include "tools/korvadsp/korvadsp.h"

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/convert.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/commands/info.h"
#include "tools/korvadsp/commands/pack.h"
#include "tools/korvadsp/commands/palette_command.h"
#include "tools/korvadsp/commands/sources.h"

namespace korvadsp {

int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks) {
  Options options;
  std::string text;
  const Parsed parsed = ParseArguments(arguments, options, text);
  if (parsed == Parsed::kUsageError) {
    std::fprintf(err, "korvadsp: %s\ntry 'korvadsp --help'\n", text.c_str());
    return kExitUsage;
  }
  if (parsed == Parsed::kHelp) {
    std::fputs(text.c_str(), out);
    return kExitSuccess;
  }
  const bool version = parsed == Parsed::kVersion;
  std::string error;

  // Editing a data set needs no picture from the plug-in.
  if (!version && (options.command == "pack" || options.command == "palette")) {
    if (!SelectCodePage(options.code_page, error)) {
      std::fprintf(err, "korvadsp: %s\ntry 'korvadsp --help'\n", error.c_str());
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
    std::fprintf(err, "korvadsp: %s\ntry 'korvadsp --help'\n", error.c_str());
    return kExitUsage;
  }

  std::vector<Source> sources;
  const bool all_found = CollectSources(options.paths, sources, err);

  if (options.command == "info") {
    const bool all_usable = DescribeFiles(sources, options, out, err);
    return all_found && all_usable ? kExitSuccess : kExitFailures;
  }

  ForgetInterrupt();
  WatchForInterrupt();
  const int status = RunConvert(options, sources, out, err, err_is_terminal, hooks);
  return status == kExitSuccess && !all_found ? kExitFailures : status;
}

}  // namespace korvadsp

// korvadsp's entry: the command line read, the plug-in loaded, and the
// command run.
#include "tools/korvadsp/korvadsp.h"

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/convert.h"
#include "tools/korvadsp/host.h"
#include "tools/korvadsp/info.h"
#include "tools/korvadsp/sources.h"

namespace korvadsp {

int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks) {
  Options options;
  std::string error;
  if (!ParseArguments(arguments, options, error)) {
    std::fprintf(err, "korvadsp: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, out);
    return kExitSuccess;
  }

  std::string plugin_file = options.plugin_file.empty() ? DefaultPluginFile() : options.plugin_file;
  if (!LoadPlugin(plugin_file, error)) {
    if (options.version) {
      std::fprintf(out, "korvadsp %s (plug-in not loaded: %s)\n", kToolVersion, error.c_str());
      return kExitSuccess;
    }
    std::fprintf(err, "korvadsp: %s\n", error.c_str());
    return kExitFailures;
  }
  struct Unloader {
    ~Unloader() { UnloadPlugin(); }
  } unloader;

  if (options.version) {
    std::fprintf(out, "korvadsp %s\nplug-in: %s, interface %s, format %s %s\n", kToolVersion,
                 PluginInformation(1).c_str(), PluginInformation(0).c_str(),
                 PluginInformation(3).c_str(), PluginInformation(2).c_str());
    return kExitSuccess;
  }

  std::vector<Source> sources;
  const bool all_found = CollectSources(options.paths, sources, err);

  if (options.command == "info") {
    const bool all_usable = DescribeFiles(sources, out);
    return all_found && all_usable ? kExitSuccess : kExitFailures;
  }

  ForgetInterrupt();
  WatchForInterrupt();
  const int status = RunConvert(options, sources, out, err, err_is_terminal, hooks);
  return status == kExitSuccess && !all_found ? kExitFailures : status;
}

}  // namespace korvadsp

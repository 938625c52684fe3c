#include "tools/korvadsp/commands/sources.h"

#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr int kDeepestWalk = 16;  // folders below a data root

// Why a name the walk met cannot be used: it has no exact form in the code
// page, or it would lead out of the folder it was found in. Empty when it
// can.
std::string ProblemOfName(const FolderEntry& entry, const std::string& folder,
                          const std::string& path) {
  if (!entry.representable) return NotRepresentableInCodePage();
  if (!LiesInsideByName(path, folder)) return TrLater("name leads out of its folder");
  std::string ansi_name;
  std::string why;
  if (NameInCodePage(entry.name, ansi_name, why)) return "";
  // A folder whose name has no form in the code page still reaches the
  // plug-in: by its short name, or natively and through UTF-16 exports as
  // it is.
  if (entry.is_folder && (PluginReachesAnyFolder() || !ShortFolderPath(path).empty())) return "";
  return why;
}

// Every DSP file below a data root, in name order, sub-folders last.
void WalkDataRoot(const std::string& root, const std::string& folder, const std::string& relative,
                  int depth, std::vector<Source>& sources) {
  std::vector<FolderEntry> entries;
  if (depth > kDeepestWalk || !ListFolder(folder, entries)) return;
  auto relative_of = [&](const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
  };
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !HasDspExtension(entry.name)) continue;
    const std::string path = Join(folder, entry.name);
    Source source{path, WithNativeSeparators(relative_of(entry.name)), relative, true};
    source.problem = ProblemOfName(entry, folder, path);
    if (source.problem.empty() && !LiesInsideByName(path, root)) {
      source.problem = TrLater("lies outside the data root");
    }
    // A link that leads nowhere goes to the plug-in, which finds the file missing.
    if (source.problem.empty() && entry.is_link && ExamineAccess(path) != FileAccess::kMissing &&
        !LiesInside(path, root)) {
      source.skip_reason = TrLater("a link that leads out of the data root, not followed");
    }
    sources.push_back(source);
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder || entry.is_link) continue;
    const std::string path = Join(folder, entry.name);
    const std::string problem = ProblemOfName(entry, folder, path);
    if (!problem.empty()) {
      // Nothing below it is looked at: its own name is the failure.
      Source source{path, WithNativeSeparators(relative_of(entry.name)), relative, true};
      source.problem = problem;
      sources.push_back(source);
      continue;
    }
    WalkDataRoot(root, path, relative_of(entry.name), depth + 1, sources);
  }
}

}  // namespace

bool CollectSources(const std::vector<std::string>& paths, std::vector<Source>& sources,
                    std::FILE* err) {
  bool all_found = true;
  for (const std::string& given : paths) {
    // Natively the names on disk may differ in letter case, as the plug-in allows.
    const std::string path = ResolveLetterCase(given);
    if (IsFolder(path)) {
      const std::size_t before = sources.size();
      WalkDataRoot(path, path, "", 0, sources);
      // Named as given, so that two data roots never show the same name.
      for (std::size_t i = before; i < sources.size(); ++i)
        sources[i].shown_name = Join(given, sources[i].shown_name);
      if (sources.size() == before) {
        std::fprintf(err, Tr("korvadsp: %s: no DSP file below this folder\n"), given.c_str());
        all_found = false;
      }
    } else {
      // A path that is not there is said so, not blamed on its data set.
      Source source{path, given, "", false};
      if (FileSize(path) < 0 && !PathExists(path))
        source.problem = TrLater("no such file or folder");
      sources.push_back(source);
    }
  }
  return all_found;
}

std::string PathBelowDataRoot(const Source& source) {
  const std::string name = FileNameOf(source.path);
  if (!source.found_by_walk) return FileNameOf(FolderOf(AbsolutePath(source.path))) + "/" + name;
  return source.output_folder.empty() ? name : source.output_folder + "/" + name;
}

std::vector<Source> ChooseSources(const std::vector<Source>& sources,
                                  const std::vector<std::string>& globs, std::FILE* err) {
  std::vector<Source> chosen;
  std::vector<bool> glob_matched(globs.size(), false);
  for (const Source& source : sources) {
    const std::string path = PathBelowDataRoot(source);
    bool matched = false;
    for (std::size_t i = 0; i < globs.size(); ++i) {
      if (MatchesGlob(globs[i], path)) matched = glob_matched[i] = true;
    }
    if (matched) chosen.push_back(source);
  }
  for (std::size_t i = 0; i < globs.size(); ++i) {
    if (glob_matched[i]) continue;
    std::fprintf(err,
                 Tr("korvadsp: --only %s: matches no DSP file (it is matched against the path "
                    "below the data root, DSP/ROBOT.DSP for instance)\n"),
                 globs[i].c_str());
  }
  return chosen;
}

std::vector<PluginFile> FindPluginFiles(const std::vector<Source>& sources) {
  std::vector<PluginFile> files(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& source = sources[i];
    if (!source.skip_reason.empty() || !source.problem.empty()) continue;
    files[i].file.local_path = source.path;
    if (!PluginPathOf(source.path, files[i].file.plugin_path, files[i].why)) {
      files[i].file.plugin_path.clear();
    }
  }
  return files;
}

std::vector<std::string> PluginPathsOf(const std::vector<PluginFile>& files) {
  std::vector<std::string> paths;
  for (const PluginFile& file : files) {
    if (!file.file.plugin_path.empty()) paths.push_back(file.file.plugin_path);
  }
  return paths;
}

SourceDecision DecideSource(const Source& source, const PluginFile& plugin_file, PluginWalk& walk) {
  SourceDecision decision;
  const auto refuse = [&](SourceDecision::State state, const Reason& reason) {
    decision.state = state;
    decision.reason = reason;
    return decision;
  };
  using State = SourceDecision::State;
  if (!source.skip_reason.empty()) return refuse(State::kSkipped, source.skip_reason);
  if (!source.problem.empty()) return refuse(State::kFailed, source.problem);
  if (plugin_file.file.plugin_path.empty()) return refuse(State::kFailed, plugin_file.why);
  if (!walk.IsSupported(plugin_file.file)) {
    return refuse(source.found_by_walk ? State::kSkipped : State::kFailed,
                  WhyNotTaken(ExamineDataSet(source.path)));
  }
  decision.result = walk.GetPictureInfo(plugin_file.file, decision.width, decision.height);
  if (decision.result != kSuccess) {
    return refuse(State::kFailed, DescribeResult(decision.result, source.path, nullptr));
  }
  return decision;
}

}  // namespace korvadsp

#include "tools/korvadsp/sources.h"

#include "tools/korvadsp/host.h"
#include "tools/korvadsp/paths.h"

namespace korvadsp {
namespace {

constexpr int kDeepestWalk = 16;  // folders below a data root

struct Walk {
  std::string root;
  std::vector<Source>& sources;
};

// Why a name the walk met cannot be used: it has no exact form in the code
// page, or it would lead out of the folder it was found in. Empty when it
// can.
std::string ProblemOfName(const FolderEntry& entry, const std::string& folder,
                          const std::string& path) {
  if (!entry.representable) return NotRepresentableInCodePage();
  std::string ansi_name;
  std::string why;
  if (!NameInCodePage(entry.name, ansi_name, why)) return why;
  if (!LiesInside(folder, path)) return "name leads out of its folder";
  return "";
}

// Every DSP file below a data root, in name order, sub-folders last.
void WalkFolder(const Walk& walk, const std::string& folder, const std::string& relative,
                int depth) {
  std::vector<FolderEntry> entries;
  if (depth > kDeepestWalk || !ListFolder(folder, entries)) return;
  auto relative_of = [&](const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
  };
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !HasDspExtension(entry.name)) continue;
    const std::string path = Join(folder, entry.name);
    std::string problem = ProblemOfName(entry, folder, path);
    if (problem.empty() && !LiesInside(walk.root, path)) problem = "lies outside the data root";
    walk.sources.push_back(
        {path, WithNativeSeparators(relative_of(entry.name)), relative, true, walk.root, problem});
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder) continue;
    const std::string path = Join(folder, entry.name);
    const std::string problem = ProblemOfName(entry, folder, path);
    if (!problem.empty()) {
      // Nothing below it is looked at: its own name is the failure.
      walk.sources.push_back({path, WithNativeSeparators(relative_of(entry.name)), relative, true,
                              walk.root, problem});
      continue;
    }
    WalkFolder(walk, path, relative_of(entry.name), depth + 1);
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
      WalkFolder(Walk{path, sources}, path, "", 0);
      if (sources.size() == before) {
        std::fprintf(err, "korvadsp: %s: no DSP file below this folder\n", given.c_str());
        all_found = false;
      }
    } else {
      // A path that is not there is said so, not blamed on its data set.
      const bool there = FileSize(path) >= 0 || PathExists(path);
      sources.push_back({path, given, "", false, "", there ? "" : "no such file or folder"});
    }
  }
  return all_found;
}

}  // namespace korvadsp

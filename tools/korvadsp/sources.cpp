/*
 * Turns the given paths into one flat list, in the order given: a folder is walked recursively,
 * and any other path is appended without a check that it exists.
 */
#include "tools/korvadsp/sources.h"

#include "tools/korvadsp/host.h"
#include "tools/korvadsp/paths.h"

namespace korvadsp {
namespace {

constexpr int kDeepestWalk = 16;  // folders below a data root

// Every DSP file below a data root, in name order, sub-folders last.
void WalkDataRoot(const std::string& folder, const std::string& relative, int depth,
                  std::vector<Source>& sources) {
  std::vector<FolderEntry> entries;
  // The root is depth 0, so folders 16 levels down are still read; deeper or unlistable ones add
  // nothing, silently.
  if (depth > kDeepestWalk || !ListFolder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !HasDspExtension(entry.name)) continue;
    // With relative "a/b", file X.DSP is shown as a/b/X.DSP in native separators, while its output
    // folder stays "a/b".
    const std::string shown = relative.empty() ? entry.name : relative + "/" + entry.name;
    sources.push_back({Join(folder, entry.name), WithNativeSeparators(shown), relative, true});
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder) continue;
    WalkDataRoot(Join(folder, entry.name),
                 relative.empty() ? entry.name : relative + "/" + entry.name, depth + 1, sources);
  }
}

}  // namespace

bool CollectSources(const std::vector<std::string>& paths, std::vector<Source>& sources,
                    std::FILE* err) {
  bool all_found = true;
  for (const std::string& path : paths) {
    if (IsFolder(path)) {
      const std::size_t before = sources.size();
      WalkDataRoot(path, "", 0, sources);
      // Earlier paths may have filled the list already, so only growth shows that this folder gave
      // something.
      if (sources.size() == before) {
        std::fprintf(err, "korvadsp: %s: no DSP file below this folder\n", path.c_str());
        all_found = false;
      }
    } else {
      sources.push_back({path, path, "", false});
    }
  }
  return all_found;
}

}  // namespace korvadsp

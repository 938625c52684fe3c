#include "tools/korvadsp/sources.h"

#include "tools/korvadsp/host.h"
#include "tools/korvadsp/paths.h"

namespace korvadsp {
namespace {

constexpr int kDeepestWalk = 16;  // folders below a data root

// Every DSP file below a data root, in name order, sub-folders last.
void WalkDataRoot(const std::string& root, const std::string& folder, const std::string& relative,
                  int depth, std::vector<Source>& sources) {
  std::vector<FolderEntry> entries;
  if (depth > kDeepestWalk || !ListFolder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !HasDspExtension(entry.name)) continue;
    const std::string path = Join(folder, entry.name);
    const std::string shown = relative.empty() ? entry.name : relative + "/" + entry.name;
    Source source{path, WithNativeSeparators(shown), relative, true};
    // A link that leads nowhere goes to the plug-in, which finds the file missing.
    if (entry.is_link && ExamineAccess(path) != FileAccess::kMissing && !LiesInside(path, root)) {
      source.skip_reason = "a link that leads out of the data root, not followed";
    }
    sources.push_back(source);
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.is_folder || entry.is_link) continue;
    WalkDataRoot(root, Join(folder, entry.name),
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
      WalkDataRoot(path, path, "", 0, sources);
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

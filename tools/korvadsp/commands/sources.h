// The DSP files a command works on: those named on the command line, and
// every DSP file below a data root that is named.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/korvadsp/hosts/plugin.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

// A DSP file to work on, and where its pictures go below the output folder.
struct Source {
  std::string path;           // local
  std::string shown_name;     // as given, or the data root as given and the path below it
  std::string output_folder;  // relative to DIR, "/" between names; empty for DIR itself
  bool found_by_walk;
  // Set when the walk found a name it must not use (not representable in
  // the code page, or leading out of its folder), or a path not there: the
  // file is a failure.
  std::string problem = {};
  // Set for a file the walk found and will not hand to the plug-in: a link
  // that leads out of the data root.
  std::string skip_reason = {};
};

// False when a folder given holds no DSP file; it says so on `err`. Below a
// data root, links to folders are not followed (so no loop of links can
// make the walk go round), a DSP file that is a link out of the data root
// is not read, and a name without an exact form in the code page is not
// used. A path given itself is followed wherever it leads.
bool CollectSources(const std::vector<std::string>& paths, std::vector<Source>& sources,
                    std::FILE* err);

// The path of a source below its data root, local, "/" between names: below
// the data root given for a file the walk found ("DSP/ROBOT.DSP" for
// DATA/DSP/ROBOT.DSP), its folder's name and its own for a file named itself.
// What convert --only matches and a sprite sheet names its frames by.
std::string PathBelowDataRoot(const Source& source);

// The sources whose path below the data root matches one of `globs`
// (MatchesGlob, paths.h), in their order; a glob that matches none of them
// is said so on `err`.
std::vector<Source> ChooseSources(const std::vector<Source>& sources,
                                  const std::vector<std::string>& globs, std::FILE* err);

// What the plug-in is asked about for a source: its plug-in path
// (PluginPathOf), worked out once for a run before the first question, since
// a walk (PluginWalk) looks for every file's list key from the start.
struct PluginFile {
  WalkFile file;    // its plug-in path empty when it has none
  std::string why;  // then PluginPathOf's reason
};
// One for each source, in order. A source that is skipped or has a problem
// never reaches the plug-in, and gets neither path nor reason.
std::vector<PluginFile> FindPluginFiles(const std::vector<Source>& sources);
// The plug-in paths among them, for PluginWalk.
std::vector<std::string> PluginPathsOf(const std::vector<PluginFile>& files);

// What becomes of a source before its banks are asked for, as convert
// decides it and the page shows it: a file the walk found and does not hand
// to the plug-in, or one the plug-in does not take, is skipped; a problem of
// the walk, a path the plug-in cannot be given, a file named that the
// plug-in does not take, or a size it does not report is a failure; else a
// picture of the size GetPictureInfo gave.
struct SourceDecision {
  enum class State { kPicture, kSkipped, kFailed };
  State state = State::kPicture;
  Reason reason;          // in words, for kSkipped and kFailed
  int result = kSuccess;  // GetPictureInfo's, where it failed
  int width = 0;          // pixels, for kPicture
  int height = 0;
};
SourceDecision DecideSource(const Source& source, const PluginFile& plugin_file, PluginWalk& walk);

}  // namespace korvadsp

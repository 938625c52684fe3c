// The DSP files a command works on: those named on the command line, and
// every DSP file below a data root that is named.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvadsp {

// A DSP file to work on, and where its pictures go below the output folder.
struct Source {
  std::string path;
  std::string shown_name;     // as the user knows it
  std::string output_folder;  // relative to DIR, "/" between names; empty for DIR itself
  bool found_by_walk;
};

// False when a folder given holds no DSP file; it says so on `err`.
bool CollectSources(const std::vector<std::string>& paths, std::vector<Source>& sources,
                    std::FILE* err);

}  // namespace korvadsp

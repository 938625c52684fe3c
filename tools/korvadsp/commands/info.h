// korvadsp info: per DSP file, what its data set says of it and what the
// plug-in makes of that.
//
//   default     one line on standard error per file the plug-in cannot use,
//               and a summary on standard output
//   --verbose   every file's facts on standard output, then the summary
//   --json      one JSON document of every file's facts, for scripts
#pragma once

#include <cstdio>
#include <vector>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/sources.h"

namespace korvadsp {

// What --json's document names itself; the version grows only when a key
// changes its meaning or goes, never for a key added.
constexpr const char* kInfoJsonFormat = "korvadsp-info";
constexpr int kInfoJsonVersion = 1;

// True when the plug-in can make every file's picture: taken, a usable
// entry, the file there.
bool DescribeFiles(const std::vector<Source>& sources, const Options& options, std::FILE* out,
                   std::FILE* err);

}  // namespace korvadsp

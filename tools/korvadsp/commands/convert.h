// korvadsp convert: each DSP file's pictures, in the banks asked for, made by
// the plug-in and written as PNG or BMP below the output folder; optionally a
// gallery page beside them.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/commands/sources.h"

namespace korvadsp {

// What --json's document names itself; as for info --json, the version grows
// only when a key changes its meaning or goes.
constexpr const char* kConvertJsonFormat = "korvadsp-convert";
constexpr int kConvertJsonVersion = 1;

// An exit status of korvadsp.h. With --dry-run the plug-in is asked for no
// picture and nothing is written: each picture that would be made is said.
int RunConvert(const Options& options, const std::vector<Source>& sources, std::FILE* out,
               std::FILE* err, bool err_is_terminal, const RunHooks& hooks);

}  // namespace korvadsp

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

// An exit status of korvadsp.h.
int RunConvert(const Options& options, const std::vector<Source>& sources, std::FILE* out,
               std::FILE* err, bool err_is_terminal, const RunHooks& hooks);

}  // namespace korvadsp

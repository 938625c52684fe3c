// korvadsp palette export / import: CHAR.PAL's banks out to a palette file
// that an editor opens, and one bank back (palette_files.h).
#pragma once

#include <cstdio>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/command_base.h"

namespace korvadsp {

// An exit status of korvadsp.h.
int RunPalette(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);

}  // namespace korvadsp

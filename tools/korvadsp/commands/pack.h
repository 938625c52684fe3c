// korvadsp pack: indexed PNGs back into DSP files of a data set, each listed
// in the pattern list that the plug-in reads; optionally the PNG's palette
// into a bank of CHAR.PAL. A sprite sheet's JSON (sprite_sheet.h) brings its
// frames, each cut out of the sheet and packed as a PNG of its own whose
// record names its DSP file and the sheet's bank. All the changes of a run
// are made together or not at all, through one edit session
// (edit_session.h).
#pragma once

#include <cstdio>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/command_base.h"

namespace korvadsp {

// An exit status of korvadsp.h.
int RunPack(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);

}  // namespace korvadsp

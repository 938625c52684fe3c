// korvadsp sheet: every picture of a data set, in one bank, made by the
// plug-in and laid out in one sprite sheet, FILE.png with FILE.json beside
// it (sprite_sheet.h). pack takes the two back.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/commands/sources.h"

namespace korvadsp {

// "out/sheet.json" for "out/sheet.png".
std::string SheetJsonPathOf(const std::string& png_path);

// An exit status of korvadsp.h. Both files are written whole, or neither
// when no picture could be had, the sheet would be too large, or the run
// was stopped; a picture that fails is said and left out.
int RunSheet(const Options& options, const std::vector<Source>& sources, std::FILE* out,
             std::FILE* err, bool err_is_terminal, const RunHooks& hooks);

}  // namespace korvadsp

// korvadsp: a command-line host of the plug-in. Every picture comes through
// the plug-in's own exports (IsSupported, GetPictureInfo, GetPicture with its
// progress callback); the tool never reads a DSP file's cells itself.
//
//   korvadsp info PATH...
//   korvadsp convert PATH... -o DIR [--bank 1p|2p|both] [--format png|bmp] ...
//   korvadsp sheet DATAROOT -o FILE.png [--bank 1p|2p] [--scale N] ...
//   korvadsp pack PNG|DIR|FILE.json... --into DATAROOT [--folder NAME] [--force] ...
//   korvadsp palette export DATAROOT -o FILE | palette import FILE --into DATAROOT
//   korvadsp PATH...   (a drop on the program: each PATH into PATH_png beside it)
//
// This is the dispatcher: it reads the command line and runs one command
// (commands/); what the commands share is in commands/command_base.h.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/korvadsp/commands/command_base.h"

namespace korvadsp {

// For a window that a double click on korvadsp.exe opened, in the user's
// language: what the program does and how to hand it a data set, and the
// line before it waits for a key.
std::string ShortUsage();
std::string CloseWindowPrompt();

// `arguments` without the program's name. Messages go to `out` and `err`;
// the progress bar is drawn on `err` only when `err_is_terminal`.
int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks = {});

}  // namespace korvadsp

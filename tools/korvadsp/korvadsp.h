// korvadsp: a command-line host of the plug-in. Every picture comes through
// the plug-in's own exports (IsSupported, GetPictureInfo, GetPicture with its
// progress callback); the tool never reads a DSP file's cells itself.
//
//   korvadsp info PATH...
//   korvadsp convert PATH... -o DIR [--bank 1p|2p|both] [--format png|bmp] ...
//   korvadsp PATH...   (a drop on the program: each PATH into PATH_png beside it)
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace korvadsp {

// The product's one version (converter, plug-in, archive, packages), from
// the top CMakeLists.txt.
constexpr const char* kVersion = KORVA_VERSION;

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailures = 1;       // at least one file failed
constexpr int kExitUsage = 2;          // the command line was not understood
constexpr int kExitInterrupted = 130;  // Ctrl-C: the picture in hand was stopped
// SIGTERM and SIGHUP give 128 and their number, as a shell reports them.

struct RunHooks {
  // Called for every cell the plug-in reports, before the tool answers it.
  std::function<void(int cell, int last_cell)> on_cell;
  // Called when a file of a data set is written whole under its temporary
  // name, before any file is renamed over its target; false counts as a
  // failed write.
  std::function<bool(const std::string& temporary, const std::string& target)> on_file_written;
  // The terminal's width for the progress bar; 0 asks the terminal.
  int terminal_columns = 0;
  // Called for every picture file made, once it is in place.
  std::function<void(const std::string& target)> on_written;
};

// For a window that a double click on korvadsp.exe opened, in the user's
// language: what the program does and how to hand it a data set, and the
// line before it waits for a key.
std::string ShortUsage(bool japanese);
std::string CloseWindowPrompt(bool japanese);

// `arguments` without the program's name. Messages go to `out` and `err`;
// the progress bar is drawn on `err` only when `err_is_terminal`.
int RunKorvadsp(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                bool err_is_terminal, const RunHooks& hooks = {});

}  // namespace korvadsp

// What every command shares: the product's version, the exit statuses, the
// hooks through which the tests watch a run, and the one way a run that was
// stopped says so. The dispatcher (korvadsp.h) sits on top of the commands;
// nothing below it includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/korvadsp/messages.h"

namespace korvadsp {

// The product's one version (converter, plug-in, archive, packages), from
// the top CMakeLists.txt.
constexpr const char* kVersion = KORVA_VERSION;

// Exit statuses. A run stopped by a signal (Ctrl-C, SIGTERM, SIGHUP) exits
// with 128 and the signal's number, as a shell reports it (ReportStop).
constexpr int kExitSuccess = 0;
constexpr int kExitFailures = 1;  // at least one file failed
constexpr int kExitUsage = 2;     // the command line was not understood

struct RunHooks {
  // Called for every cell the plug-in reports, before the tool answers it.
  std::function<void(int cell, int last_cell)> on_cell;
  // Called when a file of a data set is written whole under its temporary
  // name, before any file is renamed over its target; false counts as a
  // failed write.
  std::function<bool(const std::string& temporary, const std::string& target)> on_file_written;
  // The terminal's width for the progress bar; 0 asks the terminal.
  int terminal_columns = 0;
  // The clock in nanoseconds that paces the progress bar's redraws; empty:
  // the steady clock.
  std::function<std::int64_t()> now_ns;
  // Called for every picture file made, once it is in place.
  std::function<void(const std::string& target)> on_written;
};

// For a run that a signal stopped: says "korvadsp: stopped by SIGTERM" and
// `consequence` ("nothing was changed", already in the user's language) on `err`, and gives the
// exit status (128 and the signal's number).
int ReportStop(std::FILE* err, const std::string& consequence);

// A failure's words with the plug-in's result code, as standard error shows
// them: "... (result 4)"; the words alone for a result of success.
Reason WithResult(const Reason& reason, int result);

}  // namespace korvadsp

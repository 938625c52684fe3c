// The progress bar on standard error while the plug-in reports its cells.
// It also carries Ctrl-C to the plug-in: a cell reported after it asks the
// plug-in to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {

// The progress line, in at most `columns` - 1 terminal columns: the bar
// narrows, then the name keeps its end behind "...", then the bar goes.
std::string FitProgressLine(const std::string& prefix, const std::string& name, int cell, int cells,
                            int columns);

class ProgressBar : public ProgressSink {
 public:
  ProgressBar(std::FILE* err, bool shown, const RunHooks& hooks)
      : err_(err), shown_(shown), hooks_(hooks) {}

  // `prefix` ("[3/8] 1p ") and the file's name.
  void Begin(const std::string& prefix, const std::string& name);
  bool ReportCell(int cell, int last_cell) override;
  // Wipes the bar, so that a line can be printed in its place.
  void Clear();

 private:
  void Draw(int cell, int last_cell);

  std::FILE* err_;
  bool shown_;
  const RunHooks& hooks_;
  std::int64_t Now() const;

  std::string prefix_;
  std::string name_;
  int drawn_width_ = -1;  // -1: this picture's bar is not on the terminal
  std::int64_t drawn_ns_ = 0;
  bool ever_drawn_ = false;
  std::size_t line_columns_ = 0;  // the widest line drawn since the last Clear
};

}  // namespace korvadsp

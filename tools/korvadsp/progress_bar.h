// The progress bar on standard error while the plug-in reports its cells.
// It also carries Ctrl-C to the plug-in: a cell reported after it asks the
// plug-in to stop.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "tools/korvadsp/host.h"
#include "tools/korvadsp/korvadsp.h"

namespace korvadsp {

class ProgressBar : public ProgressSink {
 public:
  ProgressBar(std::FILE* err, bool shown, const RunHooks& hooks)
      : err_(err), shown_(shown), hooks_(hooks) {}

  void Begin(const std::string& label);
  bool ReportCell(int cell, int last_cell) override;
  // Wipes the bar, so that a line can be printed in its place.
  void Clear();

 private:
  void Draw(int cell, int last_cell);

  std::FILE* err_;
  bool shown_;
  const RunHooks& hooks_;
  std::string label_;
  int drawn_width_ = -1;
  std::size_t line_length_ = 0;
};

}  // namespace korvadsp

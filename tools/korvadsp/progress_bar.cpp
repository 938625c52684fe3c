/*
 * Redraws a one-line text bar in place as cells are reported, skipping draws that would not change
 * its fill, until Clear blanks the line.
 */
#include "tools/korvadsp/progress_bar.h"

#include <algorithm>
#include <cstdint>

namespace korvadsp {
namespace {

constexpr int kBarWidth = 24;

}  // namespace

void ProgressBar::Begin(const std::string& label) {
  label_ = label;
  // -1 differs from a fill of 0, so a first cell that earns no mark still draws.
  drawn_width_ = -1;
}

bool ProgressBar::ReportCell(int cell, int last_cell) {
  if (hooks_.on_cell) hooks_.on_cell(cell, last_cell);
  if (shown_) Draw(cell, last_cell);
  return !InterruptSeen();
}

void ProgressBar::Clear() {
  if (!shown_ || drawn_width_ < 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(line_length_), "");
  std::fflush(err_);
  drawn_width_ = -1;
}

void ProgressBar::Draw(int cell, int last_cell) {
  const int cells = last_cell + 1;
  // Rounds down: cell 4 with last_cell 9 fills 5 * 24 / 10 = 12 marks.
  const int filled = static_cast<int>(static_cast<std::int64_t>(cell + 1) * kBarWidth / cells);
  // The last cell draws regardless, so the final count shows.
  if (filled == drawn_width_ && cell != last_cell) return;
  drawn_width_ = filled;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  char line[512];
  const int length = std::snprintf(line, sizeof line, "\r%s [%s] %d/%d cells", label_.c_str(),
                                   bar.c_str(), cell + 1, cells);
  line_length_ = std::max<std::size_t>(line_length_, length > 0 ? length : 0);
  std::fputs(line, err_);
  std::fflush(err_);
}

}  // namespace korvadsp

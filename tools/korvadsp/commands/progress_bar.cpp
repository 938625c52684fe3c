#include "tools/korvadsp/commands/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korvadsp {
namespace {

constexpr int kWidestBar = 24;
// About ten redraws a second: many small pictures a second would otherwise
// each draw their bar, thousands of lines a terminal has to show.
constexpr std::int64_t kRedrawEveryNs = 100'000'000;
constexpr int kNarrowestBar = 8;
constexpr int kColumnsWhenUnknown = 80;
constexpr const char* kCut = "...";

// A character of local text and the columns a terminal gives it.
struct Glyph {
  std::size_t at;
  std::size_t bytes;
  int columns;
};

bool IsWide(std::uint32_t code) {
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Local text is UTF-8 in both builds: East Asian wide characters are two
// columns.
std::vector<Glyph> GlyphsOf(const std::string& text) {
  std::vector<Glyph> glyphs;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t bytes = 1;
    std::uint32_t code = byte;
    if (byte >= 0xC0 && byte < 0xF8) {
      bytes = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      code = byte & (0x7F >> bytes);
      for (std::size_t i = 1; i < bytes; ++i) {
        const auto next = at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
        if ((next & 0xC0) != 0x80) {
          bytes = 1;
          code = byte;
          break;
        }
        code = code << 6 | (next & 0x3F);
      }
    }
    glyphs.push_back({at, bytes, IsWide(code) ? 2 : 1});
    at += bytes;
  }
  return glyphs;
}

int ColumnsOf(const std::string& text) {
  int columns = 0;
  for (const Glyph& glyph : GlyphsOf(text)) columns += glyph.columns;
  return columns;
}

// The end of `text` that fits in `columns`, behind "..." when cut.
std::string KeepTail(const std::string& text, int columns) {
  if (ColumnsOf(text) <= columns) return text;
  const int room = columns - static_cast<int>(std::string(kCut).size());
  if (room <= 0) return "";
  const std::vector<Glyph> glyphs = GlyphsOf(text);
  int used = 0;
  std::size_t from = text.size();
  for (auto glyph = glyphs.rbegin(); glyph != glyphs.rend(); ++glyph) {
    if (used + glyph->columns > room) break;
    used += glyph->columns;
    from = glyph->at;
  }
  return kCut + text.substr(from);
}

}  // namespace

std::string FitProgressLine(const std::string& prefix, const std::string& name, int cell, int cells,
                            int columns) {
  // The last column stays free: writing into it wraps on some terminals.
  const int room = columns - 1;
  const std::string counts =
      " " + std::to_string(cell + 1) + "/" + std::to_string(cells) + " cells";
  auto bar_of = [&](int width) {
    const int filled = static_cast<int>(static_cast<std::int64_t>(cell + 1) * width / cells);
    return " [" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  };
  const int counts_columns = static_cast<int>(counts.size());
  const int prefix_columns = ColumnsOf(prefix);
  const int bar_width = std::clamp(room - counts_columns - 3 - prefix_columns - ColumnsOf(name),
                                   kNarrowestBar, kWidestBar);
  const std::string bar = bar_of(bar_width);
  const int name_room = room - prefix_columns - static_cast<int>(bar.size()) - counts_columns;
  if (name_room >= static_cast<int>(std::string(kCut).size()) + 4) {
    return prefix + KeepTail(name, name_room) + bar + counts;
  }
  // Too narrow for a bar: the name and the counts, or what fits of them.
  const int bare_room = room - prefix_columns - counts_columns;
  if (bare_room >= static_cast<int>(std::string(kCut).size()) + 4) {
    return prefix + KeepTail(name, bare_room) + counts;
  }
  return KeepTail(prefix + name + counts, room);
}

void ProgressBar::Begin(const std::string& prefix, const std::string& name) {
  prefix_ = prefix;
  name_ = name;
  drawn_width_ = -1;
}

bool ProgressBar::ReportCell(int cell, int last_cell) {
  if (hooks_.on_cell) hooks_.on_cell(cell, last_cell);
  if (shown_) Draw(cell, last_cell);
  return !InterruptSeen();
}

void ProgressBar::Clear() {
  if (!shown_ || drawn_width_ < 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(line_columns_), "");
  std::fflush(err_);
  drawn_width_ = -1;
  line_columns_ = 0;
}

std::int64_t ProgressBar::Now() const {
  if (hooks_.now_ns) return hooks_.now_ns();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ProgressBar::Draw(int cell, int last_cell) {
  const int cells = last_cell + 1;
  const int filled = static_cast<int>(static_cast<std::int64_t>(cell + 1) * kWidestBar / cells);
  if (filled == drawn_width_ && cell != last_cell) return;
  // The last cell of a picture whose bar is shown is drawn, so that the bar
  // ends full; any other change waits for its turn.
  const bool ends_a_shown_bar = cell == last_cell && drawn_width_ >= 0;
  const std::int64_t now = Now();
  if (!ends_a_shown_bar && ever_drawn_ && now - drawn_ns_ < kRedrawEveryNs) return;
  drawn_ns_ = now;
  ever_drawn_ = true;
  drawn_width_ = filled;
  int columns = hooks_.terminal_columns > 0 ? hooks_.terminal_columns : TerminalColumns(err_);
  if (columns <= 0) {
    const char* from_environment = std::getenv("COLUMNS");
    columns = from_environment != nullptr ? std::atoi(from_environment) : 0;
  }
  if (columns <= 0) columns = kColumnsWhenUnknown;
  const std::string line = FitProgressLine(prefix_, name_, cell, cells, columns);
  const int line_columns = ColumnsOf(line);
  // Redrawn in place: what is left of a longer line before is blanked.
  const int blank = std::max(static_cast<int>(line_columns_) - line_columns, 0);
  std::fprintf(err_, "\r%s%*s", line.c_str(), blank, "");
  if (blank > 0) std::fprintf(err_, "\r%s", line.c_str());
  line_columns_ = static_cast<std::size_t>(std::max(line_columns, static_cast<int>(line_columns_)));
  std::fflush(err_);
}

}  // namespace korvadsp

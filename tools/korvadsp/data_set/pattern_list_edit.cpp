/*
 * Plans and makes single edits to the text of a pattern list held in memory, and answers what size
 * the list gives a name. ListEditor::Plan refuses names no line can hold, looks the list key up in
 * an index of line starts, then either rewrites the numbers of the line found or appends a new
 * one. It then reads the result back with the plug-in's own line lookup and undoes the edit if the
 * size does not come out as asked. The index is only good while line starts stay put, so an edit
 * that moves them clears indexed_ and the next lookup rebuilds it. FindListedSize scans the list
 * directly instead, without an index.
 */
#include "tools/korvadsp/data_set/pattern_list_edit.h"

#include "plugin/ansi_text.h"
#include "plugin/data_set.h"

namespace korvadsp {
namespace {

constexpr char kEndOfContent = '\x1A';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kFieldSeparator = ',';

// One line of the content, as the plug-in's line reader splits it.
struct Line {
  // Offsets into the whole list, not into a line. For "A,1,1\r\n" at the start they are 0, 5 and
  // 7.
  std::size_t begin = 0;
  std::size_t text_end = 0;  // before the line end (a CR LF pair or a LF)
  std::size_t end = 0;       // after the line end
};

// Everything from the first 0x1A on is outside the content: it is neither searched nor changed,
// and new lines go in before it.
std::size_t ContentEnd(const std::string& list) {
  const std::size_t mark = list.find(kEndOfContent);
  return mark == std::string::npos ? list.size() : mark;
}

bool NextLine(const std::string& list, std::size_t content_end, std::size_t at, Line& line) {
  if (at >= content_end) return false;
  line.begin = at;
  const std::size_t feed = list.find(kLineFeed, at);
  // A line feed past the end of content does not end this line. In "A,1,1\x1AB\n" the content ends
  // at 5 and the feed is at 7, so text_end and end are both 5.
  if (feed == std::string::npos || feed >= content_end) {
    line.text_end = line.end = content_end;
    return true;
  }
  // The feed > at test keeps an empty line from looking at the byte before its own start, which at
  // offset 0 would lie outside the string.
  line.text_end = feed > at && list[feed - 1] == kCarriageReturn ? feed - 1 : feed;
  line.end = feed + 1;
  return true;
}

std::string ListKeyOf(const std::string& base_name) {
  return SplitDspPath(base_name + ".DSP").list_key;
}

// The first line that begins with the list key, by the plug-in's rule.
bool FindDecidingLine(const std::string& list, const std::string& list_key, Line& found,
                      PatternEntry& entry) {
  const std::size_t content_end = ContentEnd(list);
  Line line;
  // NextLine sets end past at whenever it returns true, so the loop advances even over empty
  // lines.
  for (std::size_t at = 0; NextLine(list, content_end, at, line); at = line.end) {
    const std::string text = list.substr(line.begin, line.text_end - line.begin);
    if (LookUpPatternEntryInLine(text, list_key, entry)) {
      found = line;
      return true;
    }
  }
  return false;
}

// Where the number that the plug-in reads from `from` on lies: its sign and
// digits, after white space.
void FindNumber(const std::string& text, std::size_t from, std::size_t& begin, std::size_t& end) {
  auto is_space = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
  begin = from;
  while (begin < text.size() && is_space(text[begin])) ++begin;
  // With no sign or digits, begin equals end, and replacing that range inserts the number: in
  // "ROBOT,,8" the width goes in at offset 6.
  end = begin;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
}

// The line's text with its width and height rewritten, every other byte kept.
std::string RewriteNumbers(const std::string& text, std::int32_t width, std::int32_t height) {
  // Positions are found in the upper-cased text up to a NUL but applied to the full text, so they
  // hold only while upper-casing keeps every byte in place. The caller must have matched the line
  // by its list key, which guarantees a first comma.
  std::string upper = text.substr(0, text.find('\0'));
  ansi_text::UpperCaseText(upper);
  const std::size_t width_at = ansi_text::FindFirstCharacter(upper, kFieldSeparator) + 1;
  std::size_t width_begin, width_end;
  FindNumber(upper, width_at, width_begin, width_end);
  const std::size_t second = ansi_text::FindFirstCharacter(upper, kFieldSeparator, width_at);
  std::string rewritten = text;
  if (second == ansi_text::kNotFound) {
    // Without a second comma the height would be read from the width's
    // number; a comma of its own gives it one.
    return rewritten.replace(width_begin, width_end - width_begin,
                             std::to_string(width) + kFieldSeparator + std::to_string(height));
  }
  std::size_t height_begin, height_end;
  FindNumber(upper, second + 1, height_begin, height_end);
  // The height goes first because it lies further right; a width of another length would shift
  // height_begin. "ROBOT,4,8" made 12 x 10 becomes "ROBOT,4,10", then "ROBOT,12,10".
  rewritten.replace(height_begin, height_end - height_begin, std::to_string(height));
  return rewritten.replace(width_begin, width_end - width_begin, std::to_string(width));
}

std::string WhyNoLineCanBeMade(const std::string& base_name) {
  if (base_name.empty()) return "an empty base name cannot be listed";
  for (const char byte : base_name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control bytes. The range covers NUL, line ends and 0x1A, each of which would cut
    // the new line short.
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
      return "a base name holding a control byte cannot be listed";
    }
  }
  if (ansi_text::FindFirstCharacter(base_name, kFieldSeparator) != ansi_text::kNotFound) {
    return "a base name holding a comma cannot be listed: the plug-in reads the width from "
           "the text after the first comma";
  }
  return "";
}

}  // namespace

// On false, width and height are left as the caller had them.
bool FindListedSize(const std::string& list, const std::string& base_name, std::int32_t& width,
                    std::int32_t& height) {
  Line line;
  PatternEntry entry;
  if (!FindDecidingLine(list, ListKeyOf(base_name), line, entry)) return false;
  width = entry.width;
  height = entry.height;
  return true;
}

void ListEditor::Index() {
  first_line_.clear();
  const std::size_t content_end = ContentEnd(list_);
  Line line;
  for (std::size_t at = 0; NextLine(list_, content_end, at, line); at = line.end) {
    const std::string key = ListKeyOfLine(list_.substr(line.begin, line.text_end - line.begin));
    // emplace keeps the first line of a key, so a later duplicate never replaces the one that
    // decides.
    if (!key.empty()) first_line_.emplace(key, line.begin);
  }
  indexed_ = true;
}

bool ListEditor::FindLine(const std::string& list_key, std::size_t& begin, std::size_t& text_end) {
  if (!indexed_) Index();
  const auto found = first_line_.find(list_key);
  if (found == first_line_.end()) return false;
  Line line;
  // The result needs no check: an indexed start lies before the end of content. Only the start is
  // stored, so the end is worked out afresh and stays right after an edit within the line.
  NextLine(list_, ContentEnd(list_), found->second, line);
  begin = line.begin;
  text_end = line.text_end;
  return true;
}

ListChange ListEditor::Plan(const std::string& base_name, std::int32_t width, std::int32_t height,
                            bool resize) {
  ListChange change;
  // An early return here carries kRefused, the default kind, with the list untouched.
  change.why = WhyNoLineCanBeMade(base_name);
  if (!change.why.empty()) return change;

  const std::string list_key = ListKeyOf(base_name);
  std::size_t begin = 0;
  std::size_t text_end = 0;
  PatternEntry entry;
  // What to put back should the plug-in not read the new size from it.
  std::size_t changed_at = 0;
  std::size_t changed_bytes = 0;
  std::string replaced;
  if (FindLine(list_key, begin, text_end) &&
      LookUpPatternEntryInLine(list_.substr(begin, text_end - begin), list_key, entry)) {
    change.listed_width = entry.width;
    change.listed_height = entry.height;
    const std::string text = list_.substr(begin, text_end - begin);
    change.line = text;
    if (entry.width == width && entry.height == height) {
      change.kind = ListChange::Kind::kListedAlready;
      return change;
    }
    if (!resize) {
      change.kind = ListChange::Kind::kSizeDiffers;
      return change;
    }
    change.line = RewriteNumbers(text, width, height);
    list_.replace(begin, text.size(), change.line);
    changed_at = begin;
    changed_bytes = change.line.size();
    replaced = text;
    // The lines after it may have moved.
    if (change.line.size() != text.size()) indexed_ = false;
    change.kind = ListChange::Kind::kResized;
  } else {
    const std::size_t content_end = ContentEnd(list_);
    const std::size_t first_feed = list_.find(kLineFeed);
    // With no line feed, find gives npos, which is not below content_end, so the style falls to CR
    // LF; a feed after the 0x1A counts as none too.
    const bool lf_only =
        first_feed < content_end && (first_feed == 0 || list_[first_feed - 1] != kCarriageReturn);
    const std::string line_end = lf_only ? "\n" : "\r\n";
    change.line = base_name + kFieldSeparator + std::to_string(width) + kFieldSeparator +
                  std::to_string(height);
    std::string added = change.line + line_end;
    std::size_t line_begin = content_end;
    // An unfinished last line must be closed first, or the new entry would run on from it. For
    // "A,1,1" the added text is "\r\nB,2,2\r\n" and line_begin moves from 5 to 7.
    if (content_end > 0 && list_[content_end - 1] != kLineFeed) {
      added = line_end + added;
      line_begin += line_end.size();
    }
    list_.insert(content_end, added);
    changed_at = content_end;
    changed_bytes = added.size();
    // Appending moves no earlier line, so the index is extended rather than rebuilt. A line
    // already indexed under the key stays in place, and the read-back below then tests that line,
    // not the new one.
    if (indexed_) first_line_.emplace(ListKeyOfLine(change.line), line_begin);
    change.kind = ListChange::Kind::kAppended;
  }

  // Whatever the list held, the plug-in must now read the new size.
  PatternEntry read;
  if (!FindLine(list_key, begin, text_end) ||
      !LookUpPatternEntryInLine(list_.substr(begin, text_end - begin), list_key, read) ||
      read.width != width || read.height != height) {
    // Undoes either edit: after a resize, replaced holds the old text; after an append it is
    // empty, so the added bytes are cut out.
    list_.replace(changed_at, changed_bytes, replaced);
    // The index may hold the start of a line that was just removed.
    indexed_ = false;
    change.kind = ListChange::Kind::kRefused;
    change.why = "the plug-in would not read " + std::to_string(width) + " x " +
                 std::to_string(height) + " cells from the edited line";
  }
  return change;
}

ListChange PlanListChange(const std::string& list, const std::string& base_name, std::int32_t width,
                          std::int32_t height, bool resize) {
  ListEditor editor(list);
  ListChange change = editor.Plan(base_name, width, height, resize);
  change.list = editor.list();
  return change;
}

}  // namespace korvadsp

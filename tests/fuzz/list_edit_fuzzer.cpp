// Fuzz target for editing a pattern list (tools/korvadsp/pattern_list_edit):
// the tool's own walk over the list's lines against the plug-in's lookup.
//
// Input: one byte of options (bit 0: Shift-JIS, bit 1: resizing allowed),
// the width and the height in cells (a byte each), the base name up to the
// first line feed, then the list's content.
//
// The sizes the tool reads for a name must be those the plug-in's
// LookUpPatternEntry reads from the same bytes on disk. An edit must leave
// the plug-in reading the new sizes, and every byte outside the deciding
// line (appended: before the end mark; resized: that line's text) as it was.
// Then changes for the names of the list's first lines and the base name, one
// after another through one ListEditor (its index kept up as it goes), must
// give the list that changes made one at a time give, and after each the
// plug-in reads every name so changed as it was planned.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_data_set.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/korvadsp/data_set/pattern_list_edit.h"

namespace {

using korva_fuzz::FuzzDataSet;
using korva_fuzz::WriteOrRemove;
using korvadsp::ListChange;

constexpr std::uint8_t kShiftJis = 0x01;
constexpr std::uint8_t kResize = 0x02;

// The plug-in's reading of `list` for `base_name`, through a file on disk.
PatternEntry PluginReads(const std::string& list, const std::string& base_name) {
  WriteOrRemove("DSP.LST", true, list);
  const DspPath split = SplitDspPath(FuzzDataSet().WindowsPath("DSP/" + base_name + ".DSP"));
  platform::File file;
  FUZZ_CHECK(OpenPatternList(file, split.folder));
  return LookUpPatternEntry(file, split.list_key);
}

bool ToolReads(const std::string& list, const std::string& base_name, PatternEntry& entry) {
  return korvadsp::FindListedSize(list, base_name, entry.width, entry.height);
}

bool IsOneName(const std::string& name) {
  return name.find('\\') == std::string::npos && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name != "." && name != "..";
}

// The base name, its letters swapped in case, and the names before the
// first comma of the list's first lines.
std::vector<std::string> NamesToChange(const std::string& list, const std::string& base_name) {
  constexpr std::size_t kMostLines = 4;
  std::vector<std::string> names = {base_name};
  std::string swapped = base_name;
  for (char& byte : swapped) {
    if (byte >= 'a' && byte <= 'z')
      byte = static_cast<char>(byte - 'a' + 'A');
    else if (byte >= 'A' && byte <= 'Z')
      byte = static_cast<char>(byte - 'A' + 'a');
  }
  names.push_back(swapped);
  std::size_t start = 0;
  for (std::size_t lines = 0; lines < kMostLines && start < list.size(); ++lines) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, std::min(list.find(',', start), end) - start);
    if (IsOneName(name)) names.push_back(name);
    start = end + 1;
  }
  return names;
}

void CheckChangesInARow(const std::string& list, const std::string& base_name, std::int32_t width,
                        std::int32_t height, bool resize) {
  korvadsp::ListEditor editor(list);
  std::string one_at_a_time = list;
  // By list key: the name last changed and the size planned for it.
  std::map<std::string, std::pair<std::string, PatternEntry>> planned;
  std::int32_t step = 0;
  for (const std::string& name : NamesToChange(list, base_name)) {
    const std::int32_t across = 1 + (width + step) % 256;
    const std::int32_t down = 1 + (height + 3 * step) % 256;
    ++step;
    const ListChange change = editor.Plan(name, across, down, resize);
    const ListChange alone = korvadsp::PlanListChange(one_at_a_time, name, across, down, resize);
    FUZZ_CHECK(change.kind == alone.kind && change.line == alone.line);
    one_at_a_time = alone.list;
    FUZZ_CHECK(editor.list() == one_at_a_time);
    if (change.kind == ListChange::Kind::kAppended || change.kind == ListChange::Kind::kResized ||
        change.kind == ListChange::Kind::kListedAlready) {
      PatternEntry entry;
      entry.width = across;
      entry.height = down;
      planned[SplitDspPath(name + ".DSP").list_key] = {name, entry};
    }
    // Each key keeps the size last planned for it, whatever came after.
    for (const auto& [key, name_and_size] : planned) {
      const PatternEntry plugin = PluginReads(editor.list(), name_and_size.first);
      FUZZ_CHECK(plugin.width == name_and_size.second.width &&
                 plugin.height == name_and_size.second.height);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const std::int32_t width = 1 + input.TakeByte();
  const std::int32_t height = 1 + input.TakeByte();
  const std::string base_name = input.TakeUntil('\n');
  const std::string list = input.TakeRest();
  platform::stand_in::SelectCodePage((options & kShiftJis) != 0
                                         ? platform::stand_in::CodePage::kShiftJis
                                         : platform::stand_in::CodePage::kSingleByte);
  // Names the plug-in's path split would cut are not names of one DSP file.
  if (!IsOneName(base_name)) return 0;
  FuzzDataSet();

  PatternEntry before;
  const bool listed = ToolReads(list, base_name, before);
  const PatternEntry plugin_before = PluginReads(list, base_name);
  FUZZ_CHECK(before.width == plugin_before.width && before.height == plugin_before.height);
  if (!listed) FUZZ_CHECK(plugin_before.width == 0 && plugin_before.height == 0);

  const ListChange change =
      korvadsp::PlanListChange(list, base_name, width, height, (options & kResize) != 0);
  switch (change.kind) {
    case ListChange::Kind::kRefused:
      FUZZ_CHECK(!change.why.empty());
      FUZZ_CHECK(change.list == list);
      return 0;
    case ListChange::Kind::kSizeDiffers:
      FUZZ_CHECK(listed && (options & kResize) == 0);
      FUZZ_CHECK(change.list == list);
      return 0;
    case ListChange::Kind::kListedAlready:
      FUZZ_CHECK(listed && before.width == width && before.height == height);
      FUZZ_CHECK(change.list == list);
      return 0;
    case ListChange::Kind::kAppended: {
      FUZZ_CHECK(!listed);
      const std::size_t end =
          list.find('\x1A') == std::string::npos ? list.size() : list.find('\x1A');
      FUZZ_CHECK(change.list.compare(0, end, list, 0, end) == 0);
      FUZZ_CHECK(change.list.size() > list.size());
      FUZZ_CHECK(change.list.compare(change.list.size() - (list.size() - end), std::string::npos,
                                     list, end, std::string::npos) == 0);
      break;
    }
    case ListChange::Kind::kResized: {
      FUZZ_CHECK(listed && (options & kResize) != 0);
      // Only bytes of one line differ: no line feed between the first and
      // the last difference.
      std::size_t first = 0;
      while (first < list.size() && first < change.list.size() && list[first] == change.list[first])
        ++first;
      std::size_t tail = 0;
      while (tail < list.size() - first && tail < change.list.size() - first &&
             list[list.size() - 1 - tail] == change.list[change.list.size() - 1 - tail])
        ++tail;
      FUZZ_CHECK(list.find('\n', first) >= list.size() - tail);
      break;
    }
  }
  const PatternEntry plugin_after = PluginReads(change.list, base_name);
  FUZZ_CHECK(plugin_after.width == width && plugin_after.height == height);
  CheckChangesInARow(list, base_name, width, height, (options & kResize) != 0);
  return 0;
}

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
#include <cstdint>
#include <string>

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
  if (base_name.find('\\') != std::string::npos || base_name.find('/') != std::string::npos ||
      base_name.find('\0') != std::string::npos || base_name == "." || base_name == "..") {
    return 0;
  }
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
  return 0;
}

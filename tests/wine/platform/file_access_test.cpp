// The real file system under the plug-in: companion names matched whatever
// their letter case, files held open elsewhere counting as missing (the
// plug-in opens with no sharing), and every file closed again before an
// export returns.
#include <string>
#include <utility>
#include <vector>

#include "platform_fixture.h"

namespace {

using wine_test::CallLookupExports;
using wine_test::DataSet;
using wine_test::Hex;
using wine_test::Join;
using wine_test::Outcome;

using FileList = std::vector<std::pair<std::string, std::string>>;  // relative path, bytes

const std::string kPalette = wine_test::PaletteBytes();

struct Expected {
  int supported;
  int info_result;
  int picture_result;
  int width;  // cells, when info_result is 0
  int height;
};

void ExpectOutcome(const Outcome& outcome, const Expected& expected, const std::string& input) {
  EXPECT_EQ(outcome.supported, expected.supported) << input;
  EXPECT_EQ(outcome.info_result, expected.info_result) << input;
  if (expected.info_result == 0) {
    EXPECT_EQ(outcome.info.width, 16 * expected.width) << input;
    EXPECT_EQ(outcome.info.height, 16 * expected.height) << input;
  }
  EXPECT_EQ(outcome.picture_result, expected.picture_result) << input;
  if (expected.picture_result == 0) {
    EXPECT_EQ(outcome.bitmap_width, 16 * expected.width) << input;
    EXPECT_EQ(outcome.bitmap_height, 16 * expected.height) << input;
  }
  EXPECT_TRUE(outcome.left_open.empty()) << input << Join(outcome.left_open);
}

using FileAccessTest = wine_test::PluginTest;

// --- Letter case of the companion names ---------------------------------------

struct NameCase {
  const char* label;
  FileList files;
  std::string path;  // as passed to the exports, below the temporary folder
  Expected expected;
};

TEST_F(FileAccessTest, FindsCompanionsWhateverTheirLetterCase) {
  const std::string dsp = wine_test::DspBytes(2);
  const NameCase cases[] = {
      {"object\\char.pal and dsp.lst",
       {{"object\\char.pal", kPalette}, {"dsp.lst", "FOO,2,1\n"}, {"DSP\\FOO.DSP", dsp}},
       "DSP\\FOO.DSP", {1, 0, 0, 2, 1}},
      {"OBJECT\\Char.Pal and Etc\\Dsp.Lst",
       {{"OBJECT\\Char.Pal", kPalette}, {"Etc\\Dsp.Lst", "FOO,2,1\n"}, {"DSP\\FOO.DSP", dsp}},
       "DSP\\FOO.DSP", {1, 0, 0, 2, 1}},
      {"etc\\dsp.lst, and the DSP file foo.dsp passed as FOO.DSP",
       {{"Object\\CHAR.PAL", kPalette}, {"etc\\dsp.lst", "FOO,2,1\n"}, {"dsp\\foo.dsp", dsp}},
       "DSP\\FOO.DSP", {1, 0, 0, 2, 1}},
      // A list at the data root opens first whatever its case, and it alone is read.
      {"Dsp.Lst at the root without FOO, beside ETC\\DSP.LST with it",
       {{"Object\\CHAR.PAL", kPalette},
        {"Dsp.Lst", "BAR,1,1\n"},
        {"ETC\\DSP.LST", "FOO,2,1\n"},
        {"DSP\\FOO.DSP", dsp}},
       "DSP\\FOO.DSP", {0, 3, 3, 0, 0}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    DataSet set;
    for (const auto& [relative, bytes] : c.files) set.Write(relative, bytes);
    ExpectOutcome(CallLookupExports(plugin_, set.PathOf(c.path), set), c.expected, c.label);
  }
}

// --- Files held open elsewhere ------------------------------------------------

constexpr DWORD kNoSharing = 0;
constexpr DWORD kFullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct HoldCase {
  const char* label;
  bool etc_list;         // besides DSP.LST at the root, ETC\DSP.LST with FOO,3,1
  bool root_list;        // DSP.LST at the root, with FOO,2,1
  std::string held;      // relative path of the file the test holds
  DWORD share_mode;      // the holder's; the plug-in is refused even by a sharing holder
  Expected while_held;
  Expected once_free;
};

TEST_F(FileAccessTest, CountsFilesHeldElsewhereAsMissing) {
  const HoldCase cases[] = {
      {"palette file held", false, true, "Object\\CHAR.PAL", kNoSharing, {0, 6, 6, 0, 0},
       {1, 0, 0, 2, 1}},
      {"palette file held with full sharing", false, true, "Object\\CHAR.PAL", kFullSharing,
       {0, 6, 6, 0, 0}, {1, 0, 0, 2, 1}},
      {"only list held", false, true, "DSP.LST", kNoSharing, {0, 6, 6, 0, 0}, {1, 0, 0, 2, 1}},
      {"only list, in ETC, held", true, false, "ETC\\DSP.LST", kNoSharing, {0, 6, 6, 0, 0},
       {1, 0, 0, 3, 1}},
      // The list at the root counts as missing, so the one in ETC is read.
      {"root list held beside ETC list", true, true, "DSP.LST", kNoSharing, {1, 0, 0, 3, 1},
       {1, 0, 0, 2, 1}},
      {"root list held with full sharing beside ETC list", true, true, "DSP.LST", kFullSharing,
       {1, 0, 0, 3, 1}, {1, 0, 0, 2, 1}},
      // Only GetPicture opens the DSP file itself.
      {"DSP file held", false, true, "DSP\\FOO.DSP", kNoSharing, {1, 0, 6, 2, 1},
       {1, 0, 0, 2, 1}},
      {"DSP file held with full sharing", false, true, "DSP\\FOO.DSP", kFullSharing,
       {1, 0, 6, 2, 1}, {1, 0, 0, 2, 1}},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.label);
    DataSet set;
    set.Write("Object\\CHAR.PAL", kPalette);
    if (c.root_list) set.Write("DSP.LST", "FOO,2,1\n");
    if (c.etc_list) set.Write("ETC\\DSP.LST", "FOO,3,1\n");
    const std::string dsp = set.Write("DSP\\FOO.DSP", wine_test::DspBytes(6));
    const std::string held = set.PathOf(c.held);
    {
      const wine_test::HeldFile holder(held, c.share_mode);
      ASSERT_TRUE(holder.held()) << Hex(held);
      ExpectOutcome(CallLookupExports(plugin_, dsp, set, held), c.while_held,
                    std::string(c.label) + ", while held");
    }
    ExpectOutcome(CallLookupExports(plugin_, dsp, set), c.once_free,
                  std::string(c.label) + ", once free");
  }
}

// While GetPicture runs, its DSP file is held with no sharing; the palette
// file and the list are closed by then.
struct ProgressProbe {
  const DataSet* set;
  std::vector<std::string> not_free;
  int calls;
};

int __stdcall NoteFilesNotFreeDuringProgress(int, int, LONG_PTR data) {
  auto* probe = reinterpret_cast<ProgressProbe*>(data);
  ++probe->calls;
  probe->not_free = wine_test::FilesNotFree(*probe->set);
  return 0;
}

TEST_F(FileAccessTest, HoldsOnlyTheDspFileWhileReportingProgress) {
  DataSet set;
  set.Write("Object\\CHAR.PAL", kPalette);
  set.Write("DSP.LST", "FOO,1,1\n");
  const std::string dsp = set.Write("DSP\\FOO.DSP", wine_test::DspBytes(1));

  ProgressProbe probe{&set, {}, 0};
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  ASSERT_EQ(plugin_.GetPicture(dsp.c_str(), 0, 0, &header, &pixels,
                               NoteFilesNotFreeDuringProgress, reinterpret_cast<LONG_PTR>(&probe)),
            0);
  LocalFree(pixels);
  LocalFree(header);
  ASSERT_EQ(probe.calls, 1);
  ASSERT_EQ(probe.not_free.size(), 1u) << Join(probe.not_free);
  EXPECT_EQ(probe.not_free[0], dsp);
  EXPECT_TRUE(wine_test::FilesNotFree(set).empty()) << Join(wine_test::FilesNotFree(set));
}

// --- Nothing stays open, whatever the outcome -------------------------------

struct OutcomeCase {
  const char* label;
  std::string palette;
  std::string list_place;  // relative path of the list; empty: no list
  std::string list;
  std::string dsp_name;    // the file in DSP\ that exists; FOO.DSP is asked for
  std::string dsp;
  int stop_after_cells;
  Expected expected;
};

TEST_F(FileAccessTest, LeavesNothingOpenOnAnyOutcome) {
  const std::string two_cells(256, '\x11');
  const OutcomeCase cases[] = {
      {"picture produced", kPalette, "DSP.LST", "FOO,2,1\n", "FOO.DSP", two_cells, 0,
       {1, 0, 0, 2, 1}},
      {"callback stops at the first cell", kPalette, "DSP.LST", "FOO,2,1\n", "FOO.DSP",
       two_cells, 1, {1, 0, 1, 2, 1}},
      {"DSP file shorter than its cells", kPalette, "DSP.LST", "FOO,2,1\n", "FOO.DSP",
       "\x12\x34", 0, {1, 0, 0, 2, 1}},
      {"not listed: only XFOO", kPalette, "DSP.LST", "XFOO,2,1\n", "FOO.DSP", two_cells, 0,
       {1, 3, 3, 0, 0}},
      {"width 0", kPalette, "ETC\\DSP.LST", "FOO,0,1\n", "FOO.DSP", two_cells, 0,
       {1, 3, 3, 0, 0}},
      {"palette file shorter than a bank", kPalette.substr(0, 10), "DSP.LST", "FOO,2,1\n",
       "FOO.DSP", two_cells, 0, {1, 0, 6, 2, 1}},
      {"no list anywhere", kPalette, "", "", "FOO.DSP", two_cells, 0, {0, 6, 6, 0, 0}},
      {"listed, but the DSP file does not exist", kPalette, "DSP.LST", "FOO,2,1\n", "BAR.DSP",
       two_cells, 0, {1, 0, 6, 2, 1}},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    DataSet set;
    set.Write("Object\\CHAR.PAL", c.palette);
    if (!c.list_place.empty()) set.Write(c.list_place, c.list);
    set.Write("DSP\\" + c.dsp_name, c.dsp);
    const Outcome outcome =
        CallLookupExports(plugin_, set.PathOf("DSP\\FOO.DSP"), set, "", c.stop_after_cells);
    ExpectOutcome(outcome, c.expected, c.label);
    if (c.stop_after_cells > 0) {
      EXPECT_EQ(outcome.cells_reported, c.stop_after_cells);
    }
  }
}

// --- Device names ---------------------------------------------------------------

// NUL, AUX, COM1 and the like name a device in every folder, whatever the
// extension. A listed NUL.DSP or COM1.DSP is not a DSP file: GetPicture
// answers at once as for a file that does not open, and the lookup, which
// never opens the DSP file, answers as for any listed name.
TEST_F(FileAccessTest, DeviceNamesCountAsFilesThatDoNotOpen) {
  for (const char* name : {"NUL", "AUX", "COM1", "CON", "PRN", "LPT1"}) {
    SCOPED_TRACE(name);
    DataSet set;
    set.Write("Object\\CHAR.PAL", kPalette);
    set.Write("DSP.LST", std::string(name) + ",1,1\n");
    set.Write("DSP\\OTHER.DSP", wine_test::DspBytes(1));
    const std::string label = std::string(name) + ".DSP";
    ExpectOutcome(CallLookupExports(plugin_, set.PathOf("DSP\\" + label), set), {1, 0, 6, 1, 1},
                  label);
  }
}

}  // namespace

// What real editors make of a converted sprite, packed back: each file is
// made in the test by ImageMagick or Pillow from convert's PNG of the
// sample's ROBOT, saved under a name without a record where the editor drops
// it, and packed with no --folder. Every row states the DSP file's bytes
// afterwards, or the words of the refusal with the data set unchanged. Some
// rows first give the 1P bank one colour at two entries that ROBOT uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/korvadsp/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

struct EditorCase {
  std::string name;
  std::string command;  // {in} and {out} stand for the PNGs
  std::string saved_as;
  // The DSP file afterwards: the sample's ROBOT.DSP with these bytes set.
  std::map<std::size_t, char> bytes_changed;
  std::string refusal;  // empty when it packs
  std::string said = {};
  // The sample's CHAR.PAL with these bytes set, before convert.
  std::map<std::size_t, char> palette_changed = {};
};

void PrintTo(const EditorCase& test, std::ostream* out) { *out << test.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Python(const std::string& program) {
  return std::string(KORVA_SYSTEM_PYTHON) +
         " -c \"from PIL import Image; im = Image.open('{in}'); " + program + "\"";
}

// Pixel 5,7 of ROBOT lies in its first cell, left half, row 7, the low
// nibble of byte 7 x 4 + 2 = 30; the sample has index 0 there.
constexpr std::size_t kPixelFiveSevenByte = 30;

// The 1P bank's entry 15 (bytes 30 and 31 of CHAR.PAL) takes entry 3's word,
// AD 6A: #A8A8A8 at entries 3 and 15. ROBOT has 210 pixels of index 3 and
// 16 of index 15.
const std::map<std::size_t, char> kFifteenAsThree = {{30, '\xAD'}, {31, '\x6A'}};

class EditorFiles : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorFiles, PackBackAsTheyShow) {
  const EditorCase& test = GetParam();
  TempFolder scratch;
  const fs::path root = scratch.path() / "data";
  fs::copy(KORVA_SAMPLE_DIR, root, fs::copy_options::recursive);
  if (!test.palette_changed.empty()) {
    std::string palette = ReadFile(root / "Object" / "CHAR.PAL");
    for (const auto& [offset, value] : test.palette_changed) palette[offset] = value;
    WriteFile(root / "Object" / "CHAR.PAL", palette);
  }
  const Outcome converted = RunInProcess(
      {"convert", (root / "DSP" / "ROBOT.DSP").string(), "-o", scratch / "converted", "-q"});
  ASSERT_EQ(converted.status, 0) << Describe(converted);
  fs::create_directories(scratch.path() / "edited");
  const std::string in = scratch / "converted/ROBOT.1p.png";
  const std::string out = scratch / ("edited/" + test.saved_as);
  const std::string command = Replace(
      Replace(Replace(test.command, "{convert}", KORVA_IMAGEMAGICK), "{in}", in), "{out}", out);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const auto before = Snapshot(root);
  const Outcome packed = RunInProcess({"pack", out, "--into", root.string(), "--force"});
  if (!test.refusal.empty()) {
    EXPECT_EQ(packed.status, 1) << Describe(packed);
    EXPECT_TRUE(Contains(packed.err, test.refusal)) << Describe(packed);
    EXPECT_EQ(Snapshot(root), before);
    return;
  }
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  if (!test.said.empty()) {
    EXPECT_TRUE(Contains(packed.out, test.said)) << Describe(packed);
  }
  std::string expected = ReadFile(fs::path(KORVA_SAMPLE_DIR) / "DSP" / "ROBOT.DSP");
  for (const auto& [offset, value] : test.bytes_changed) expected[offset] = value;
  EXPECT_EQ(ReadFile(root / "DSP" / "ROBOT.DSP") == expected, true)
      << "ROBOT.DSP differs from the expected bytes";
  EXPECT_TRUE(
      Contains(packed.out, test.bytes_changed.empty() ? "cells, unchanged)" : "cells, replaced)"))
      << Describe(packed);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorFiles,
    ::testing::Values(
        EditorCase{"ImageMagickPlain", "{convert} {in} {out}", "ROBOT.1p.png", {}, ""},
        EditorCase{"ImageMagickStrip", "{convert} {in} -strip {out}", "ROBOT.1p.png", {}, ""},
        EditorCase{"ImageMagickPng8", "{convert} {in} PNG8:{out}", "ROBOT.png", {}, ""},
        // Entry 9 of the 1P bank is #60B0F8.
        EditorCase{"ImageMagickPointInABankColour",
                   "{convert} {in} -fill '#60B0F8' -draw 'point 5,7' {out}",
                   "ROBOT.1p.png",
                   {{kPixelFiveSevenByte, '\x09'}},
                   ""},
        EditorCase{"ImageMagickPointInAForeignColour",
                   "{convert} {in} -fill '#123456' -draw 'point 5,7' {out}",
                   "ROBOT.1p.png",
                   {},
                   "ROBOT.1p.png: colour #123456 (first at 5,7) is in no entry of the 1P bank; "
                   "the nearest is entry 4, #183090"},
        EditorCase{
            "PillowOptimized", Python("im.save('{out}', optimize=True)"), "ROBOT.png", {}, ""},
        EditorCase{"PillowReorderedPalette",
                   Python("im.remap_palette(list(range(15, -1, -1))).save('{out}')"),
                   "ROBOT.png",
                   {},
                   "",
                   "its colours taken as entries of the 1P bank"},
        EditorCase{"PillowRgb", Python("im.convert('RGB').save('{out}')"), "ROBOT.png", {}, ""},
        // Index 16 is a second entry of colour 15 (#10D8E0).
        EditorCase{"PillowDuplicateColour",
                   Python("p = im.getpalette()[:48]; im.putpalette(p + p[45:48]); "
                          "im.putpixel((5, 7), 16); im.save('{out}', bits=8)"),
                   "ROBOT.png",
                   {{kPixelFiveSevenByte, '\x0F'}},
                   ""},
        // #A8A8A8 twice in the bank: each pixel keeps the entry ROBOT.DSP
        // holds there, whatever number the editor gave the colour.
        EditorCase{"DoubledColourImageMagickPlain",
                   "{convert} {in} {out}",
                   "ROBOT.1p.png",
                   {},
                   "",
                   "",
                   kFifteenAsThree},
        EditorCase{"DoubledColourImageMagickTrueColour",
                   "{convert} {in} PNG24:{out}",
                   "ROBOT.1p.png",
                   {},
                   "",
                   "colour #A8A8A8 is entries 3 and 15 of the 1P bank: 226 pixels keep the "
                   "entry the DSP file holds there",
                   kFifteenAsThree},
        EditorCase{"DoubledColourPillowRgb",
                   Python("im.convert('RGB').save('{out}')"),
                   "ROBOT.png",
                   {},
                   "",
                   "colour #A8A8A8 is entries 3 and 15 of the 1P bank: 226 pixels keep the "
                   "entry the DSP file holds there",
                   kFifteenAsThree},
        // A pixel newly painted in it (index 0 there before) takes the
        // lowest entry; in an indexed PNG, its own index when that is one.
        EditorCase{"DoubledColourNewPixelTrueColour",
                   "{convert} {in} -fill '#A8A8A8' -draw 'point 5,7' PNG24:{out}",
                   "ROBOT.1p.png",
                   {{kPixelFiveSevenByte, '\x03'}},
                   "",
                   "colour #A8A8A8 is entries 3 and 15 of the 1P bank: 226 pixels keep the "
                   "entry the DSP file holds there; 1 new pixel takes entry 3, the lowest",
                   kFifteenAsThree},
        EditorCase{"DoubledColourNewPixelAtItsOwnIndex",
                   Python("im.putpixel((5, 7), 15); im.save('{out}')"),
                   "ROBOT.png",
                   {{kPixelFiveSevenByte, '\x0F'}},
                   "",
                   "",
                   kFifteenAsThree}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

}  // namespace

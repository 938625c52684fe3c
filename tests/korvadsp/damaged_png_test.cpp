// PNGs with a damaged or misplaced chunk, packed by both builds. Each file
// is made in the test from convert's PNG of the sample's ROBOT (IHDR, PLTE,
// iTXt with its record, IDAT, IEND): a chunk added, or a CRC spoilt. The
// same file is packed by the native build (libpng) and, under Wine, by the
// Windows build (the chunk reader and WIC); both must give the row's answer:
// the DSP file it names holding ROBOT's bytes and the warning said, or the
// words of the refusal with the data set unchanged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/korvadsp/child_run.h"
#include "tests/korvadsp/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

struct Chunk {
  std::string type;
  std::string data;
  bool sound = true;  // false: its CRC is spoilt
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::vector<Chunk> ChunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian(png, at);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(value >> shift & 0xFF);
}

// The CRC from zlib; a spoilt one has its first byte inverted.
std::string PngOf(const std::vector<Chunk>& chunks) {
  std::string png = "\x89PNG\r\n\x1A\n";
  for (const Chunk& chunk : chunks) {
    const std::string typed = chunk.type + chunk.data;
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    PutBigEndian(png, static_cast<std::uint32_t>(chunk.data.size()));
    png += typed;
    PutBigEndian(png, chunk.sound ? crc : crc ^ 0xFF000000u);
  }
  return png;
}

void InsertAfter(std::vector<Chunk>& chunks, const std::string& type, const Chunk& chunk) {
  for (auto at = chunks.begin(); at != chunks.end(); ++at) {
    if (at->type == type) {
      chunks.insert(at + 1, chunk);
      return;
    }
  }
  ADD_FAILURE() << "no " << type << " chunk";
}

void Spoil(std::vector<Chunk>& chunks, const std::string& type) {
  for (Chunk& chunk : chunks) {
    if (chunk.type == type) chunk.sound = false;
  }
}

// Entry 1 of ROBOT's palette (#F8F8F8) at alpha 128: a pack that applies
// it refuses the picture.
const std::string kEntryOneHalfSeen("\xFF\x80", 2);
// A record before the converter's own, naming another DSP file.
const std::string kRecordOfNowhere = std::string("korvadsp source") + '\0' + "1p DSP/NOWHERE.DSP";

struct DamagedCase {
  std::string name;
  std::function<void(std::vector<Chunk>&)> damage;
  std::string refusal;  // empty when it packs
  std::string said = {};
  std::string made = "DSP/ROBOT.DSP";  // holds ROBOT's bytes afterwards
};

void PrintTo(const DamagedCase& test, std::ostream* out) { *out << test.name; }

const DamagedCase kCases[] = {
    // The sound chunks, for the rows below: each is read.
    {"SoundTrnsIsApplied",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen});
     },
     "ROBOT.1p.png: colour #F8F8F8 at alpha 128 (first at 15,9) is partly transparent"},
    {"TrnsAsLongAsThePaletteIsApplied",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen + std::string(14, '\xFF')});
     },
     "ROBOT.1p.png: colour #F8F8F8 at alpha 128 (first at 15,9) is partly transparent"},
    {"SoundTextIsRead",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tEXt", kRecordOfNowhere});
     },
     "", "-> DSP/NOWHERE.DSP (3 x 5 cells, new)", "DSP/NOWHERE.DSP"},
    // An ancillary chunk with a bad CRC: left out, with a warning.
    {"TrnsWithABadCrcIsIgnored",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen, false});
     },
     "", "ROBOT.1p.png: its tRNS chunk is damaged (bad CRC) and was ignored"},
    {"TextWithABadCrcIsIgnored",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tEXt", kRecordOfNowhere, false});
     },
     "", "ROBOT.1p.png: its tEXt chunk is damaged (bad CRC) and was ignored"},
    // A tRNS that libpng leaves unused: refused.
    {"TrnsLongerThanThePalette",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen + std::string(18, '\xFF')});
     },
     "ROBOT.1p.png: a damaged PNG (its tRNS chunk holds 20 entries, its palette 16)"},
    // ROBOT's PNG is of 4 bits: four entries more in PLTE are not its palette's.
    {"TrnsAsLongAsAPlteBeyondTheBitDepth",
     [](std::vector<Chunk>& c) {
       for (Chunk& chunk : c) {
         if (chunk.type == "PLTE") chunk.data += std::string(12, '\x10');
       }
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen + std::string(18, '\xFF')});
     },
     "ROBOT.1p.png: a damaged PNG (its tRNS chunk holds 20 entries, its palette 16)"},
    {"TrnsBeforeThePalette",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "IHDR", {"tRNS", kEntryOneHalfSeen});
     },
     "ROBOT.1p.png: a damaged PNG (its tRNS chunk comes before its PLTE chunk)"},
    {"TrnsAfterThePixels",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "IDAT", {"tRNS", kEntryOneHalfSeen});
     },
     "ROBOT.1p.png: a damaged PNG (its tRNS chunk comes after its pixels (IDAT))"},
    // libpng would apply the first (all opaque), the chunk reader the last.
    {"TwoTrns",
     [](std::vector<Chunk>& c) {
       InsertAfter(c, "PLTE", {"tRNS", kEntryOneHalfSeen});
       InsertAfter(c, "PLTE", {"tRNS", std::string(2, '\xFF')});
     },
     "ROBOT.1p.png: a damaged PNG (it has two tRNS chunks)"},
    // A critical chunk with a bad CRC: refused.
    {"PlteWithABadCrc", [](std::vector<Chunk>& c) { Spoil(c, "PLTE"); },
     "ROBOT.1p.png: a damaged PNG (its PLTE chunk has a bad CRC)"},
    {"IdatWithABadCrc", [](std::vector<Chunk>& c) { Spoil(c, "IDAT"); },
     "ROBOT.1p.png: a damaged PNG (its IDAT chunk has a bad CRC)"},
};

// A copy of the sample and the damaged PNG beside it.
class DamagedPng : public ::testing::TestWithParam<DamagedCase> {
 protected:
  void SetUp() override {
    fs::copy(KORVA_SAMPLE_DIR, root_, fs::copy_options::recursive);
    const Outcome converted = RunInProcess(
        {"convert", (root_ / "DSP" / "ROBOT.DSP").string(), "-o", scratch_ / "converted", "-q"});
    ASSERT_EQ(converted.status, 0) << Describe(converted);
    std::vector<Chunk> chunks = ChunksOf(ReadFile(scratch_.path() / "converted/ROBOT.1p.png"));
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) types.push_back(chunk.type);
    ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "iTXt", "IDAT", "IEND"}));
    GetParam().damage(chunks);
    WriteFile(png_, PngOf(chunks));
    before_ = Snapshot(root_);
  }

  void ExpectTheRowsAnswer(const Outcome& packed) {
    const DamagedCase& test = GetParam();
    if (!test.refusal.empty()) {
      EXPECT_EQ(packed.status, 1) << Describe(packed);
      EXPECT_TRUE(Contains(packed.err, test.refusal)) << Describe(packed);
      EXPECT_EQ(Snapshot(root_), before_);
      return;
    }
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    EXPECT_TRUE(Contains(packed.out, test.said)) << Describe(packed);
    EXPECT_EQ(Contains(packed.out, "damaged"), Contains(test.said, "damaged")) << Describe(packed);
    EXPECT_EQ(ReadFile(root_ / test.made) == before_.at("DSP/ROBOT.DSP"), true)
        << test.made << " does not hold ROBOT's bytes";
    if (test.made == "DSP/ROBOT.DSP") {
      EXPECT_TRUE(Contains(packed.out, "(3 x 5 cells, unchanged)")) << Describe(packed);
    }
  }

  TempFolder scratch_;
  const fs::path root_ = scratch_.path() / "data";
  const fs::path png_ = scratch_.path() / "edited" / "ROBOT.1p.png";
  std::map<std::string, std::string> before_;
};

TEST_P(DamagedPng, NativeBuildGivesTheRowsAnswer) {
  ExpectTheRowsAnswer(RunInProcess({"pack", png_.string(), "--into", root_.string(), "--force"}));
}

TEST_P(DamagedPng, WindowsBuildGivesTheSameAnswerUnderWine) {
  const fs::path windows_exe = KORVADSP_WIN32_EXE;
  if (!WindowsBuildIsThere(windows_exe)) {
    GTEST_SKIP() << windows_exe << " is not built: cmake --build --preset win32 first";
  }
  ExpectTheRowsAnswer(
      RunCommand(KORVA_WINE_RUN, {KORVA_WINE_PREFIX, windows_exe.string(), "pack",
                                  WindowsPathOf(png_), "--into", WindowsPathOf(root_), "--force"}));
}

INSTANTIATE_TEST_SUITE_P(Chunks, DamagedPng, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                           return info.param.name;
                         });

}  // namespace

// Where the companion files are found and what keeps them from opening:
// the palette probe, the two places of the pattern list,
// files held open elsewhere, read errors, and what the exports never read.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/data_set.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

// Builds small data sets on disk, asks IsSupported and GetPictureInfo about one DSP path through
// the fixture's call wrappers, and checks both the return values and the output record. Two
// parameterized suites take their rows from tables: one varies which files exist or are held, the
// other makes reads fail after a given number of bytes. The plain tests cover sequences that a
// single row cannot express, such as a list replaced between calls. The step tests go below the
// exports and pass one platform::File from function to function, where a list must be opened
// before it is searched.
constexpr int kNo = 0;
constexpr int kYes = 1;

// Must stay above kLayoutCases: the table copies this string while the file's globals are
// initialized, which happens in order of definition.
const std::string kPalette = SomePalette();

struct LayoutCase {
  const char* label;
  // A path that continues below a companion file's name puts a folder in its place:
  // "DSP.LST/FOO,4,2" makes DSP.LST a folder, so it cannot be opened as a list.
  std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes
  std::vector<std::string> held;  // files another opener holds during the calls
  int supported;
  // Tells apart two failures that IsSupported both answers with 0: kBrokenData when a list was
  // opened but lacks the key, kFileReadError when the palette or both list places could not be
  // opened.
  int info_result;
  // Sizes are in cells, as the list gives them, and are compared only in rows that expect
  // kSuccess; failing rows carry 0.
  std::int32_t width_cells;
  std::int32_t height_cells;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LayoutCase;
// without it a failure would print the raw bytes of the row.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.label; }

// Every case asks about <root>/DSP/FOO.DSP.
const LayoutCase kLayoutCases[] = {
    {"RootList", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    {"EtcList_WhenNoRootList", {{kPaletteFile, kPalette}, {kEtcList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    {"RootListWins_NotListedThere",
     {{kPaletteFile, kPalette}, {kRootList, "BAR,1,1\n"}, {kEtcList, "FOO,4,2\n"}}, {}, kNo, kBrokenData, 0, 0},
    {"RootListWins_ItsSizes",
     {{kPaletteFile, kPalette}, {kRootList, "FOO,1,1\n"}, {kEtcList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 1, 1},
    {"EmptyRootListHidesEtc", {{kPaletteFile, kPalette}, {kRootList, ""}, {kEtcList, "FOO,4,2\n"}}, {},
     kNo, kBrokenData, 0, 0},
    {"RootListHeld_EtcRead",
     {{kPaletteFile, kPalette}, {kRootList, "BAR,1,1\n"}, {kEtcList, "FOO,4,2\n"}}, {kRootList},
     kYes, kSuccess, 4, 2},
    {"RootListIsFolder_EtcRead",
     {{kPaletteFile, kPalette}, {"DSP.LST/FOO,4,2", ""}, {kEtcList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    {"NoListAnywhere", {{kPaletteFile, kPalette}}, {}, kNo, kFileReadError, 0, 0},
    {"BothListsHeld", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}, {kEtcList, "FOO,4,2\n"}},
     {kRootList, kEtcList}, kNo, kFileReadError, 0, 0},
    {"OnlyEtcList_Held", {{kPaletteFile, kPalette}, {kEtcList, "FOO,4,2\n"}}, {kEtcList},
     kNo, kFileReadError, 0, 0},
    {"ListInDspFolder_NotLookedAt", {{kPaletteFile, kPalette}, {"DSP/DSP.LST", "FOO,4,2\n"}}, {},
     kNo, kFileReadError, 0, 0},
    {"ListInEtcOfDspFolder_NotLookedAt", {{kPaletteFile, kPalette}, {"DSP/ETC/DSP.LST", "FOO,4,2\n"}}, {},
     kNo, kFileReadError, 0, 0},
    {"NoPalette", {{kRootList, "FOO,4,2\n"}}, {}, kNo, kFileReadError, 0, 0},
    {"NoPalette_EtcList", {{kEtcList, "FOO,4,2\n"}}, {}, kNo, kFileReadError, 0, 0},
    {"EmptyPalettePasses", {{kPaletteFile, ""}, {kRootList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    {"ShortPalettePasses", {{kPaletteFile, "\x01"}, {kRootList, "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    {"PaletteHeld", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}}, {kPaletteFile},
     kNo, kFileReadError, 0, 0},
    {"PaletteIsFolder", {{"Object/CHAR.PAL/x", ""}, {kRootList, "FOO,4,2\n"}}, {}, kNo, kFileReadError, 0, 0},
    {"PaletteAtRoot_NotLookedAt", {{"CHAR.PAL", kPalette}, {kRootList, "FOO,4,2\n"}}, {},
     kNo, kFileReadError, 0, 0},
    {"PaletteBesideDspFile_NotLookedAt", {{"DSP/Object/CHAR.PAL", kPalette}, {kRootList, "FOO,4,2\n"}}, {},
     kNo, kFileReadError, 0, 0},
    {"CompanionNamesInOtherCase", {{"object/char.pal", kPalette}, {"dsp.lst", "FOO,4,2\n"}}, {},
     kYes, kSuccess, 4, 2},
    {"EtcInOtherCase", {{"OBJECT/Char.Pal", kPalette}, {"etc/Dsp.Lst", "FOO,4,2\n"}}, {}, kYes, kSuccess, 4, 2},
    // The DSP file itself is never opened.
    {"DspFileMissing", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}, {"DSP/OTHER.DSP", ""}}, {},
     kYes, kSuccess, 4, 2},
    {"DspFileHeld", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}, {"DSP/FOO.DSP", "\x12\x34"}},
     {"DSP/FOO.DSP"}, kYes, kSuccess, 4, 2},
    {"DspFileIsFolder", {{kPaletteFile, kPalette}, {kRootList, "FOO,4,2\n"}, {"DSP/FOO.DSP/x", ""}}, {},
     kYes, kSuccess, 4, 2},
};

// Uses WithParamInterface rather than TestWithParam because LookupTest already brings in
// ::testing::Test, which must not be inherited twice.
class DataSetLayoutTest : public LookupTest,
                       public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DataSetLayoutTest, FindsTheCompanionFiles) {
  const LayoutCase& c = GetParam();
  // All files are written before the first is held, so a hold takes a file that already has its
  // bytes.
  for (const auto& [relative, bytes] : c.files) data_.Write(relative, bytes);
  // The holds last until the test body ends and so cover both exports; a temporary HeldFile would
  // let go before the first call.
  std::vector<std::unique_ptr<HeldFile>> held;
  for (const std::string& relative : c.held) held.push_back(std::make_unique<HeldFile>(data_.PosixPath(relative)));
  const std::string path = DspFilePath("FOO.DSP");

  EXPECT_EQ(CallIsSupported(path), c.supported);
  GuardedRecord record;
  EXPECT_EQ(CallGetPictureInfo(path, record.record()), c.info_result);
  if (c.info_result == kSuccess) {
    // The expected record is in pixels: at 16 pixels a cell, 4 by 2 cells become 64 by 32.
    EXPECT_TRUE(record.Holds(ExpectedRecord(c.width_cells * kCellPixels, c.height_cells * kCellPixels)))
        << record.Describe();
  } else {
    // A failing call must not write to the caller's record, not even a partial result.
    EXPECT_TRUE(record.Untouched()) << record.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSetLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         NameByLabel());

class DataSetTest : public LookupTest {};

TEST_F(DataSetTest, HeldFileIsReleasedAgain) {
  WriteDataSet("FOO,4,2\n");
  {
    HeldFile held(data_.PosixPath(kPaletteFile));
    EXPECT_EQ(CallIsSupported(DspFilePath("FOO.DSP")), kNo);
  }
  // The same question now gets 1, which shows that the 0 above came from the hold and not from the
  // data set.
  EXPECT_EQ(CallIsSupported(DspFilePath("FOO.DSP")), kYes);
}

TEST_F(DataSetTest, DwIsNeverRead) {
  WriteDataSet("FOO,4,2\n");
  const char first_bytes[] = "garbage that is no DSP file";
  const std::uintptr_t dws[] = {0, 1, 0xFFFF, 0x10000, 0xFFFFFFFFu, UINTPTR_MAX,
                                reinterpret_cast<std::uintptr_t>(first_bytes)};
  // Both a listed and an unlisted name are asked with the same value, so a dw that swayed the
  // answer in either direction would show.
  for (std::uintptr_t dw : dws) {
    EXPECT_EQ(CallIsSupported(DspFilePath("FOO.DSP"), dw), kYes) << "dw " << dw;
    EXPECT_EQ(CallIsSupported(DspFilePath("BAR.DSP"), dw), kNo) << "dw " << dw;
  }
}

TEST_F(DataSetTest, IsSupportedAnswersOnlyOneOrZero) {
  // Sizes that no picture can have: negative, zero, and one too large for 32 bits. They show that
  // the answer depends on the key alone.
  WriteDataSet("FOO,-7,0\nBAR,99999999999,2\n");
  EXPECT_EQ(CallIsSupported(DspFilePath("FOO.DSP")), kYes) << "a listed file is taken whatever its sizes";
  EXPECT_EQ(CallIsSupported(DspFilePath("BAR.DSP")), kYes);
  EXPECT_EQ(CallIsSupported(DspFilePath("BAZ.DSP")), kNo);
  EXPECT_EQ(IsSupported(nullptr, 0), kNo);
}

TEST_F(DataSetTest, ListIsReadAfreshAtEveryCall) {
  WriteDataSet("FOO,4,2\n");
  PictureInfo info{};
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), &info), kSuccess);
  // EXPECT_EQ takes its arguments by reference; the unary plus passes a copy of the value, so no
  // reference to the record's field is formed.
  EXPECT_EQ(+info.width, 64);

  data_.Write(kRootList, "FOO,5,3\n");
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), &info), kSuccess);
  EXPECT_EQ(+info.width, 80);
  EXPECT_EQ(+info.height, 48);

  // The list still opens but no longer names FOO, hence kBrokenData and not kFileReadError.
  data_.Write(kRootList, "BAR,5,3\n");
  EXPECT_EQ(CallIsSupported(DspFilePath("FOO.DSP")), kNo);
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), &info), kBrokenData);

  // The root list has to go first, since while it can be opened the one in ETC is not consulted.
  data_.Remove(kRootList);
  data_.Write(kEtcList, "FOO,1,2\n");
  EXPECT_EQ(CallGetPictureInfo(DspFilePath("FOO.DSP"), &info), kSuccess);
  EXPECT_EQ(+info.width, 16);
  EXPECT_EQ(+info.height, 32);
}

// The steps under the exports, one file object serving them in turn: each
// step closes what it opened, whatever it found.
TEST_F(DataSetTest, StepsCloseWhatTheyOpen) {
  WriteDataSet("BAR,1,1\nFOO,4,2\n");
  const DspPath split = SplitDspPath(DspFilePath("FOO.DSP"));
  // The path is compared as text, with the ".." left unresolved: the palette lies beside the DSP
  // folder, not in it.
  EXPECT_EQ(PaletteFilePath(split.folder), split.folder + "\\..\\Object\\CHAR.PAL");
  platform::File file;

  EXPECT_TRUE(ProbePaletteFile(file, split.folder));
  EXPECT_FALSE(file.IsOpen());

  // An assertion that stops the test, because the search that follows needs an open list.
  ASSERT_TRUE(OpenPatternList(file, split.folder));
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 1u);
  EXPECT_TRUE(TestListing(file, split.list_key));
  EXPECT_FALSE(file.IsOpen()) << "the listing test closes the list when it finds the key";

  // The previous search closed the list, so it is opened again, which also starts the next search
  // from the first line.
  ASSERT_TRUE(OpenPatternList(file, split.folder));
  EXPECT_FALSE(TestListing(file, "BAZ,"));
  EXPECT_FALSE(file.IsOpen()) << "the listing test closes the list at its end";

  ASSERT_TRUE(OpenPatternList(file, split.folder));
  const PatternEntry entry = LookUpPatternEntry(file, split.list_key);
  // The entry holds cells as listed; the conversion to pixels is not part of this step.
  EXPECT_EQ(entry.width, 4);
  EXPECT_EQ(entry.height, 2);
  EXPECT_FALSE(file.IsOpen()) << "the entry lookup closes the list when it finds the key";

  ASSERT_TRUE(OpenPatternList(file, split.folder));
  const PatternEntry none = LookUpPatternEntry(file, "BAZ,");
  // A missing key comes back as a zero entry, which IsUsable rejects.
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  EXPECT_FALSE(none.IsUsable());
  EXPECT_FALSE(file.IsOpen()) << "the entry lookup closes the list at its end";
}

// No data set is written here, so both the palette and the lists are absent.
TEST_F(DataSetTest, StepsFailWithNothingOpen) {
  const DspPath split = SplitDspPath(DspFilePath("FOO.DSP"));
  platform::File file;
  EXPECT_FALSE(ProbePaletteFile(file, split.folder));
  EXPECT_FALSE(OpenPatternList(file, split.folder));
  EXPECT_FALSE(file.IsOpen());
}

// --- Read errors ------------------------------------------------------------------
// Deliberate: a read error while reading the list gives 0 from IsSupported and
// 6 from GetPictureInfo; no exception escapes and no file stays open.

struct ReadErrorCase {
  const char* label;
  const char* list_place;
  std::string list;
  // Bytes delivered before reading fails. In "BAR,1,1\nFOO,4,2\n" the first line takes 8 bytes, so
  // 8 fails right before the entry and 11 fails after its "FOO". With 0 even an empty list gives a
  // read error, not a missing key.
  std::int64_t bytes_before_failure;
  int supported;
  int info_result;
};
void PrintTo(const ReadErrorCase& c, std::ostream* out) { *out << c.label; }

// 600 lines of 12 to 14 bytes, 8290 in all: a failure at 4096 falls inside one filler, and one at
// 9000 inside the second of two.
const std::string kFiller = [] {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "FILLER" + std::to_string(i) + ",1,1\n";
  return lines;
}();

const ReadErrorCase kReadErrorCases[] = {
    {"FirstRead", kRootList, "FOO,4,2\n", 0, kNo, kFileReadError},
    {"FirstRead_EtcList", kEtcList, "FOO,4,2\n", 0, kNo, kFileReadError},
    {"BeforeTheEntryLine", kRootList, "BAR,1,1\nFOO,4,2\n", 8, kNo, kFileReadError},
    {"InsideTheEntryLine", kRootList, "BAR,1,1\nFOO,4,2\n", 11, kNo, kFileReadError},
    {"SecondBuffer", kRootList, kFiller + "FOO,4,2\n", 4096, kNo, kFileReadError},
    {"DeepInLongList", kRootList, kFiller + kFiller + "FOO,4,2\n", 9000, kNo, kFileReadError},
    {"EmptyList", kRootList, "", 0, kNo, kFileReadError},
    // Reading stops at the first matching line, so a failure after it is never met.
    {"AfterTheEntryLine", kRootList, "FOO,4,2\n" + kFiller, 20, kYes, kSuccess},
};

class ReadErrorTest : public LookupTest,
                       public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ReadErrorTest, BecomesTheFallbackResult) {
  const ReadErrorCase& c = GetParam();
  data_.Write(kPaletteFile, kPalette);
  data_.Write(c.list_place, c.list);
  const std::string path = DspFilePath("FOO.DSP");

  platform::stand_in::FailReadsAfter(c.bytes_before_failure);
  EXPECT_EQ(CallIsSupported(path), c.supported);

  // Set again so that the second export meets the failure at the same byte as the first.
  platform::stand_in::FailReadsAfter(c.bytes_before_failure);
  GuardedRecord record;
  EXPECT_EQ(CallGetPictureInfo(path, record.record()), c.info_result);
  if (c.info_result == kSuccess) {
    // The size is fixed here, so a row that expects success must list FOO as 4,2.
    EXPECT_TRUE(record.Holds(ExpectedRecord(64, 32))) << record.Describe();
  } else {
    EXPECT_TRUE(record.Untouched()) << record.Describe();
  }

  // Nothing of the failure stays behind.
  platform::stand_in::FailReadsAfter(-1);
  // EmptyList is the row without the entry: once reads work again it yields 0 and kBrokenData,
  // where the failing read gave kFileReadError.
  const bool listed = c.list.find("FOO,4,2") != std::string::npos;
  EXPECT_EQ(CallIsSupported(path), listed ? kYes : kNo);
  PictureInfo info{};
  EXPECT_EQ(CallGetPictureInfo(path, &info), listed ? kSuccess : kBrokenData);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadErrorTest, ::testing::ValuesIn(kReadErrorCases),
                         NameByLabel());

}  // namespace

// The walk over many files (plugin/list_walk.h) held to the exports: every
// file of a data set is asked IsSupported, GetPictureInfo and GetPicture
// through one walk, and each answer (the result, every byte of the record,
// both blocks, the progress calls) must be the export's own for that file,
// asked the moment before. The lists try the lookup's rules against each
// other: keys inside longer names and among the numbers, the first line that
// begins with a key, line ends, the end mark, NUL bytes, double-byte
// characters, lines across reads and lines longer than the walk holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "tests/cases/short_name_checks.h"
#include "tests/cases/short_name_table.h"
#include "tests/lookup/lookup_fixture.h"

using namespace std::string_literals;
using platform::stand_in::CodePage;

namespace {

// The stamp of a list that does not change while a test asks about it.
const std::string kUnchanged = "unchanged";

struct Progress {
  int cell;
  int last_cell;
  bool operator==(const Progress& other) const {
    return cell == other.cell && last_cell == other.last_cell;
  }
};

int SUSIE_API RecordProgress(int cell, int last_cell, HostData data) {
  reinterpret_cast<std::vector<Progress>*>(data)->push_back({cell, last_cell});
  return 0;
}

// All that the three questions about one file give.
struct FileAnswers {
  int supported = -1;
  int info_result = -1;
  std::string record;  // every byte of PictureInfo after the call
  int picture_result = -1;
  std::string header;  // the blocks handed over, when there are any
  std::string pixels;
  std::vector<Progress> progress;
};

std::string BlockBytes(LocalHandle block) {
  platform::stand_in::BlockState state;
  if (block == nullptr || !platform::stand_in::InspectBlock(block, state)) return "";
  return std::string(reinterpret_cast<const char*>(state.data), state.bytes);
}

// The three questions in the order the converter asks them; `walk` null
// asks the exports. "1" is held, so that the palette bank is bank 0 for
// both, whatever it was.
FileAnswers Ask(ListWalk* walk, const std::string& path) {
  FileAnswers answers;
  answers.supported =
      walk != nullptr ? IsSupportedInWalk(*walk, path.c_str()) : IsSupported(path.c_str(), 0);
  PictureInfo info;
  std::memset(&info, 0xA5, sizeof info);
  answers.info_result = walk != nullptr ? GetPictureInfoInWalk(*walk, path.c_str(), 0, &info)
                                        : GetPictureInfo(path.c_str(), 0, 0, &info);
  answers.record.assign(reinterpret_cast<const char*>(&info), sizeof info);
  platform::stand_in::SetKeyHeld(platform::kKeyOne, true);
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  const auto data = reinterpret_cast<HostData>(&answers.progress);
  answers.picture_result =
      walk != nullptr
          ? GetPictureInWalk(*walk, path.c_str(), 0, &header, &pixels, RecordProgress, data)
          : GetPicture(path.c_str(), 0, 0, &header, &pixels, RecordProgress, data);
  platform::stand_in::ReleaseAllKeys();
  answers.header = BlockBytes(header);
  answers.pixels = BlockBytes(pixels);
  platform::FreeBlock(header);
  platform::FreeBlock(pixels);
  return answers;
}

void ExpectSameAnswers(const FileAnswers& walk, const FileAnswers& exports) {
  EXPECT_EQ(walk.supported, exports.supported) << "IsSupported";
  EXPECT_EQ(walk.info_result, exports.info_result) << "GetPictureInfo";
  EXPECT_EQ(Printable(walk.record), Printable(exports.record)) << "GetPictureInfo's record";
  EXPECT_EQ(walk.picture_result, exports.picture_result) << "GetPicture";
  EXPECT_EQ(Printable(walk.header), Printable(exports.header)) << "GetPicture's header block";
  EXPECT_TRUE(walk.pixels == exports.pixels) << "GetPicture's pixel block";
  EXPECT_TRUE(walk.progress == exports.progress) << "GetPicture's progress calls";
}

// Four cells of bytes that differ, so that a picture shows which file it is.
std::string DspBytes(std::size_t seed) {
  std::string bytes(4 * 128, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + seed);
  return bytes;
}

struct WalkCase {
  const char* label;
  std::string list;                // the bytes of <root>/DSP.LST
  std::vector<std::string> asked;  // DSP files below DSP/, asked in this order
  CodePage code_page = CodePage::kSingleByte;
  std::size_t read_size = 0;  // the most bytes a raw read gives; 0: as many as asked
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.label; }

const std::string kLongLine(70000, 'X');  // longer than one read of the list
const std::string kLongerThanTheWalkHolds(3 << 19, 'Y');

const WalkCase kWalkCases[] = {
    // Contains against begins with, and which line decides, in one list:
    // each key is found among the others' lines.
    {"TheTwoRulesAmongManyKeys",
     "XFOO,4,2\nFOO,0,0\nFOO,2,1\n BAR,1,1\nBAR ,2,2\nOTHER,12,3\n,5,5\nfoo.bar,1,2\n"
     "BAZ,3\nQUX,,2\nBIG,134217728,1\nLAST,1,1",
     {"FOO.DSP", "XFOO.DSP", "BAR.DSP", "12.DSP", "OTHER.DSP", ".DSP", "FOO.BAR.DSP", "NONE.DSP",
      "BAZ.DSP", "QUX.DSP", "BIG.DSP", "LAST.DSP", "5.DSP", "2.DSP", "FO.DSP", "foo", "Last.bmp"}},
    {"LineEndsAndTheEndMark",
     "A,1,1\r\nB,2,2\rC,3,3\r\nD,1,2\r\r\nE,2\n\nF,1,1\x1A" "G,1,1\nH,2,2\n",
     {"A.DSP", "B.DSP", "C.DSP", "D.DSP", "E.DSP", "F.DSP", "G.DSP", "H.DSP"}},
    {"NulEndsTheTextOfALine", "A\0B,1,1\nB,2,2\nC,3\0,4\n\0D,1,1\nE,1\0" "1,1\n"s,
     {"A.DSP", "B.DSP", "C.DSP", "D.DSP", "E.DSP", "1.DSP"}},
    // Shift-JIS: a key's bytes inside a double-byte character are not the
    // key; full-width letters have case; a 0x5C inside a character is no
    // separator; a lead byte before a comma takes it into its character.
    {"DoubleByteCharacters",
     "\x81\x40,1,1\n\x83\x5C" "AB,2,1\n\x83\x41,3,3\n\x82\x81x,1,2\n\x95\x5C,3,1\nG\x81,1,1\n"
     "END\x81\n",
     {"@.DSP", "A.DSP", "\x83\x5C" "AB.DSP", "AB.DSP", "\x82\x81X.DSP", "\x95\x5C.DSP", "G.DSP",
      "END.DSP", "\x81\x40.DSP", "\x83\x41.DSP"},
     CodePage::kShiftJis},
    // Lines across the reads of the list, read in pieces of 1000 bytes or
    // as the reader's buffer takes them.
    {"LinesAcrossReads", kLongLine + "\nFOO,2,1\nBAR," + std::string(100000, ' ') + "1,2\nX,1,1\n",
     {"FOO.DSP", "BAR.DSP", "X.DSP", "XX.DSP"}},
    {"LinesAcrossShortReads",
     kLongLine + "\nFOO,2,1\r\nBAR," + std::string(5000, ' ') + "1,2\r\nX,1,1\r\n",
     {"FOO.DSP", "BAR.DSP", "X.DSP"},
     CodePage::kSingleByte,
     1000},
    // The walk holds no line this long: the exports' lookup reads the list
    // for every question, and answers as it always does.
    {"LineLongerThanTheWalkHolds",
     "QFOO,9,9" + kLongerThanTheWalkHolds + "\nFOO,2,1\nBAR" + kLongerThanTheWalkHolds + ",1,1\n",
     {"FOO.DSP", "BAR.DSP", "Q.DSP", "YY.DSP"}},
    {"EmptyList", "", {"FOO.DSP", ".DSP"}},
};

class ListWalkTest : public LookupTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ListWalkTest, AnswersEveryFileAsTheExportsDo) {
  const WalkCase& c = GetParam();
  platform::stand_in::SelectCodePage(c.code_page);
  WriteDataSet(c.list);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < c.asked.size(); ++i) {
    data_.Write(std::string(kDspFolder) + "/" + c.asked[i], DspBytes(i));
    paths.push_back(DspFilePath(c.asked[i]));
  }
  platform::stand_in::LimitReadSize(c.read_size);
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps(kUnchanged, kUnchanged);
  for (const std::string& path : paths) {
    SCOPED_TRACE(Printable(path));
    const FileAnswers exports = Ask(nullptr, path);
    ExpectSameAnswers(Ask(&walk, path), exports);
    EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
  }
  // One reading for every file.
  EXPECT_EQ(walk.readings_made(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListWalkTest, ::testing::ValuesIn(kWalkCases), NameByLabel());

class ListWalkStampTest : public LookupTest {
 protected:
  // FOO, BAR and BAZ, each with a DSP file.
  std::vector<std::string> WriteFiles(const std::string& list) {
    WriteDataSet(list);
    std::vector<std::string> paths;
    for (const char* name : {"FOO.DSP", "BAR.DSP", "BAZ.DSP"}) {
      data_.Write(std::string(kDspFolder) + "/" + name, DspBytes(paths.size()));
      paths.push_back(DspFilePath(name));
    }
    return paths;
  }

  void ExpectAsTheExports(ListWalk& walk, const std::string& path) {
    SCOPED_TRACE(Printable(path));
    const FileAnswers exports = Ask(nullptr, path);
    ExpectSameAnswers(Ask(&walk, path), exports);
  }
};

TEST_F(ListWalkStampTest, AStampThatChangesMakesTheListReadAgain) {
  const std::vector<std::string> paths = WriteFiles("FOO,1,1\nBAR,2,1\n");
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps("first", "");
  ExpectAsTheExports(walk, paths[0]);
  EXPECT_EQ(walk.readings_made(), 1u);
  // Same length, other sizes, and BAZ where BAR was: read again.
  WriteDataSet("FOO,1,2\nBAZ,2,1\n");
  walk.SetListStamps("second", "");
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 2u);
  // Back to the first stamp: a reading is kept by the stamp it was made under.
  WriteDataSet("FOO,1,1\nBAR,2,1\n");
  walk.SetListStamps("first", "");
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 2u);
}

TEST_F(ListWalkStampTest, AnEmptyStampVouchesForNothing) {
  const std::vector<std::string> paths = WriteFiles("FOO,1,1\nBAR,2,1\n");
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  // Each of the three questions about each file read the list.
  EXPECT_EQ(walk.readings_made(), 9u);
}

TEST_F(ListWalkStampTest, AKeyFirstMetInAQuestionIsReadFor) {
  const std::vector<std::string> paths = WriteFiles("FOO,1,1\nBAR,2,1\n");
  ListWalk walk;
  walk.SetListStamps(kUnchanged, kUnchanged);
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 3u);
  // Every key is held now.
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 3u);
}

// Each place of the list has its own reading: with the root's list held
// open elsewhere the plug-in reads the one in ETC.
TEST_F(ListWalkStampTest, EachPlaceOfTheListHasItsOwnReading) {
  const std::vector<std::string> paths = WriteFiles("FOO,1,1\nBAR,2,1\n");
  data_.Write(kEtcList, "BAR,1,2\nBAZ,2,2\n");
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps(kUnchanged, kUnchanged);
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  {
    const HeldFile held(data_.PosixPath(kRootList));
    for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  }
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 2u);
}

// A reading that fails is not kept: the question is left to the exports'
// lookup, from the list's start (here its reads fail too, and it gives its
// fallback), and the next question reads the list again.
TEST_F(ListWalkStampTest, AReadingThatFailsIsNotKept) {
  std::string list;
  for (int i = 0; i < 10000; ++i) list += "OTHER" + std::to_string(i) + ",1,1\n";
  const std::vector<std::string> paths = WriteFiles("FOO,1,1\n" + list + "BAR,2,1\n");
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps(kUnchanged, kUnchanged);
  // The reading fails in its third read of the list.
  platform::stand_in::FailReadsAfter(70000);
  EXPECT_EQ(IsSupportedInWalk(walk, paths[0].c_str()), 0);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
  EXPECT_EQ(walk.readings_made(), 1u);
  platform::stand_in::FailReadsAfter(-1);
  for (const std::string& path : paths) ExpectAsTheExports(walk, path);
  EXPECT_EQ(walk.readings_made(), 2u);
}

// Files handed over by their short names, all through one walk: each answers
// as its long name does, as the exports answer it.
TEST_F(ListWalkStampTest, ShortNamesAnswerAsTheirLongNames) {
  platform::stand_in::SelectCodePage(CodePage::kShiftJis);
  WriteDataSet(short_names::kList);
  std::vector<std::string> paths;
  for (const short_names::Row& row : short_names::kRows) {
    const std::string long_file = std::string(kDspFolder) + "/" + row.long_name + ".DSP";
    data_.Write(long_file, std::string(16 * 128, '\x5A'));
    std::string given = DspFilePath(std::string(row.long_name) + ".DSP");
    if (row.native_alias != nullptr) {
      given = DspFilePath(std::string(row.native_alias) + ".DSP");
      data_.Write(std::string(kDspFolder) + "/" + row.native_alias + ".DSP",
                  std::string(16 * 128, '\x5A'));
      platform::stand_in::GiveLongPath(given, data_.WindowsPath(long_file));
    }
    paths.push_back(given);
  }
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps(kUnchanged, kUnchanged);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(short_names::kRows[i].label);
    const FileAnswers exports = Ask(nullptr, paths[i]);
    const FileAnswers walked = Ask(&walk, paths[i]);
    ExpectSameAnswers(walked, exports);
  }
  EXPECT_EQ(walk.readings_made(), 1u);
}

}  // namespace

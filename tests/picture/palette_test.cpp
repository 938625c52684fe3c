// The palette file, the colour conversion and the bank rule:
// through the internal operations of picture/palette.h and through GetPicture.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/picture/picture_fixture.h"

namespace {

namespace stand_in = platform::stand_in;
using Bytes = std::vector<std::uint8_t>;

constexpr int kOne = platform::kKeyOne;
constexpr int kTwo = platform::kKeyTwo;

// --- ConvertPaletteEntry ----------------------------------------------------

struct WorkedExample {
  std::uint8_t first, second;
  Bytes entry;  // blue, green, red, 0
  const char* what;
};

// Worked examples of the conversion.
const WorkedExample kWorkedExamples[] = {
    {0x12, 0x34, {0xD0, 0x10, 0x40, 0x00}, "mixed"},
    {0xFF, 0xFF, {0xF8, 0xF8, 0xF8, 0x00}, "every bit"},
    {0xF8, 0x00, {0x00, 0xF8, 0x00, 0x00}, "pure green"},
    {0x07, 0xC0, {0x00, 0x00, 0xF8, 0x00}, "pure red"},
    {0x00, 0x3E, {0xF8, 0x00, 0x00, 0x00}, "pure blue"},
    {0x00, 0x01, {0x00, 0x00, 0x00, 0x00}, "bit 0 alone: black"},
    {0xFF, 0xFE, {0xF8, 0xF8, 0xF8, 0x00}, "every bit but 0: the same white"},
    {0x08, 0x42, {0x08, 0x08, 0x08, 0x00}, "the lowest bit of each field"},
    {0x80, 0x00, {0x00, 0x80, 0x00, 0x00}, "bit 15, green's top"},
    {0x04, 0x00, {0x00, 0x00, 0x80, 0x00}, "bit 10, red's top"},
    {0x00, 0x20, {0x80, 0x00, 0x00, 0x00}, "bit 5, blue's top"},
    {0x7C, 0x1F, {0x78, 0x78, 0x80, 0x00}, "0x7C1F"},
};

Bytes EntryBytes(const ColourEntry& entry) {
  return {entry.blue, entry.green, entry.red, entry.reserved};
}

std::string Hex(std::uint8_t first, std::uint8_t second) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X 0x%02X", first, second);
  return text;
}

TEST(ConvertPaletteEntryTest, GivesTheWorkedExamplesByteForByte) {
  for (const WorkedExample& example : kWorkedExamples) {
    SCOPED_TRACE(Hex(example.first, example.second) + " (" + example.what + ")");
    EXPECT_EQ(EntryBytes(ConvertPaletteEntry(example.first, example.second)), example.entry);
  }
}

TEST(ConvertPaletteEntryTest, FollowsTheFieldLayoutForEveryWord) {
  int mismatches = 0;
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const auto first = static_cast<std::uint8_t>(word >> 8);
    const auto second = static_cast<std::uint8_t>(word & 0xFF);
    const auto expected = ExpectedEntry(first, second);
    const Bytes actual = EntryBytes(ConvertPaletteEntry(first, second));
    if (actual != Bytes(expected.begin(), expected.end()) && ++mismatches <= 5) {
      ADD_FAILURE() << "file bytes " << Hex(first, second);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// --- The palette fixture ------------------------------------------------------

class PaletteTest : public PictureTest {
 protected:
  // Writes `palette` as the palette file and reads it with the keys held.
  bool Load(const std::string& palette, ColourTable& table, std::initializer_list<int> keys = {}) {
    data_.Write(kPaletteFile, palette);
    platform::File file;
    HoldKeys(keys);
    const bool loaded = LoadColourTable(file, DspFolder(), table);
    HoldKeys({});
    EXPECT_FALSE(file.IsOpen()) << "LoadColourTable left the palette file open";
    EXPECT_EQ(stand_in::OpenFileCount(), 0u);
    return loaded;
  }

  // Runs GetPicture on a complete 1 x 1 data set with the keys held.
  PictureCall PictureWithKeys(std::initializer_list<int> keys) {
    HoldKeys(keys);
    const PictureCall call = CallGetPicture();
    HoldKeys({});
    return call;
  }
};

// The worked examples as the first six entries of a bank: they reach the
// colour table at offset 40 of the header block byte for byte, in either bank.
TEST_F(PaletteTest, WorkedExamplesReachTheHeaderBlockAtOffset40) {
  for (int bank : {0, 1}) {
    SCOPED_TRACE("bank " + std::to_string(bank));
    std::string palette = PatternBytes(64, 7);
    for (std::size_t i = 0; i < std::size(kWorkedExamples); ++i) {
      palette[32 * bank + 2 * i] = static_cast<char>(kWorkedExamples[i].first);
      palette[32 * bank + 2 * i + 1] = static_cast<char>(kWorkedExamples[i].second);
    }
    WriteDataSet(1, 1, std::string(128, '\0'));
    data_.Write(kPaletteFile, palette);
    PutBank(bank);

    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    const Bytes header = BlockBytes(call.info);
    ASSERT_EQ(header.size(), kHeaderBlockSize);
    for (std::size_t i = 0; i < std::size(kWorkedExamples); ++i) {
      SCOPED_TRACE(std::string("entry ") + std::to_string(i) + ": " + kWorkedExamples[i].what);
      const Bytes entry(header.begin() + kColourTableAt + 4 * i,
                        header.begin() + kColourTableAt + 4 * i + 4);
      EXPECT_EQ(entry, kWorkedExamples[i].entry);
    }
    EXPECT_EQ(Bytes(header.begin() + kColourTableAt, header.begin() + kColourTableAt + 64),
              ExpectedColourTable(palette, bank));
  }
}

// --- SelectPaletteBank ------------------------------------------------------------

struct BankRuleCase {
  int stored;
  std::vector<int> keys;
  int expected;
  const char* what;
};

const BankRuleCase kBankRule[] = {
    // The four rows of the bank rule.
    {0, {kTwo}, 1, "bank 0, \"2\" held"},
    {0, {}, 0, "bank 0, \"2\" not held"},
    {1, {kOne}, 0, "bank 1, \"1\" held"},
    {1, {}, 1, "bank 1, \"1\" not held"},
    // Only the key that leads away from the stored bank is examined.
    {0, {kOne}, 0, "bank 0, \"1\" held"},
    {1, {kTwo}, 1, "bank 1, \"2\" held"},
    {0, {kOne, kTwo}, 1, "bank 0, both held"},
    {1, {kOne, kTwo}, 0, "bank 1, both held"},
    // No other key has any effect: keypad 1 and 2, letters, the top digits 0 and 3.
    {0, {0x61, 0x62, 'A', '0', '3'}, 0, "bank 0, other keys"},
    {1, {0x61, 0x62, 'A', '0', '3'}, 1, "bank 1, other keys"},
};

TEST_F(PaletteTest, SelectPaletteBankFollowsTheBankRule) {
  for (const BankRuleCase& row : kBankRule) {
    SCOPED_TRACE(row.what);
    PutBank(row.stored);
    ASSERT_EQ(StoredBank(), row.stored);

    stand_in::ReleaseAllKeys();
    for (int key : row.keys) stand_in::SetKeyHeld(key, true);
    EXPECT_EQ(SelectPaletteBank(), row.expected) << "bank read";
    stand_in::ReleaseAllKeys();
    EXPECT_EQ(SelectPaletteBank(), row.expected) << "bank stored";
    EXPECT_EQ(StoredBank(), row.expected) << "bank stored, as a later palette read sees it";
  }
}

// --- LoadColourTable: the palette file's length -----------------------------------

struct PaletteLengthCase {
  std::size_t length;
  int bank;
  bool loads;
};

// A palette of any length from 32 * bank + 31 bytes on serves the bank; the
// 16th entry of a file that ends inside it keeps the second byte of entry 14.
TEST_F(PaletteTest, ReadsTheChosenBankOfPalettesOfEveryLength) {
  const PaletteLengthCase cases[] = {
      {64, 0, true}, {64, 1, true},  {63, 0, true},   {63, 1, true},   {65, 0, true},
      {65, 1, true}, {100, 1, true}, {5000, 0, true}, {5000, 1, true}, {32, 0, true},
      {31, 0, true}, {30, 0, false}, {32, 1, false},  {34, 1, false},  {62, 1, false},
      {0, 0, false}, {0, 1, false},  {2, 0, false},
  };
  const std::string full = PatternBytes(5000, 3);
  for (const PaletteLengthCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.length) + "-byte palette, bank " + std::to_string(row.bank));
    PutBank(row.bank);
    const std::string palette = full.substr(0, row.length);
    ColourTable table;
    ASSERT_EQ(Load(palette, table), row.loads);
    EXPECT_EQ(StoredBank(), row.bank);
    if (!row.loads) continue;

    // Bytes 64 on are never read: the table is that of the first 64 bytes.
    std::string served = full.substr(0, 64);
    Bytes expected = ExpectedColourTable(served, row.bank);
    const std::size_t last_entry_at = 32 * static_cast<std::size_t>(row.bank) + 30;
    if (row.length == last_entry_at + 1) {
      const auto entry = ExpectedEntry(static_cast<std::uint8_t>(full[last_entry_at]),
                                       static_cast<std::uint8_t>(full[last_entry_at - 1]));
      std::copy(entry.begin(), entry.end(), expected.begin() + 60);
    }
    EXPECT_EQ(ColourTableBytes(table), expected)
        << FirstDifference(ColourTableBytes(table), expected);
  }
}

// A 63-byte palette with bank 1.
TEST_F(PaletteTest, SixteenthEntryOfA63BytePaletteKeepsTheSecondByteOfEntry14) {
  const std::string palette = CountingPalette().substr(0, 63);  // byte i = i + 1
  PutBankToOne();
  ColourTable table;
  ASSERT_TRUE(Load(palette, table));
  // Entry 15 of bank 1: the first byte from file byte 62, the second byte
  // left from entry 14 (file byte 61).
  EXPECT_EQ(EntryBytes(table[15]), Bytes({0xF8, 0x38, 0xE0, 0x00}));
  const auto expected = ExpectedEntry(63, 62);
  EXPECT_EQ(EntryBytes(table[15]), Bytes(expected.begin(), expected.end()));
  const auto entry14 = ExpectedEntry(61, 62);
  EXPECT_EQ(EntryBytes(table[14]), Bytes(entry14.begin(), entry14.end()));
}

// The 2-byte buffer starts zeroed (our choice): when the
// file ends just after the first byte of a bank's first entry, that entry's
// second byte is 0. The read of entry 1 then gives 0 bytes, so the load fails;
// entry 0 is seen in the table as it was converted. A load of 0xFF bytes
// runs first, so that leftovers of an earlier buffer would show.
TEST_F(PaletteTest, FirstEntryCutAfterItsFirstByteHasSecondByteZero) {
  struct Case {
    std::size_t length;
    int bank;
  };
  for (const Case& row : {Case{1, 0}, Case{33, 1}}) {
    SCOPED_TRACE(std::to_string(row.length) + "-byte palette, bank " + std::to_string(row.bank));
    PutBank(row.bank);
    ColourTable table;
    ASSERT_TRUE(Load(std::string(64, '\xFF'), table));

    std::string palette(row.length, '\x55');
    palette[row.length - 1] = '\x12';
    table.fill(ColourEntry{0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_FALSE(Load(palette, table));
    // 0x12 0x00: green 2, red 8, blue 0.
    EXPECT_EQ(EntryBytes(table[0]), Bytes({0x00, 0x10, 0x40, 0x00}));
    EXPECT_EQ(StoredBank(), row.bank);

    // Through GetPicture the load's failure is result 6.
    WriteDataSet(1, 1, std::string(128, '\0'));
    data_.Write(kPaletteFile, palette);
    EXPECT_EQ(CallGetPicture().result, kFileReadError);
  }
}

// --- Keys are examined only once the palette file has opened ---------------------

TEST_F(PaletteTest, KeysAreNotExaminedWhenThePaletteDoesNotOpen) {
  struct Case {
    int stored;
    std::vector<int> keys;
    bool held_elsewhere;  // the file exists but another program holds it
  };
  const Case cases[] = {
      {0, {kTwo}, false}, {1, {kOne}, false}, {0, {kOne, kTwo}, false},
      {0, {kTwo}, true},  {1, {kOne}, true},  {1, {kOne, kTwo}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("bank " + std::to_string(row.stored) + ", " + std::to_string(row.keys.size()) +
                 " key(s) held, palette " + (row.held_elsewhere ? "held elsewhere" : "missing"));
    PutBank(row.stored);
    WriteDataSet(1, 1, std::string(128, '\0'));
    std::unique_ptr<HeldFile> holder;
    if (row.held_elsewhere) {
      holder = std::make_unique<HeldFile>(data_.PosixPath(kPaletteFile));
    } else {
      data_.Remove(kPaletteFile);
    }

    // Directly ...
    platform::File file;
    ColourTable table;
    stand_in::ReleaseAllKeys();
    for (int key : row.keys) stand_in::SetKeyHeld(key, true);
    EXPECT_FALSE(LoadColourTable(file, DspFolder(), table));
    EXPECT_EQ(stand_in::OpenFileCount(), 0u);
    // ... and through GetPicture, with the keys still held.
    const PictureCall call = CallGetPicture();
    stand_in::ReleaseAllKeys();
    EXPECT_EQ(call.result, kFileReadError);
    EXPECT_EQ(call.info, kUntouchedHandle);
    EXPECT_EQ(call.bits, kUntouchedHandle);
    holder.reset();
    EXPECT_EQ(StoredBank(), row.stored);
  }
}

// --- The bank is stored at once and survives later failures --------------------

enum class LaterFailure {
  kNone,
  kPaletteTooShortForBank1,  // 32 bytes: bank 0 loads, bank 1 does not
  kListMissing,
  kNotListed,
  kUnusableEntry,
  kDspMissing,
  kHeaderAllocation,
  kPixelAllocation,
  kLocks,
  kDspReadError,
};

struct LaterFailureCase {
  LaterFailure failure;
  const char* what;
  int result_from_0;  // switching 0 -> 1 with "2" held
  int result_from_1;  // switching 1 -> 0 with "1" held
};

const LaterFailureCase kLaterFailures[] = {
    {LaterFailure::kNone, "no failure", kSuccess, kSuccess},
    {LaterFailure::kPaletteTooShortForBank1, "palette of 32 bytes", kFileReadError, kSuccess},
    {LaterFailure::kListMissing, "pattern list missing", kFileReadError, kFileReadError},
    {LaterFailure::kNotListed, "DSP file not listed", kBrokenData, kBrokenData},
    {LaterFailure::kUnusableEntry, "pattern entry 0 x 1", kBrokenData, kBrokenData},
    {LaterFailure::kDspMissing, "DSP file missing", kFileReadError, kFileReadError},
    {LaterFailure::kHeaderAllocation, "header block not allocated", kMemoryError, kMemoryError},
    {LaterFailure::kPixelAllocation, "pixel block not allocated", kMemoryError, kMemoryError},
    {LaterFailure::kLocks, "locks fail", kMemoryError, kMemoryError},
    {LaterFailure::kDspReadError, "DSP file read error", kFileReadError, kFileReadError},
};

TEST_F(PaletteTest, BankIsStoredAtOnceAndSurvivesLaterFailures) {
  for (const LaterFailureCase& row : kLaterFailures) {
    for (int from : {0, 1}) {
      SCOPED_TRACE(std::string(row.what) + ", from bank " + std::to_string(from));
      PutBank(from);
      const std::string list = "PIC,1,1\r\n";
      WriteDataSet(1, 1, PatternBytes(128));
      switch (row.failure) {
        case LaterFailure::kNone:
          break;
        case LaterFailure::kPaletteTooShortForBank1:
          data_.Write(kPaletteFile, CountingPalette().substr(0, 32));
          break;
        case LaterFailure::kListMissing:
          data_.Remove(kRootList);
          break;
        case LaterFailure::kNotListed:
          WriteList("OTHER,1,1\r\n");
          break;
        case LaterFailure::kUnusableEntry:
          WriteList("PIC,0,1\r\n");
          break;
        case LaterFailure::kDspMissing:
          data_.Remove(kDspFile);
          break;
        case LaterFailure::kHeaderAllocation:
          stand_in::FailAllocation(0);
          break;
        case LaterFailure::kPixelAllocation:
          stand_in::FailAllocation(1);
          break;
        case LaterFailure::kLocks:
          stand_in::FailLocks(true);
          break;
        case LaterFailure::kDspReadError:
          // The bank read (from offset 32 in bank 1, both banks in bank 0) and
          // the list in full, then 10 bytes of the DSP file.
          stand_in::FailReadsAfter((from == 0 ? 32 : 64) + static_cast<std::int64_t>(list.size()) +
                                   10);
          break;
      }
      const PictureCall call = PictureWithKeys({from == 0 ? kTwo : kOne});
      stand_in::FailAllocation(-1);
      stand_in::FailLocks(false);
      stand_in::FailReadsAfter(-1);
      EXPECT_EQ(call.result, from == 0 ? row.result_from_0 : row.result_from_1);
      EXPECT_EQ(StoredBank(), 1 - from) << "the switch did not last";
    }
  }
}

// --- Sequences of calls --------------------------------------------------------

// A 32-byte palette serves bank 0 only. With "2" held the bank
// becomes 1 and every call fails until one is made with "1" held.
TEST_F(PaletteTest, PaletteOf32BytesFailsInBank1UntilOneIsHeld) {
  WriteDataSet(1, 1, PatternBytes(128));
  const std::string palette = CountingPalette().substr(0, 32);
  data_.Write(kPaletteFile, palette);
  struct Step {
    std::vector<int> keys;
    int result;
  };
  const Step steps[] = {
      {{}, kSuccess},           {{kTwo}, kFileReadError}, {{}, kFileReadError},
      {{kTwo}, kFileReadError}, {{}, kFileReadError},     {{kOne}, kSuccess},
      {{}, kSuccess},           {{kOne}, kSuccess},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("call " + std::to_string(number++));
    stand_in::ReleaseAllKeys();
    for (int key : step.keys) stand_in::SetKeyHeld(key, true);
    const PictureCall call = CallGetPicture();
    stand_in::ReleaseAllKeys();
    ASSERT_EQ(call.result, step.result);
    if (call.result == kSuccess) {
      const Bytes header = BlockBytes(call.info);
      EXPECT_EQ(Bytes(header.begin() + kColourTableAt, header.begin() + kColourTableAt + 64),
                ExpectedColourTable(palette, 0));
    }
  }
}

// Both keys held: the bank flips on every call, and each picture carries the
// colours of the bank it switched to.
TEST_F(PaletteTest, BothKeysHeldFlipTheBankOnEveryCall) {
  WriteDataSet(1, 1, PatternBytes(128));
  const std::string palette = PatternBytes(64, 11);
  data_.Write(kPaletteFile, palette);
  for (int call_number = 0; call_number < 5; ++call_number) {
    const int bank = call_number % 2 == 0 ? 1 : 0;
    SCOPED_TRACE("call " + std::to_string(call_number) + ", bank " + std::to_string(bank));
    const PictureCall call = PictureWithKeys({kOne, kTwo});
    ASSERT_EQ(call.result, kSuccess);
    const Bytes header = BlockBytes(call.info);
    ASSERT_EQ(header.size(), kHeaderBlockSize);
    EXPECT_EQ(Bytes(header.begin() + kColourTableAt, header.begin() + kColourTableAt + 64),
              ExpectedColourTable(palette, bank));
  }
}

// Only GetPicture reads the palette and applies the bank rule: IsSupported
// and GetPictureInfo with "2" held leave bank 0.
TEST_F(PaletteTest, LookupExportsLeaveTheBankAlone) {
  WriteDataSet(1, 1, PatternBytes(128));
  HoldKeys({kTwo});
  PictureInfo info{};
  EXPECT_EQ(IsSupported(DspPath().c_str(), 0), 1);
  EXPECT_EQ(GetPictureInfo(DspPath().c_str(), 0, 0, &info), kSuccess);
  HoldKeys({});
  EXPECT_EQ(StoredBank(), 0);
}

// --- Calls that overlap ------------------------------------------------------------

// Another call, on another data set and with keys of its own, runs while a
// call is asking for its key: as a second thread's call would. The stand-in's
// key hook starts it once, at the first key query of the call under test.
struct OverlapCase {
  int stored;
  std::vector<int> keys;        // held by the call under test
  std::vector<int> other_keys;  // held by the other call
  int bank;                     // the call under test's colours
  int other_bank;               // the other call's colours
  int stored_after;
  const char* what;
};

const OverlapCase kOverlaps[] = {
    // The other call switches the bank; the call under test, which chose to
    // keep the one it read, still gets that one.
    {0, {}, {kTwo}, 0, 1, 1, "bank 0 kept while the other call switches to 1"},
    {1, {}, {kOne}, 1, 0, 0, "bank 1 kept while the other call switches to 0"},
    // Both switch from the bank they read; the later store is the one that stays.
    {0, {kTwo}, {kTwo}, 1, 1, 1, "both switch to 1"},
    {0, {kTwo}, {}, 1, 0, 1, "switch to 1 while the other call keeps 0"},
    {1, {kOne}, {}, 0, 1, 0, "switch to 0 while the other call keeps 1"},
};

struct Overlap {
  const TempDataSet* other_set;
  const OverlapCase* row;
  bool started = false;
  PictureCall other_call;
};
Overlap* g_overlap = nullptr;

void RunOtherCallOnce(int) {
  Overlap& overlap = *g_overlap;
  if (overlap.started) return;
  overlap.started = true;
  stand_in::ReleaseAllKeys();
  for (int key : overlap.row->other_keys) stand_in::SetKeyHeld(key, true);
  const std::string path = overlap.other_set->WindowsPath(kDspFile);
  overlap.other_call.result = GetPicture(path.c_str(), 0, 0, &overlap.other_call.info,
                                         &overlap.other_call.bits, nullptr, 0);
  stand_in::ReleaseAllKeys();
  for (int key : overlap.row->keys) stand_in::SetKeyHeld(key, true);
}

Bytes ColoursOf(LocalHandle header_block) {
  const Bytes header = BlockBytes(header_block);
  if (header.size() != kHeaderBlockSize) return {};
  return Bytes(header.begin() + kColourTableAt, header.begin() + kColourTableAt + 64);
}

TEST_F(PaletteTest, EachOfTwoOverlappingCallsGetsTheBankItChose) {
  const std::string palette = PatternBytes(64, 5);
  const std::string other_palette = PatternBytes(64, 9);
  WriteDataSet(1, 1, PatternBytes(128));
  data_.Write(kPaletteFile, palette);
  for (const OverlapCase& row : kOverlaps) {
    SCOPED_TRACE(row.what);
    const TempDataSet other_set;
    other_set.Write(kPaletteFile, other_palette);
    other_set.Write(kRootList, "PIC,1,1\n");
    other_set.Write(kDspFile, PatternBytes(128));
    PutBank(row.stored);

    Overlap overlap{&other_set, &row, false, {}};
    g_overlap = &overlap;
    stand_in::SetKeyQueryHook(RunOtherCallOnce);
    stand_in::ReleaseAllKeys();
    for (int key : row.keys) stand_in::SetKeyHeld(key, true);
    CallOptions options;
    options.with_callback = false;
    const PictureCall call = CallGetPicture(options);
    stand_in::ReleaseAllKeys();
    stand_in::SetKeyQueryHook(nullptr);
    g_overlap = nullptr;

    ASSERT_TRUE(overlap.started);
    ASSERT_EQ(call.result, kSuccess);
    ASSERT_EQ(overlap.other_call.result, kSuccess);
    EXPECT_EQ(ColoursOf(call.info), ExpectedColourTable(palette, row.bank));
    EXPECT_EQ(ColoursOf(overlap.other_call.info), ExpectedColourTable(other_palette, row.other_bank));
    platform::FreeBlock(overlap.other_call.bits);
    platform::FreeBlock(overlap.other_call.info);
    EXPECT_EQ(StoredBank(), row.stored_after);
  }
}

}  // namespace

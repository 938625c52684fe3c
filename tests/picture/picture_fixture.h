// What the palette and picture tests share: a data set in a temporary folder
// laid out as the plug-in expects it, GetPicture called as a host calls it,
// a recorder for the progress callback, and the format's formulas written out
// independently of the plug-in's code, so that expected bytes never come from
// the code under test.
//
//   <root>/Object/CHAR.PAL   palette file
//   <root>/DSP.LST           pattern list, first place
//   <root>/ETC/DSP.LST       pattern list, second place
//   <root>/DSP/PIC.DSP       the DSP file (its folder's parent is the root)
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "picture/palette.h"
#include "platform/posix/stand_in_controls.h"
#include "plugin/susie.h"
#include "tests/support/temp_data_set.h"

constexpr const char* kPaletteFile = "Object/CHAR.PAL";
constexpr const char* kRootList = "DSP.LST";
constexpr const char* kEtcList = "ETC/DSP.LST";
constexpr const char* kDspFile = "DSP/PIC.DSP";
constexpr const char* kDspFolder = "DSP";

constexpr std::size_t kHeaderBlockSize = 108;
constexpr std::size_t kColourTableAt = 40;
constexpr std::int64_t kBytesPerCell = 128;

// A handle value no allocation gives: shows that a handle was not written.
extern const LocalHandle kUntouchedHandle;

// `count` bytes that differ from one another in every nibble often enough to
// show a misplaced byte: byte i of a fixed pseudo-random run.
std::string PatternBytes(std::size_t count, std::uint32_t seed = 1);

// 64 bytes, byte i = i + 1: both banks of a palette file, every entry unlike
// every other.
std::string CountingPalette();

// The colour-table entry that a palette entry converts to, as the
// four bytes blue, green, red, 0.
std::array<std::uint8_t, 4> ExpectedEntry(std::uint8_t first, std::uint8_t second);
// The 64-byte colour table that the given bank of a palette file of at least
// 32 * bank + 32 bytes gives.
std::vector<std::uint8_t> ExpectedColourTable(const std::string& palette, int bank);
std::vector<std::uint8_t> ColourTableBytes(const ColourTable& table);

// The 108-byte header block of a W x H picture with the given colour table.
std::vector<std::uint8_t> ExpectedHeaderBlock(std::int32_t width_cells, std::int32_t height_cells,
                                              const std::vector<std::uint8_t>& colour_table);

// The file offset of pixel (x, y)'s byte, and the block offset of the same
// pixel's byte, by the placement formulas.
std::int64_t FileOffsetOfPixel(std::int64_t x, std::int64_t y, std::int64_t width_cells);
std::int64_t BlockOffsetOfPixel(std::int64_t x, std::int64_t y, std::int64_t width_cells,
                                std::int64_t height_cells);

// The pixel block that a DSP file's bytes give, pixel by pixel through the
// two formulas: bytes past the end of `file`, or past the first
// `cells_read` cells, stay 0.
std::vector<std::uint8_t> ExpectedPixelBlock(const std::string& file, std::int32_t width_cells,
                                             std::int32_t height_cells,
                                             std::int64_t cells_read = -1);

// A block's bytes, read without locking it; empty when the block is not live.
std::vector<std::uint8_t> BlockBytes(LocalHandle block);

// Where the first two byte runs differ, for failure messages.
std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected);

// One call of the progress callback.
struct ProgressCall {
  int num;
  int denom;
  HostData data;
  bool operator==(const ProgressCall& other) const {
    return num == other.num && denom == other.denom && data == other.data;
  }
};
std::ostream& operator<<(std::ostream& out, const ProgressCall& call);

// The callback that the tests pass: records every call in `Recorded()` and
// asks to stop (returning `stop_value`) on call number `stop_on_call`.
int SUSIE_API RecordProgress(int num, int denom, HostData data);
std::vector<ProgressCall>& Recorded();
void StopProgressOnCall(int stop_on_call, int stop_value = 1);  // -1: never stop


// What one GetPicture call left behind.
struct PictureCall {
  int result = -100;
  LocalHandle info = kUntouchedHandle;
  LocalHandle bits = kUntouchedHandle;
};

struct CallOptions {
  std::uint32_t flag = 0;
  std::int32_t len = 0;
  bool with_callback = true;
  HostData data = 0x1234;
};

class PictureTest : public ::testing::Test {
 protected:
  // The stand-in as a fresh process has it, and palette bank 0.
  void SetUp() override;
  // Frees the blocks the tests took as the host, then checks that nothing is
  // left open, locked or live.
  void TearDown() override;

  // Sets the palette bank to 0: "1" held while a 64-byte palette is read.
  static void PutBankToZero();
  // Sets the palette bank to 1: bank 0 first, then "2" alone held.
  static void PutBankToOne();
  static void PutBank(int bank) { bank == 1 ? PutBankToOne() : PutBankToZero(); }
  // The bank stored now, found without changing it: a palette read with no
  // key held, in a data set of its own.
  static int StoredBank();

  // Keys held for the next calls; every other key released.
  static void HoldKeys(std::initializer_list<int> keys);

  // A complete data set: a 64-byte counting palette, "PIC,W,H" in the root
  // list, and the DSP file.
  void WriteDataSet(std::int32_t width_cells, std::int32_t height_cells,
                    const std::string& dsp) const;
  void WriteList(const std::string& lines) const { data_.Write(kRootList, lines); }

  std::string DspPath() const { return data_.WindowsPath(kDspFile); }
  std::string DspFolder() const { return data_.WindowsPath(kDspFolder); }

  // GetPicture as a host calls it: with RecordProgress unless told otherwise.
  // Checks that no exception escaped, no file is left open and any live
  // handle it gave is unlocked; the blocks are freed at TearDown.
  PictureCall CallGetPicture(const CallOptions& options = {});
  PictureCall CallGetPicture(const std::string& path, const CallOptions& options = {});

  // Checks that the call left two live, unlocked blocks of the right sizes.
  void ExpectBlocksWithHost(const PictureCall& call, std::int32_t width_cells,
                            std::int32_t height_cells) const;

  // Live blocks other than those handed to the host by earlier calls: 0
  // after a call that failed, when nothing is left behind.
  std::size_t StrayBlockCount() const;

  TempDataSet data_;

 private:
  std::vector<LocalHandle> taken_;
};

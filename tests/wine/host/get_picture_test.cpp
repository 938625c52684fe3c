// GetPicture of the real DLL: the picture placed pixel by pixel, the palette
// banks chosen through the thread's key state, the two movable blocks handed
// to the host, and the progress callback with its stop.
#include <cstring>
#include <optional>

#include "host_fixture.h"

namespace {

constexpr LONG kHostValue = 0x13572468;

void ExpectHeaderBlock(HLOCAL block, int width, int height, int bank) {
  const std::vector<std::uint8_t> header = BlockBytes(block);
  ASSERT_EQ(header.size(), 108u);
  std::vector<std::uint8_t> expected(108, 0);
  auto store = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) expected[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  store(0, 40, 4);                    // biSize
  store(4, 16 * width, 4);            // biWidth
  store(8, 16 * height, 4);           // biHeight, positive: bottom-up
  store(12, 1, 2);                    // biPlanes
  store(14, 4, 2);                    // biBitCount
  store(20, 128 * width * height, 4); // biSizeImage
  for (int i = 0; i < 16; ++i) {
    const RGBQUAD colour = ExpectedColour(bank, i);
    std::memcpy(&expected[40 + 4 * i], &colour, 4);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(header[i], expected[i]) << "header block byte " << i << " (bank " << bank << ")";
  }
}

// Every pixel against the placement rule; `dsp` holds the bytes that were
// read, so pixels beyond it must be colour index 0.
void ExpectPixels(HLOCAL block, const std::string& dsp, int width, int height) {
  const std::vector<std::uint8_t> pixels = BlockBytes(block);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(128 * width * height));
  int wrong = 0;
  for (int y = 0; y < 16 * height; ++y) {
    for (int x = 0; x < 16 * width; ++x) {
      const int expected = ExpectedIndex(dsp, width, x, y);
      const int actual = BlockIndex(pixels, width, height, x, y);
      if (actual != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << actual << ", expected "
                      << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels placed wrongly";
}

// A block the plug-in handed over: movable, of its size, unlocked.
void ExpectHandedOver(HLOCAL block, SIZE_T bytes) {
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LocalSize(block), bytes);
  EXPECT_EQ(LocalFlags(block) & LMEM_LOCKCOUNT, 0u) << "left locked";
  void* address = LocalLock(block);
  EXPECT_NE(address, nullptr);
  EXPECT_NE(address, static_cast<void*>(block)) << "a fixed block: its handle is its address";
  LocalUnlock(block);
}

struct PlacementCase {
  int width;
  int height;
  std::size_t file_bytes;  // less than 128 x W x H: a short file
};

TEST_F(PluginTest, PlacesEveryPixelAndHandsOverTwoMovableBlocks) {
  const PlacementCase cases[] = {
      {1, 1, 128}, {2, 1, 256}, {3, 2, 768 + 200}, {1, 3, 384}, {2, 2, 300}, {2, 2, 1}, {2, 1, 0},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " cells, file of " +
                 std::to_string(c.file_bytes) + " bytes");
    const PictureDataSet set(c.width, c.height, PatternBytes(c.file_bytes));
    PictureBlocks blocks;
    ASSERT_EQ(GetPicture(set.path, blocks), 0);
    ExpectHandedOver(blocks.header, 108);
    ExpectHandedOver(blocks.pixels, 128 * c.width * c.height);
    ExpectHeaderBlock(blocks.header, c.width, c.height, 0);
    ExpectPixels(blocks.pixels, set.dsp, c.width, c.height);
    // They are the host's to free.
    EXPECT_EQ(LocalFree(blocks.pixels), nullptr);
    EXPECT_EQ(LocalFree(blocks.header), nullptr);
    blocks.pixels = blocks.header = nullptr;
  }
}

struct BankStep {
  std::vector<int> held;
  bool listed;     // the listed FOO.DSP, else one that no line names
  int result;
  int bank;        // stored afterwards; the colour table's when result is 0
};

// From bank 0 only "2" is examined, from bank 1 only "1"; the bank lasts
// from call to call, also through a call that fails after choosing it.
TEST_F(PluginTest, TheBankFollowsTheKeyThatLeadsAwayFromIt) {
  const BankStep steps[] = {
      {{}, true, 0, 0},
      {{kKeyOne}, true, 0, 0},
      {{VK_NUMPAD2}, true, 0, 0},
      {{kKeyTwo}, true, 0, 1},
      {{}, true, 0, 1},
      {{kKeyTwo}, true, 0, 1},
      {{VK_NUMPAD1}, true, 0, 1},
      {{kKeyOne}, false, 3, 0},
      {{}, true, 0, 0},
      {{kKeyOne, kKeyTwo}, true, 0, 1},
      {{kKeyOne, kKeyTwo}, true, 0, 0},
  };
  const PictureDataSet set(1, 1, PatternBytes(128));
  const std::string unlisted = set.data.PathOf(std::string(kPictureFolder) + "NOTHERE.DSP");
  int number = 0;
  for (const BankStep& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++number));
    HoldKeys(step.held);
    PictureBlocks blocks;
    ASSERT_EQ(GetPicture(step.listed ? set.path : unlisted, blocks), step.result);
    if (step.result == 0) ExpectHeaderBlock(blocks.header, 1, 1, step.bank);
  }
}

// The bank lives as long as the library: a fresh load starts at 0 again.
TEST_F(PluginTest, ReloadingTheLibraryStartsAtBankZero) {
  const PictureDataSet set(1, 1, PatternBytes(128));
  {
    HoldKeys({kKeyTwo});
    PictureBlocks blocks;
    ASSERT_EQ(GetPicture(set.path, blocks), 0);
    ExpectHeaderBlock(blocks.header, 1, 1, 1);
  }
  HoldKeys({});
  {
    PictureBlocks blocks;
    ASSERT_EQ(GetPicture(set.path, blocks), 0);
    ExpectHeaderBlock(blocks.header, 1, 1, 1);
  }
  susie::UnloadPlugin(plugin_);
  ASSERT_EQ(GetModuleHandleA("korvaDSP.spi"), nullptr) << "still loaded after FreeLibrary";
  ASSERT_TRUE(susie::LoadPlugin(PluginPath().c_str(), plugin_));
  PictureBlocks blocks;
  ASSERT_EQ(GetPicture(set.path, blocks), 0);
  ExpectHeaderBlock(blocks.header, 1, 1, 0);
}

struct ProgressLog {
  std::vector<int> numbers;
  std::vector<int> denominators;
  std::vector<LONG_PTR> host_values;
  int stop_at = -1;  // the nNum at which the host asks to stop
};
ProgressLog g_log;

int __stdcall LogProgress(int nNum, int nDenom, LONG_PTR lData) {
  g_log.numbers.push_back(nNum);
  g_log.denominators.push_back(nDenom);
  g_log.host_values.push_back(lData);
  return nNum == g_log.stop_at ? 1 : 0;
}

struct StopCase {
  int stop_at;     // -1: never
  int result;
  int cells_read;  // the cells the pixel block holds
};

TEST_F(PluginTest, ReportsEachCellAndStopsWhenTheHostAsks) {
  const StopCase cases[] = {{-1, 0, 6}, {0, 1, 1}, {2, 1, 3}, {5, 1, 6}};
  const PictureDataSet set(3, 2, PatternBytes(768));
  for (const StopCase& c : cases) {
    SCOPED_TRACE("stop at " + std::to_string(c.stop_at));
    g_log = ProgressLog{};
    g_log.stop_at = c.stop_at;
    PictureBlocks blocks;
    ASSERT_EQ(plugin_.GetPicture(set.path.c_str(), 0, 0, &blocks.header, &blocks.pixels,
                                 LogProgress, kHostValue),
              c.result);

    std::vector<int> numbers;
    for (int i = 0; i < c.cells_read; ++i) numbers.push_back(i);
    EXPECT_EQ(g_log.numbers, numbers);
    EXPECT_EQ(g_log.denominators, std::vector<int>(c.cells_read, 5));
    EXPECT_EQ(g_log.host_values, std::vector<LONG_PTR>(c.cells_read, kHostValue));

    // Stopped or not, both blocks are complete as far as they were read and
    // are the host's.
    ExpectHandedOver(blocks.header, 108);
    ExpectHandedOver(blocks.pixels, 768);
    ExpectHeaderBlock(blocks.header, 3, 2, 0);
    ExpectPixels(blocks.pixels, set.dsp.substr(0, 128 * c.cells_read), 3, 2);
  }
}

TEST_F(PluginTest, ADspFileThatDoesNotOpenGivesSixAndNoBlocks) {
  PictureDataSet set(1, 1, PatternBytes(128));
  const HLOCAL untouched = reinterpret_cast<HLOCAL>(0x5A5A);
  for (const bool held_open : {false, true}) {
    SCOPED_TRACE(held_open ? "held open without sharing" : "missing");
    if (!held_open) set.data.Remove(std::string(kPictureFolder) + "FOO.DSP");
    if (held_open) set.data.Write(std::string(kPictureFolder) + "FOO.DSP", set.dsp);
    std::optional<HeldFile> holder;
    if (held_open) holder.emplace(set.path, FILE_SHARE_READ);
    HLOCAL header = untouched;
    HLOCAL pixels = untouched;
    EXPECT_EQ(plugin_.GetPicture(set.path.c_str(), 0, 0, &header, &pixels, nullptr, 0), 6);
    EXPECT_EQ(header, untouched);
    EXPECT_EQ(pixels, untouched);
  }
}

// 4096 x 4096 cells would need a 2 GiB pixel block: the header block is
// given back and the host gets no pixel block.
TEST_F(PluginTest, APixelBlockThatCannotBeHadGivesFive) {
  const PictureDataSet set(4096, 4096, PatternBytes(128));
  PictureBlocks blocks;
  ASSERT_EQ(GetPicture(set.path, blocks), 5);
  EXPECT_EQ(blocks.pixels, nullptr);
  blocks.header = nullptr;  // freed by the plug-in; the handle's value is its own affair
}

}  // namespace

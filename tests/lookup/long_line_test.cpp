// Lists with lines far longer than one read: each export answers as for a
// short line, and no call asks for a block anywhere near a line's length.
// This program counts the blocks it asks for itself, so it stands alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/stand_in_controls.h"
#include "plugin/susie.h"
#include "tests/lookup/lookup_fixture.h"

// The replacements below pair malloc and free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_largest_block{0};

}  // namespace

void* operator new(std::size_t bytes) {
  if (g_counting.load()) {
    std::size_t largest = g_largest_block.load();
    while (bytes > largest && !g_largest_block.compare_exchange_weak(largest, bytes)) {
    }
  }
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return operator new(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// Far beyond a read of 64 KiB; kept to 16 MiB so that the run stays short.
constexpr std::size_t kLongBytes = 16 * 1024 * 1024;
// The read buffer of 64 KiB is the largest block a call asks for, whatever
// the list holds.
constexpr std::size_t kMostBlockBytes = 64 * 1024;

std::string Junk() { return std::string(kLongBytes, 'J'); }

struct LongLineCase {
  std::string label;
  std::string (*list)();  // made when the case runs, not when the cases are listed
  int supported;          // IsSupported of FOO.DSP
  int info_result;        // GetPictureInfo, and GetPicture too
};

void PrintTo(const LongLineCase& c, std::ostream* out) { *out << c.label; }

// A pair of bytes that ends the first read, and a lead byte alone there.
std::string PairBeforeEdge() { return std::string(64 * 1024 - 2, 'A') + "\x82\x60"; }
std::string LeadBeforeEdge() { return std::string(64 * 1024 - 1, 'A') + "\x82"; }

const LongLineCase kLongLineCases[] = {
    {"LongFirstLineThenTheEntry", [] { return Junk() + "\nFOO,2,3\n"; }, 1, 0},
    {"LongLastLineWithoutLineFeed", [] { return "BAR,1,1\nFOO,2,3\n" + Junk(); }, 1, 0},
    {"LongLineHoldingTheKeyInItsMiddle", [] { return Junk() + "FOO," + Junk() + "\nBAR,1,1\n"; }, 1,
     3},
    {"LongLineEndingWithTheKey", [] { return Junk() + "XFOO,"; }, 1, 3},
    {"LongEntryLine", [] { return "FOO,2,3" + Junk() + "\n"; }, 1, 0},
    {"BlanksBeforeTheHeight", [] { return "FOO,2," + std::string(kLongBytes, ' ') + "3\n"; }, 1, 0},
    {"JunkBetweenTheNumbers", [] { return "FOO,2" + Junk() + ",3\n"; }, 1, 0},
    {"LongLineStartingWithADoubleByteCharacter", [] { return "\x82\xA0" + Junk() + "\nFOO,2,3\n"; },
     1, 0},
    {"LongCrLfLines", [] { return Junk() + "\r\n" + Junk() + "\r\nFOO,2,3\r\n"; }, 1, 0},
    // The Shift-JIS walk goes on across the edge of two reads.
    {"KeyAfterAPairEndingARead", [] { return PairBeforeEdge() + "FOO,2,3\n"; }, 1, 3},
    {"KeyInsideAPairAcrossAReadEdge", [] { return LeadBeforeEdge() + "FOO,2,3\n"; }, 0, 3},
    {"EntryAfterALeadByteEndingARead", [] { return LeadBeforeEdge() + "\nFOO,2,3\n"; }, 1, 0},
};

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {
 protected:
  void SetUp() override {
    ResetStandIn();
    platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
    data_.Write(kPaletteFile, SomePalette());
    data_.Write(kRootList, GetParam().list());
    data_.Write("DSP/FOO.DSP", std::string(6 * 128, '\x12'));  // 2 by 3 cells
    path_ = data_.WindowsPath("DSP/FOO.DSP");
    g_largest_block = 0;
    g_counting = true;
  }
  void TearDown() override {
    g_counting = false;
    EXPECT_LE(g_largest_block.load(), kMostBlockBytes) << "a block near a line's length";
    EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u);
  }

  TempDataSet data_;
  std::string path_;
};

TEST_P(LongLineTest, IsSupported) {
  EXPECT_EQ(IsSupported(path_.c_str(), 0), GetParam().supported);
}

TEST_P(LongLineTest, GetPictureInfo) {
  PictureInfo info{};
  ASSERT_EQ(GetPictureInfo(path_.c_str(), 0, 0, &info), GetParam().info_result);
  if (GetParam().info_result == 0) {
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 48);
  }
}

TEST_P(LongLineTest, GetPicture) {
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  EXPECT_EQ(GetPicture(path_.c_str(), 0, 0, &header, &pixels, nullptr, 0), GetParam().info_result);
  g_counting = false;
  if (header != nullptr) platform::FreeBlock(header);
  if (pixels != nullptr) platform::FreeBlock(pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLineTest, ::testing::ValuesIn(kLongLineCases), NameByLabel());

}  // namespace

// The stand-in's product part shared between threads, as the converter may
// share it: each thread holds its own keys, and blocks come and go from many
// threads at once without losing one.
#include "platform/posix/stand_in.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

TEST_F(StandInTest, EachThreadHoldsItsOwnKeys) {
  platform::stand_in::SetKeyHeld(platform::kKeyOne, true);
  bool other_sees_one = true;
  bool other_holds_two = false;
  std::thread other([&] {
    other_sees_one = platform::IsKeyHeld(platform::kKeyOne);
    platform::stand_in::SetKeyHeld(platform::kKeyTwo, true);
    other_holds_two = platform::IsKeyHeld(platform::kKeyTwo);
  });
  other.join();
  EXPECT_FALSE(other_sees_one) << "a key held on one thread is held on another";
  EXPECT_TRUE(other_holds_two);
  EXPECT_TRUE(platform::IsKeyHeld(platform::kKeyOne));
  EXPECT_FALSE(platform::IsKeyHeld(platform::kKeyTwo)) << "another thread's key is held here";
  platform::stand_in::ReleaseAllKeys();
}

TEST_F(StandInTest, BlocksFromManyThreadsAtOnceAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kBlocksEach = 500;
  // A baseline, so that the counts below hold whatever blocks are already live: 8 threads times
  // 500 blocks must add exactly 4000.
  const std::size_t before = platform::stand_in::LiveBlockCount();
  std::vector<std::vector<platform::LocalHandle>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kBlocksEach; ++i) {
        const platform::LocalHandle block = platform::AllocateZeroedBlock(16);
        auto* bytes = static_cast<unsigned char*>(platform::LockBlock(block));
        // Marks the block with its owner. If two threads were given the same block, one mark would
        // overwrite the other and the data check below would fail.
        if (bytes != nullptr) bytes[0] = static_cast<unsigned char>(t);
        platform::UnlockBlock(block);
        made[t].push_back(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(platform::stand_in::LiveBlockCount(), before + kThreads * kBlocksEach);
  for (int t = 0; t < kThreads; ++t) {
    for (const platform::LocalHandle block : made[t]) {
      platform::stand_in::BlockState state{};
      ASSERT_TRUE(platform::stand_in::InspectBlock(block, state)) << "thread " << t;
      EXPECT_EQ(state.bytes, 16u);
      EXPECT_EQ(state.lock_count, 0);
      EXPECT_EQ(state.data[0], t);
    }
  }
  // The joined thread objects are dropped so that the second round joins only the threads that
  // free the blocks.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (const platform::LocalHandle block : made[t]) platform::FreeBlock(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(platform::stand_in::LiveBlockCount(), before);
}

}  // namespace

namespace {

// What ShowMessageBox writes to standard error, with LC_ALL set so.
std::string ShownOnStandardError(const char* locale, const std::string& text,
                                 const std::string& caption) {
  // Copied into a string because setenv may invalidate the pointer getenv gave. An unset variable
  // and an empty one both end up as "", and both are unset again at the end.
  const std::string before = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";
  setenv("LC_ALL", locale, 1);
  // Text already buffered must go to the real standard error before descriptor 2 is redirected, or
  // it would land in the capture.
  std::fflush(stderr);
  const int saved = dup(2);
  std::FILE* captured = std::tmpfile();
  dup2(fileno(captured), 2);
  platform::ShowMessageBox(text.c_str(), caption.c_str());
  // Flushed while descriptor 2 still points at the temporary file; after the next line the text
  // would go to the terminal.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  before.empty() ? unsetenv("LC_ALL") : setenv("LC_ALL", before.c_str(), 1);
  // Both descriptors share one file offset, which stands after the written text, so reading must
  // start over from the front.
  std::rewind(captured);
  std::string shown;
  for (int ch = std::fgetc(captured); ch != EOF; ch = std::fgetc(captured))
    shown.push_back(static_cast<char>(ch));
  std::fclose(captured);
  return shown;
}

// The stand-in shows a message box on standard error: decoded from the code
// page for a UTF-8 terminal (a fuzz run printed Shift-JIS bytes as
// mojibake), as bytes for a Shift-JIS one.
TEST_F(StandInTest, AMessageBoxIsShownInTheTerminalsEncoding) {
  // "メモリ展開は未対応です" and "korvaDSP.SPI(ﾌﾟﾗｸﾞｲﾝ)" in Shift-JIS.
  const std::string text =
      "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
  const std::string caption = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";
  platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
  EXPECT_EQ(
      ShownOnStandardError("C.UTF-8", text, caption),
      "[korvaDSP.SPI(\xEF\xBE\x8C\xEF\xBE\x9F\xEF\xBE\x97\xEF\xBD\xB8\xEF\xBE\x9E\xEF\xBD\xB2"
      "\xEF\xBE\x9D)] \xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA\xE5\xB1\x95\xE9\x96\x8B\xE3\x81\xAF"
      "\xE6\x9C\xAA\xE5\xAF\xBE\xE5\xBF\x9C\xE3\x81\xA7\xE3\x81\x99\n");
  EXPECT_EQ(ShownOnStandardError("ja_JP.SJIS", text, caption), "[" + caption + "] " + text + "\n");
}

}  // namespace

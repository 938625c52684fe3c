// The stand-in's product part shared between threads, as the converter may
// share it: each thread holds its own keys, and blocks come and go from many
// threads at once without losing one.
#include "platform/posix/stand_in.h"

#include <gtest/gtest.h>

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
  const std::size_t before = platform::stand_in::LiveBlockCount();
  std::vector<std::vector<platform::LocalHandle>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kBlocksEach; ++i) {
        const platform::LocalHandle block = platform::AllocateZeroedBlock(16);
        auto* bytes = static_cast<unsigned char*>(platform::LockBlock(block));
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

// Proves that the process figures read from /proc agree with what the kernel
// reports through other doors: the thread list grows with a live thread, the
// resident size is a plausible non-zero figure, and CPU times only move forward.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/process/process.h"

TEST(Process, ThreadListSeesALiveThread) {
  auto before = ProcessThreadIds();
  ASSERT_FALSE(before.empty());
  EXPECT_NE(std::find(before.begin(), before.end(), getpid()), before.end());
  std::atomic<bool> stop{false};
  std::thread t([&] {
    while (!stop) std::this_thread::yield();
  });
  auto during = ProcessThreadIds();
  stop = true;
  t.join();
  EXPECT_EQ(during.size(), before.size() + 1);
}

TEST(Process, ResidentBytesIsPlausible) {
  uint64_t rss = ProcessResidentBytes();
  EXPECT_GT(rss, 1024u * 1024u);
  EXPECT_LT(rss, 64ull * 1024 * 1024 * 1024);
}

TEST(Process, CpuTimesMoveForward) {
  TCpuTimes sys1, sys2, me1, me2;
  ASSERT_TRUE(ReadSystemTimes(sys1));
  ASSERT_TRUE(ReadProcessTimes(getpid(), me1));
  volatile uint64_t x = 0;
  for (int i = 0; i < 30000000; ++i) x = x + i;
  ASSERT_TRUE(ReadSystemTimes(sys2));
  ASSERT_TRUE(ReadProcessTimes(getpid(), me2));
  EXPECT_GE(sys2.kernel + sys2.user, sys1.kernel + sys1.user);
  EXPECT_GE(me2.kernel + me2.user, me1.kernel + me1.user);
}

TEST(Process, UnknownProcessHasNoTimes) {
  TCpuTimes t;
  EXPECT_FALSE(ReadProcessTimes(-5, t));
}

TEST(Process, TickDiffWrapsAround) {
  EXPECT_EQ(TickDiff(5u, 0xFFFFFFFBu), 10u);
  uint32_t a = TickCount();
  EXPECT_LT(TickDiff(TickCount(), a), 60000u);
}

// The front's worker pool: every job posted from many threads runs once, on
// the pool's threads; past its queue's cap a post is refused at once (the
// caller refuses its client) instead of waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/worker_pool.h"

TEST(WorkerPool, JobsFromManyThreadsEachRunOnce) {
  TWorkerPool pool("Test Worker", 3, 100000);
  constexpr int kThreads = 8, kJobs = 2000;
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&] {
      for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(pool.TryPost([&ran] { ran.fetch_add(1); }));
    });
  for (auto& t : posters) t.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ran.load() < kThreads * kJobs && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran.load(), kThreads * kJobs);
  while (pool.Load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pool.Load(), 0u);
}

TEST(WorkerPool, AFullQueueRefusesAtOnce) {
  TWorkerPool pool("Test Worker", 2, 4);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> started{0}, ran{0};
  auto blocker = [&] {
    started.fetch_add(1);
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    ran.fetch_add(1);
  };
  // Two running, four waiting: the pool is full.
  ASSERT_TRUE(pool.TryPost(blocker));
  ASSERT_TRUE(pool.TryPost(blocker));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.TryPost(blocker));
  EXPECT_FALSE(pool.TryPost([&ran] { ran.fetch_add(100); }));
  EXPECT_EQ(pool.Load(), 6u);
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  while (ran.load() < 6 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran.load(), 6);
  // Room again once the queue drains.
  EXPECT_TRUE(pool.TryPost([&ran] { ran.fetch_add(1); }));
}

// A text built on read, asked for by a reader that must never wait (an event
// loop opening a table for a player) while the owner's thread is held busy
// (a close booking its refunds, say): the reader goes on at once, as many
// times as it asks, and every answer comes from the owner's thread once it
// is free, built after the request. A reader that would wait (Await) on
// such a thread aborts in a debug build.
//
// Model: one owner thread held at a gate, then serving every millisecond; a
// "loop" thread marked as never waiting; the text is a version number the
// owner's build writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/blocking_check.h"
#include "server/ring/built_on_read.h"

namespace {

using namespace std::chrono;

template <class TDone>
bool Eventually(TDone&& Done) {
  const auto until = steady_clock::now() + seconds(60);
  while (!Done()) {
    if (steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(BuiltOnReadConcurrency, AReaderThatMustNotWaitIsAnsweredByTheOwnerOnceItIsFree) {
  TBuiltOnRead built;
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;                   // the gate (mu)
  int version = 0;                     // the owner's state (mu)
  std::string text;                    // the built text (mu)
  std::vector<std::string> answers;    // what the readers got (mu)
  std::vector<std::thread::id> where;  // and on which thread (mu)
  std::atomic<bool> stop{false};
  std::atomic<std::thread::id> ownerId{};
  auto write = [&] {
    built.Clear();
    std::lock_guard lock(mu);
    text = "v" + std::to_string(version);
  };
  built.OwnerStarted();
  std::thread owner([&] {
    ownerId = std::this_thread::get_id();
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return open; });
    }
    while (!stop) {
      built.Serve(write);
      std::this_thread::sleep_for(milliseconds(1));
    }
    built.OwnerEnded(write);
  });
  ASSERT_TRUE(Eventually([&] { return ownerId.load() != std::thread::id(); }));

  {
    std::lock_guard lock(mu);
    version = 1;
  }
  built.Mark();
  int asked = 0;
  std::thread loop([&] {
    MarkThreadNeverWaits();
    for (; asked < 5; ++asked)
      built.WhenBuilt([] {}, [&] { return ownerId.load() == std::this_thread::get_id(); }, write, [&] {
        std::lock_guard lock(mu);
        answers.push_back(text);
        where.push_back(std::this_thread::get_id());
      });
  });
  loop.join();  // it asked five times and went on, the owner still held
  EXPECT_EQ(asked, 5);
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(answers.empty());
    open = true;
  }
  cv.notify_all();
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return answers.size() == 5;
  }));
  stop = true;
  owner.join();
  std::lock_guard lock(mu);
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], "v1");
    EXPECT_EQ(where[i], ownerId.load());
  }
}

TEST(BuiltOnReadConcurrencyDeathTest, AReaderThatWouldWaitAbortsOnALoopThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug and test builds";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread([] {
          MarkThreadNeverWaits();
          TBuiltOnRead built;
          built.Await([] {}, [] { return false; }, [] {});
        }).join();
      },
      "TBuiltOnRead::Await on an event loop thread");
}

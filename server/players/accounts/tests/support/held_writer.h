// Accounts.db's writer held by an outside lock on its file, for a path that
// must go on without it (a table's or a tournament's thread): the path runs
// on the calling thread while the hold lasts, and the hold's end says
// whether it waited for the writer meanwhile. No time is measured.
//
//   THeldWriter held;                 // held from here
//   g.BookRake(...);                  // the path under test
//   EXPECT_EQ(held.Release(), "");    // "" when nothing waited
//
// A wait shows whatever its form:
//  - A wait until the writer is free never ends while it is held: the hold
//    is kept from a thread of its own for kHoldMs, then given up so that the
//    test ends, and the path was still running then. Nothing that waits for
//    nothing comes near that on any machine; any such wait reaches it.
//  - A wait of the store (FlushAndWait, WaitWritten) counts as begun
//    (WaitsBegun) however short its time-out.
//  - A poll of Committed with a time-out of its own asks "not yet" again
//    for as long as it waits; a path that does not wait asks about its
//    pending adds a few times per step.
//  - A poll with slow steps (a look a second, or one long sleep and one
//    look) asks seldom, but sleeps: every sleep begun on this thread while
//    held counts, whatever its form: Clock().SleepMs on the real clock, and
//    the C library's sleeps (nanosleep, clock_nanosleep, usleep, sleep, so
//    std::this_thread::sleep_for too), which the program replaces with
//    counting ones (sleeps/held_writer_sleeps.cpp, linked into each program
//    that includes this). The paths under test sleep 0 times.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "server/players/accounts/accounts_db.h"

// Sleeps begun on the calling thread so far: the C library's
// (sleeps/held_writer_sleeps.cpp) and the real clock's SleepMs
// (server/core/clock.cpp).
namespace dvtest {
uint64_t SystemSleepsOnThisThread();
}
uint64_t ClockSleepsOnThisThread();

class THeldWriter {
 public:
  static constexpr int kHoldMs = 60000;
  // "Not yet" answers a path may get while the writer is held: the paths
  // under test get 0 to 4; a poll gets one per step of its wait (500 in
  // 5 s of 10 ms steps).
  static constexpr uint64_t kAskBudget = 20;

  THeldWriter()
      : waits0_(AccountsManager.WaitsBegun()), asks0_(TAccountsManager::NotYetAnswersOnThisThread()) {
    thread_ = std::thread([this] { Hold(); });
    {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return held_; });
    }
    // The counting sleeps in force in this program (a sleep of the standard
    // library reaches them), else no sleep would show.
    const uint64_t before = dvtest::SystemSleepsOnThisThread();
    std::this_thread::sleep_for(std::chrono::nanoseconds(1));
    counted_ = dvtest::SystemSleepsOnThisThread() != before;
    // Counted from here: the hold is in force.
    sleeps0_ = dvtest::SystemSleepsOnThisThread();
    clockSleeps0_ = ClockSleepsOnThisThread();
  }
  ~THeldWriter() { Release(); }
  THeldWriter(const THeldWriter&) = delete;
  THeldWriter& operator=(const THeldWriter&) = delete;

  // Ends the hold (once). Answers "" when the path run since the
  // construction, on this thread, did not wait for the writer; else what it
  // did.
  std::string Release() {
    if (!thread_.joinable()) return "";
    const uint64_t asks = TAccountsManager::NotYetAnswersOnThisThread() - asks0_;
    const uint64_t waits = AccountsManager.WaitsBegun() - waits0_;
    const uint64_t sleeps = dvtest::SystemSleepsOnThisThread() - sleeps0_;
    const uint64_t clockSleeps = ClockSleepsOnThisThread() - clockSleeps0_;
    bool ranOut;
    {
      std::lock_guard l(m_);
      ranOut = !held_;
      release_ = true;
    }
    cv_.notify_all();
    thread_.join();
    std::string why;
    if (ranOut) why += "still running when the hold ran out after " + std::to_string(kHoldMs / 1000) + " s; ";
    if (waits != 0) why += std::to_string(waits) + " waits of the store began; ";
    if (asks > kAskBudget)
      why += "asked Committed " + std::to_string(asks) + " times (a poll), more than " + std::to_string(kAskBudget) +
             "; ";
    if (!counted_) why += "sleeps are not counted in this program (a sleep_for did not reach nanosleep); ";
    if (sleeps != 0 || clockSleeps != 0)
      why += std::to_string(std::max(sleeps, clockSleeps)) + " sleeps began (" + std::to_string(clockSleeps) +
             " of Clock().SleepMs, " + std::to_string(sleeps) + " of the C library's); ";
    return why;
  }
  // "Not yet" answers so far (to size kAskBudget against a path's own).
  uint64_t Asks() const { return TAccountsManager::NotYetAnswersOnThisThread() - asks0_; }

 private:
  void Hold() {
    AccountsManager.LockDatabaseFile(true);
    std::unique_lock l(m_);
    held_ = true;
    cv_.notify_all();
    cv_.wait_for(l, std::chrono::milliseconds(kHoldMs), [&] { return release_; });
    held_ = false;
    AccountsManager.LockDatabaseFile(false);
  }

  const uint64_t waits0_, asks0_;
  uint64_t sleeps0_ = 0, clockSleeps0_ = 0;
  bool counted_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false, release_ = false;
  std::thread thread_;
};

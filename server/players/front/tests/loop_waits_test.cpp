// On an event loop thread a call that may wait (a sleep, a store read under
// its lock, a name look-up) aborts in debug and test builds, naming itself:
// the next such call is found here, not by a client who makes a loop wait.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "platform/threads/blocking_check.h"
#include "server/core/clock.h"
#include "server/core/ip_match.h"
#include "server/core/write_behind.h"
#include "server/players/accounts/money_move.h"

namespace {

// Runs one call on a loop thread, then ends its connection.
class TCallOnce final : public TNetLoopClient {
 public:
  explicit TCallOnce(std::function<void()> Call) : call_(std::move(Call)) {}
  TNext Serve(Clock::time_point) override {
    call_();
    return {true};
  }

 private:
  std::function<void()> call_;
};

// Hands `Call` to the loops and waits (generously) for it to have run.
void CallOnLoop(std::function<void()> Call) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto* conn = new TNetConnection(sv[0], "peer", 1, "local", 2);
  TNetLoops::Shared().Add(
      conn,
      std::make_unique<TCallOnce>([Call = std::move(Call), ran] {
        Call();
        *ran = true;
      }),
      [](TNetConnection* c) { delete c; });
  for (int i = 0; i < 1000 && !*ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(sv[1]);
}

struct TWaitCase {
  const char* name;  // what the abort names
  std::function<void()> call;
};

const TWaitCase kCases[] = {
    {"Clock\\(\\).SleepMs", [] { Clock().SleepMs(1); }},
    {"TWriteBehindStore::Read",
     [] {
       TWriteBehindStore store("LoopWaits.db", "DV_LoopWaits");
       store.Read([](TSQLite3Database&) { return 0; });
     }},
    {"TWriteBehindStore::FlushAndWait",
     [] {
       TWriteBehindStore store("LoopWaits.db", "DV_LoopWaits");
       store.FlushAndWait(1);
     }},
    // Checked before anything is booked: an empty move that cannot commit
    // (no Accounts.db here) still names itself on a loop.
    {"TMoneyMove::CommitAndWait", [] { TMoneyMove(std::vector<TAccountData*>{}).CommitAndWait(); }},
};

}  // namespace

TEST(LoopWaitsDeathTest, AWaitingCallOnALoopThreadAbortsNamingIt) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug and test builds";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const TWaitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(CallOnLoop(c.call), std::string(c.name) + " on an event loop thread");
  }
}

// A host-name entry is matched on a loop by its last known answer: the
// look-up runs on a thread of its own.
TEST(LoopWaits, AHostNameIsMatchedOnALoopWithoutALookUp) {
  bool matched = true;
  CallOnLoop([&matched] { matched = MatchIP("192.0.2.1", "loop-waits-test.invalid"); });
  EXPECT_FALSE(matched);
}

TEST(LoopWaits, TheSameCallsElsewhereRunAsBefore) {
  EXPECT_FALSE(ThreadNeverWaits());
  for (const TWaitCase& c : kCases) c.call();
  bool onLoop = true;
  CallOnLoop([&onLoop] { onLoop = ThreadNeverWaits() && TNetLoops::OnLoopThread(); });
  EXPECT_TRUE(onLoop);
}

#include "platform/net/event_loop_timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct TEntry {
  std::string name;
  Clock::time_point due = Clock::time_point::max();
  TEntry* timerPrev = nullptr;
  TEntry* timerNext = nullptr;
  bool inWheel = false;
  Clock::time_point farKey = Clock::time_point::max();
};

const Clock::time_point kT0 = Clock::time_point(seconds(1000));

// Steps the clock in 100 us steps from `from` to `to`, noting what is
// served at which step.
struct TRun {
  TLoopTimers<TEntry>& timers;
  std::vector<std::pair<std::string, Clock::time_point>> served;
  void To(Clock::time_point from, Clock::time_point to) {
    for (auto now = from; now <= to; now += microseconds(100))
      timers.Expire(now, [&](TEntry* e) { served.emplace_back(e->name, now); });
  }
};

}  // namespace

// Timers in reach of the wheel and beyond it (the 20 s Ping), set, moved
// earlier, later and away: each is served once, at the first millisecond
// tick at or after its last time, never before it; Next answers the
// earliest tick to wake for.
TEST(EventLoopTimers, ServedOnceAtTheirLastTimeNeverEarly) {
  TLoopTimers<TEntry> timers(kT0);
  TEntry a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"}, f{"f"}, g{"g"};
  timers.Schedule(&a, kT0 + microseconds(10300));  // its tick: 10.375 ms
  timers.Schedule(&b, kT0 + milliseconds(10));
  timers.Schedule(&c, kT0 + milliseconds(5));
  timers.Schedule(&c, kT0 + milliseconds(30));  // moved later
  timers.Schedule(&d, kT0 + milliseconds(40));
  timers.Schedule(&d, kT0 + milliseconds(2));  // moved earlier
  timers.Schedule(&e, kT0 + milliseconds(3));
  timers.Schedule(&e, Clock::time_point::max());  // taken away
  timers.Schedule(&f, kT0 + seconds(20));          // beyond the wheel
  timers.Schedule(&f, kT0 + seconds(25));          // later again: its node stays
  timers.Schedule(&g, kT0 + seconds(30));
  timers.Schedule(&g, kT0 + seconds(6));  // earlier, still beyond the wheel
  EXPECT_EQ(timers.Next(), kT0 + milliseconds(2));

  TRun run{timers, {}};
  run.To(kT0, kT0 + seconds(26));
  const std::vector<std::pair<std::string, Clock::time_point>> want = {
      {"d", kT0 + milliseconds(2)},   {"b", kT0 + milliseconds(10)}, {"a", kT0 + microseconds(10400)},
      {"c", kT0 + milliseconds(30)},  {"g", kT0 + seconds(6)},       {"f", kT0 + seconds(25)},
  };
  EXPECT_EQ(run.served, want);
  EXPECT_EQ(timers.Next(), Clock::time_point::max());
}

// A time already past is served at the next tick, also when a serve sets
// its own timer into the past again (in the same call once the clock is
// past that tick); a dropped timer is never served, in reach of the wheel or
// beyond it.
TEST(EventLoopTimers, PastTimesRearmingAndDrop) {
  TLoopTimers<TEntry> timers(kT0);
  TEntry a{"a"}, b{"b"}, c{"c"};
  timers.Schedule(&a, kT0 - seconds(1));
  timers.Schedule(&b, kT0 + milliseconds(1));
  timers.Schedule(&c, kT0 + seconds(60));
  timers.Drop(&b);
  timers.Drop(&c);
  EXPECT_EQ(timers.Next(), kT0);
  std::vector<std::string> served;
  int rearmed = 0;
  auto serve = [&](TEntry* e) {
    served.push_back(e->name);
    const int n = rearmed++;
    timers.Schedule(e, n == 0 ? kT0 - seconds(1) : n == 1 ? kT0 + milliseconds(10) : Clock::time_point::max());
  };
  timers.Expire(kT0 + microseconds(50), serve);
  EXPECT_EQ(served, std::vector<std::string>{"a"});
  EXPECT_EQ(timers.Next(), kT0 + microseconds(125));
  timers.Expire(kT0 + microseconds(125), serve);
  EXPECT_EQ(timers.Next(), kT0 + milliseconds(10));
  timers.Expire(kT0 + milliseconds(9), serve);
  timers.Expire(kT0 + seconds(61), serve);
  EXPECT_EQ(served, (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(timers.Next(), Clock::time_point::max());
}

// The timer jobs: periods keep their rhythm; on a test clock the Timer
// callback follows a change of its period (60 s to 30 s), the sweeps run
// every 60 s, the listing refresh every 180 s, the minute tick once per clock
// minute, and the traffic line carries its figures; the up-time text uses singular
// words for 1, expired day files go and the cut-off day stays, and the
// tournament schedule tick counts a start reached anywhere since the last
// minute processed, runs the hold countdown and keeps walking past a
// tournament that raises.
#include "server/core/timer_threads.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/dv_object_list.h"
#include "server/core/tournament_services.h"
#include "support/fake_games.h"

namespace fs = std::filesystem;

namespace {

TEST(TPeriodicMark, AdvancesByExactlyOnePeriod) {
  TPeriodicMark m{1000};
  EXPECT_FALSE(m.Due(10999, 10000));
  EXPECT_TRUE(m.Due(11500, 10000));  // a late pass
  EXPECT_EQ(m.Mark, 11000u);          // not 11500: the rhythm holds
  EXPECT_FALSE(m.Due(20999, 10000));
  EXPECT_TRUE(m.Due(21000, 10000));
  EXPECT_FALSE(m.Due(99999, 0));  // period 0: never
  TPeriodicMark wrap{0xFFFFFF00u};
  EXPECT_TRUE(wrap.Due(0x00000100u, 0x100));  // across the 32-bit wrap
}

TEST(UpTimeText, SingularForOne) {
  EXPECT_EQ(UpTimeText(86400 + 3600 + 60), "1 day  1 hr  1 min");
  EXPECT_EQ(UpTimeText(2 * 86400), "2 days  0 hrs  0 mins");
  EXPECT_EQ(UpTimeText(3 * 3600 + 60), "0 days  3 hrs  1 min");
}

TEST(DeleteExpiredFiles, KeepsTheCutOffDayAndLaterOnly) {
  char tmpl[] = "/tmp/dv_expiry_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (const char* n : {"HH2024-01-08 Table 1.txt", "HH2024-01-09 Table 1.txt", "HH2024-01-10 Table 1.txt",
                        "HH2023-12-31 x.dat", "notes.txt"})
    std::ofstream(dir + "/" + n) << "x";
  TDateTime today;
  ASSERT_TRUE(TryTextToDateTime("2024-01-10 12:00", today));
  DeleteExpiredFiles(dir, "HH", 1, today, "DeleteExpiredHistory error: ");
  EXPECT_FALSE(fs::exists(dir + "/HH2024-01-08 Table 1.txt"));
  EXPECT_TRUE(fs::exists(dir + "/HH2024-01-09 Table 1.txt"));
  EXPECT_TRUE(fs::exists(dir + "/HH2024-01-10 Table 1.txt"));
  EXPECT_TRUE(fs::exists(dir + "/HH2023-12-31 x.dat"));  // not a day file
  EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
  DeleteExpiredFiles(dir, "HH", 0, today + std::chrono::days(400), "x");  // 0 keeps all
  EXPECT_TRUE(fs::exists(dir + "/HH2024-01-09 Table 1.txt"));
  fs::remove_all(dir);
}

// A timed tournament registering for 20:00 with a hold of 5 minutes.
struct TimedTournament : FakeTournament {
  TimedTournament() : FakeTournament("Sunday", tsRegistering) {
    start = "2024-01-10 20:00";
    hold = 5;
  }
  bool startedByTimer() const { return reason == srTimer; }
};

TEST(TickTournament, StartsWithEnoughPlayersInTheStartMinute) {
  TimedTournament t;
  t.count = 2;
  TickTournament(t, "2024-01-10 19:59", "2024-01-10 20:00");
  EXPECT_TRUE(t.startedByTimer());
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.nextStarts, 1);
}

TEST(TickTournament, ALateTickDoesNotSkipTheStart) {
  TimedTournament t;
  t.count = 3;
  TickTournament(t, "2024-01-10 19:58", "2024-01-10 20:01");  // 20:00 fell in between
  EXPECT_TRUE(t.startedByTimer());
  TimedTournament u;
  u.count = 3;
  TickTournament(u, "2024-01-10 20:00", "2024-01-10 20:01");  // processed already
  EXPECT_FALSE(u.startedByTimer());
}

TEST(TickTournament, HoldRunsOutWithoutEnoughPlayers) {
  LogData.ClearEventLog();
  TimedTournament t;
  t.count = 1;
  t.recur = 60;
  TickTournament(t, "2024-01-10 19:59", "2024-01-10 20:00");
  EXPECT_EQ(t.minutes, 5);  // 6, counted down to 5 at once
  const char* later[] = {"2024-01-10 20:01", "2024-01-10 20:02", "2024-01-10 20:03", "2024-01-10 20:04"};
  std::string last = "2024-01-10 20:00";
  for (const char* now : later) {
    TickTournament(t, last, now);
    last = now;
  }
  EXPECT_EQ(t.minutes, 1);
  EXPECT_EQ(t.unregisters, 0);
  TickTournament(t, last, "2024-01-10 20:05");
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.unregisters, 1);
  EXPECT_EQ(t.nextStarts, 1);
  EXPECT_FALSE(t.startedByTimer());
  EXPECT_NE(LogData.GetAllEvents().find("Sunday did not meet min player requirement (1/2)"), std::string::npos);
}

TEST(TournamentTick, WalksTheListAndLogsAFaultyTournamentByItself) {
  auto* bad = new TimedTournament();
  bad->id = "Broken";
  bad->throws = true;
  auto* good = new TimedTournament();
  good->id = "Good";
  good->count = 5;
  ASSERT_TRUE(TournamentList().AddKeyObject("Broken", bad));
  ASSERT_TRUE(TournamentList().AddKeyObject("Good", good));
  LogData.ClearErrorLog();
  TournamentTick("2024-01-10 19:59", "2024-01-10 20:00");
  EXPECT_TRUE(good->startedByTimer());
  EXPECT_EQ(good->nextStarts, 1);
  EXPECT_NE(LogData.GetAllErrors().find("TournamentTick error (): broken"), std::string::npos);
  TournamentList().Clear(true);
}

TEST(TickTournament, RegistrationOpeningClearsTheFlagAndRebuildsTheLobby) {
  TimedTournament t;
  t.preRegPeriod = true;
  t.preRegistration = false;
  t.regMinutes = 30;
  TickTournament(t, "2024-01-10 18:00", "2024-01-10 18:01");
  EXPECT_FALSE(t.preRegPeriod);
  EXPECT_EQ(t.lobbyPackets, 1);
}

TEST(TickTournament, NotRegisteringDropsTheCountdownAndMovesTheStart) {
  TimedTournament t;
  t.status = tsPlaying;
  TickTournament(t, "2024-01-10 19:59", "2024-01-10 20:00");
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.nextStarts, 1);
  EXPECT_EQ(t.reason, srNone);
}

// The timer's pass on a test clock: one Pass per simulated second.
class TimerPass : public ::testing::Test {
 protected:
  void SetUp() override {
    Setting::CallbackTimer.SetiValue(60);
    Setting::TrafficInterval.SetiValue(0);
    TryTextToDateTime("2024-01-10 12:00", wall_);
  }
  void TearDown() override {
    Setting::CallbackTimer.SetsValue(Setting::CallbackTimer.Default());
    Setting::TrafficInterval.SetsValue(Setting::TrafficInterval.Default());
  }
  TTimerJobs Recorder() {
    TTimerJobs j;
    j.Callback = [this] { callbacks_.push_back(seconds_); };
    j.Traffic = [this] { traffic_.push_back(seconds_); };
    j.Minute = [this](const std::string&, const std::string& now) { minutes_.push_back(now); };
    j.Sweep = [this] { sweeps_.push_back(seconds_); };
    j.Listing = [this] { listings_.push_back(seconds_); };
    return j;
  }
  // Runs N one-second passes.
  void Run(TTimerPass& t, int n) {
    for (int i = 0; i < n; ++i) {
      ++seconds_;
      t.Pass(tick0_ + static_cast<uint32_t>(seconds_) * 1000u, wall_ + std::chrono::seconds(seconds_));
    }
  }
  uint32_t tick0_ = 5000;
  int seconds_ = 0;
  TDateTime wall_;
  std::vector<int> callbacks_, traffic_, sweeps_, listings_;
  std::vector<std::string> minutes_;
};

TEST_F(TimerPass, CallbackCadenceFollowsAChangeFrom60To30) {
  TTimerPass t(tick0_, wall_, Recorder());
  Run(t, 130);
  EXPECT_EQ(callbacks_, (std::vector<int>{60, 120}));
  Setting::CallbackTimer.SetiValue(30);  // changed at second 130
  Run(t, 100);
  EXPECT_EQ(callbacks_, (std::vector<int>{60, 120, 161, 191, 221}));  // 30 s after the change, then every 30 s
  Setting::CallbackTimer.SetiValue(0);  // off
  Run(t, 100);
  EXPECT_EQ(callbacks_.size(), 5u);
}

TEST_F(TimerPass, SweepsEveryMinuteListingEvery3MinutesMinuteTickOncePerClockMinute) {
  TTimerPass t(tick0_, wall_, Recorder());
  Run(t, 360);
  EXPECT_EQ(sweeps_, (std::vector<int>{60, 120, 180, 240, 300, 360}));
  EXPECT_EQ(listings_, (std::vector<int>{180, 360}));
  // Checked every 10 s; the first check runs the tick, then once per minute.
  ASSERT_EQ(minutes_.size(), 7u);
  EXPECT_EQ(minutes_.front(), "2024-01-10 12:00");
  EXPECT_EQ(minutes_.back(), "2024-01-10 12:06");
  EXPECT_TRUE(traffic_.empty());  // TrafficInterval 0: no line
}

TEST_F(TimerPass, TrafficLineWithItsFigures) {
  Setting::TrafficInterval.SetiValue(20);
  GlobalVar.ResetBytesIn();
  GlobalVar.ResetBytesOut();
  GlobalVar.SumBytesIn(1500);
  GlobalVar.SumBytesOut(500);
  LogData.ClearEventLog();
  TTimerJobs jobs = Recorder();
  jobs.Traffic = TrafficReport;
  TTimerPass t(tick0_, wall_, jobs);
  Run(t, 20);
  const std::string events = LogData.GetAllEvents();
  EXPECT_NE(events.find("|System|Traffic - Seconds: 20, Bytes in: 1500, Bytes out: 500, Total: 2000, Threads: "),
            std::string::npos)
      << events;
  EXPECT_NE(events.find(" kb"), std::string::npos);
  EXPECT_EQ(GlobalVar.ResetBytesIn(), 0);  // taken and zeroed
}

}  // namespace

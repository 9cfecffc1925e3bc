// The timer jobs: periods keep their rhythm, the up-time text uses singular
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
#include "server/core/server_hooks.h"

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

// A tournament with plain fields; Throws makes GameID raise.
class FakeTournament : public TTickTournament {
 public:
  std::string id = "Sunday", start = "2024-01-10 20:00";
  int hold = 5, minutes = 0, count = 0, min = 2, recur = 0, nextStarts = 0, unregisters = 0;
  bool registering = true, startedByTimer = false, throws = false;
  std::string GameID() override {
    if (throws) throw std::runtime_error("broken");
    return id;
  }
  bool PreRegPeriod() override { return false; }
  void SetPreRegPeriod(bool) override {}
  bool PreRegistration() override { return false; }
  void SetLobbyPacket() override {}
  int RegMinutes() override { return 0; }
  void TimerCallback(const std::string&, int) override {}
  std::string StartTime() override { return start; }
  int StartTimeHold() override { return hold; }
  int StartMinutes() override { return minutes; }
  void SetStartMinutes(int v) override { minutes = v; }
  bool Registering() override { return registering; }
  bool Resetting() override { return false; }
  void SetStopReset(bool) override {}
  int WaitCount() override { return count; }
  int MinPlayers() override { return min; }
  int RecurMinutes() override { return recur; }
  void SetNextStartTime() override { ++nextStarts; }
  void UnregisterPlayers() override { ++unregisters; }
  void StartByTimer() override { startedByTimer = true; }
};

TEST(TickTournament, StartsWithEnoughPlayersInTheStartMinute) {
  FakeTournament t;
  t.count = 2;
  TickTournament(t, "2024-01-10 19:59", "2024-01-10 20:00");
  EXPECT_TRUE(t.startedByTimer);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.nextStarts, 1);
}

TEST(TickTournament, ALateTickDoesNotSkipTheStart) {
  FakeTournament t;
  t.count = 3;
  TickTournament(t, "2024-01-10 19:58", "2024-01-10 20:01");  // 20:00 fell in between
  EXPECT_TRUE(t.startedByTimer);
  FakeTournament u;
  u.count = 3;
  TickTournament(u, "2024-01-10 20:00", "2024-01-10 20:01");  // processed already
  EXPECT_FALSE(u.startedByTimer);
}

TEST(TickTournament, HoldRunsOutWithoutEnoughPlayers) {
  LogData.ClearEventLog();
  FakeTournament t;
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
  EXPECT_FALSE(t.startedByTimer);
  EXPECT_NE(LogData.GetAllEvents().find("Sunday did not meet min player requirement (1/2)"), std::string::npos);
}

TEST(TournamentTick, OneBadTournamentDoesNotStopTheWalk) {
  auto bad = std::make_shared<FakeTournament>();
  bad->throws = true;
  auto good = std::make_shared<FakeTournament>();
  good->count = 5;
  ServerHooks().TickTournaments = [&] { return std::vector<std::shared_ptr<TTickTournament>>{bad, good}; };
  LogData.ClearErrorLog();
  TournamentTick("2024-01-10 19:59", "2024-01-10 20:00");
  ServerHooks().TickTournaments = nullptr;
  EXPECT_TRUE(good->startedByTimer);
  EXPECT_NE(LogData.GetAllErrors().find("TournamentTick error"), std::string::npos);
}

}  // namespace

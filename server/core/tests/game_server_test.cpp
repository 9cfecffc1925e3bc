// Starting and stopping the game server: the steps run in their order and
// only once per start, a refusal changes nothing, a second start does not
// reset the sessions of a running server, a stop refused by a table with
// players keeps the server running while the empty tables before it are told
// to close, auto-start tables and tournaments start as "*Auto*" and a bad one
// refuses the start with its text, the expired-start warning still starts,
// and the language-slot rule answers from slot 5 down.
#include "server/core/game_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "server/core/dv_object_list.h"
#include "support/fake_games.h"
#include "support/server_hooks_fixture.h"

namespace {

using GameServerTest = GameServerFixture;

size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

TEST_F(GameServerTest, StartAndStopRunTheirStepsInOrder) {
  ASSERT_EQ(StartServer(), "");
  EXPECT_TRUE(GlobalVar.Running());
  EXPECT_TRUE(TimerThreadRunning());
  auto c = Calls();
  EXPECT_LT(IndexOf(c, "LoadClientFiles"), IndexOf(c, "ClearPlayerSessions"));
  EXPECT_LT(IndexOf(c, "ClearPlayerSessions"), IndexOf(c, "StartGameListThread"));
  EXPECT_LT(IndexOf(c, "StartGameListThread"), IndexOf(c, "StartLoginsThread"));
  EXPECT_NE(LogData.GetAllEvents().find("Game server started"), std::string::npos);

  ASSERT_EQ(StopServer(false), "");
  EXPECT_FALSE(GlobalVar.Running());
  EXPECT_FALSE(TimerThreadRunning());
  c = Calls();
  EXPECT_LT(IndexOf(c, "StopGameListThread"), IndexOf(c, "LogoutAllSessions"));
  EXPECT_LT(IndexOf(c, "LogoutAllSessions"), IndexOf(c, "StopLoginsThread"));
  EXPECT_LT(IndexOf(c, "StopLoginsThread"), IndexOf(c, "FreeClientFiles"));
  EXPECT_NE(LogData.GetAllEvents().find("Game server stopped"), std::string::npos);
}

TEST_F(GameServerTest, StoppingTwiceAnswersNotRunning) {
  EXPECT_EQ(StopServer(false), "Server not running");
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false), "");
  EXPECT_EQ(StopServer(false), "Server not running");
}

TEST_F(GameServerTest, SecondStartChangesNothing) {
  ASSERT_EQ(StartServer(), "");
  auto before = Calls();
  EXPECT_EQ(StartServer(), kAlreadyRunning);
  EXPECT_EQ(Calls(), before);
  EXPECT_TRUE(GlobalVar.Running());
}

// Adds a table (tournament) to its list and answers it; the list owns it and
// the fixture clears the lists.
FakeRingGame* AddRing(const char* ID, int Seated, TRingStatus Status = rsRunning) {
  auto* g = new FakeRingGame(ID, Status, Seated);
  EXPECT_TRUE(RingGameList().AddKeyObject(ID, g));
  return g;
}

FakeTournament* AddTrny(const char* ID, int Remaining, TTrnyStatus Status = tsPlaying) {
  auto* t = new FakeTournament(ID, Status);
  t->remaining = Remaining;
  EXPECT_TRUE(TournamentList().AddKeyObject(ID, t));
  return t;
}

TEST_F(GameServerTest, StopClosesTheEmptyTableAndNamesTheSeatedOne) {
  FakeRingGame* empty = AddRing("Table 1", 0);
  FakeRingGame* seated = AddRing("Table 2", 3);
  FakeRingGame* after = AddRing("Table 3", 0);
  FakeTournament* trny = AddTrny("Sunday", 0);
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false),
            "Table 2 has seated players. You must close it manually before stopping the game server.");
  EXPECT_TRUE(GlobalVar.Running());
  EXPECT_TRUE(TimerThreadRunning());
  EXPECT_EQ(empty->stopped, std::vector<std::string>{"*System*"});
  EXPECT_TRUE(seated->stopped.empty());
  EXPECT_TRUE(after->stopped.empty());  // the walk ends at the refusal
  EXPECT_TRUE(trny->stopped.empty());   // tournaments are not reached
  EXPECT_FALSE(Called("StopGameListThread"));

  EXPECT_EQ(StopServer(true), "");  // forced: every table and tournament is told
  EXPECT_FALSE(GlobalVar.Running());
  EXPECT_EQ(seated->stopped, std::vector<std::string>{"*System*"});
  EXPECT_EQ(trny->stopped, std::vector<std::string>{"*System*"});
}

TEST_F(GameServerTest, StopIsRefusedByATournamentWithPlayersRemaining) {
  AddRing("Table 1", 0);
  FakeTournament* done = AddTrny("Monday", 0);
  AddTrny("Sunday", 7);
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false),
            "Sunday has seated players. You must close it manually before stopping the game server.");
  EXPECT_TRUE(GlobalVar.Running());
  EXPECT_EQ(done->stopped, std::vector<std::string>{"*System*"});
}

TEST_F(GameServerTest, StartStartsTheAutoStartObjectsAsAuto) {
  FakeRingGame* a = AddRing("A", 0, rsClosed);
  FakeRingGame* b = AddRing("B", 0, rsClosed);
  FakeRingGame* c = AddRing("C", 0, rsClosed);
  a->autoStart = c->autoStart = true;
  FakeTournament* t = AddTrny("T", 0, tsClosed);
  FakeTournament* u = AddTrny("U", 0, tsClosed);
  u->autoStart = true;
  EXPECT_EQ(StartAutoRingGames(false), 2);
  EXPECT_EQ(StartAutoTournaments(false), 1);
  EXPECT_TRUE(a->started.empty());  // counting alone starts nothing
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(a->started, std::vector<std::string>{"*Auto*"});
  EXPECT_TRUE(b->started.empty());
  EXPECT_EQ(c->started, std::vector<std::string>{"*Auto*"});
  EXPECT_TRUE(t->started.empty());
  EXPECT_EQ(u->started, std::vector<std::string>{"*Auto*"});
}

TEST_F(GameServerTest, AnInvalidAutoStartObjectRefusesTheStart) {
  struct Case {
    bool ring;
    const char* answer;
  } cases[] = {
      {true, "Error in ring game Table 2: Big blind must be greater than small blind"},
      {false, "Error in tournament Sunday: Big blind must be greater than small blind"},
  };
  for (const Case& k : cases) {
    FakeRingGame* ok = AddRing("Table 1", 0, rsClosed);
    ok->autoStart = true;
    FakeRingGame* manual = AddRing("Table 0", 0, rsClosed);
    manual->invalid = "not checked: no auto start";
    if (k.ring) {
      FakeRingGame* bad = AddRing("Table 2", 0, rsClosed);
      bad->autoStart = true;
      bad->invalid = "Big blind must be greater than small blind";
    } else {
      FakeTournament* bad = AddTrny("Sunday", 0, tsClosed);
      bad->autoStart = true;
      bad->invalid = "Big blind must be greater than small blind";
    }
    EXPECT_EQ(StartServer(), k.answer);
    EXPECT_FALSE(GlobalVar.Running());
    EXPECT_TRUE(ok->started.empty());
    EXPECT_TRUE(Calls().empty());
    RingGameList().Clear(true);
    TournamentList().Clear(true);
  }
}

TEST_F(GameServerTest, ExpiredStartTimeWarnsAndStarts) {
  FakeTournament* t = AddTrny("Sunday", 0, tsClosed);
  t->autoStart = true;
  t->start = "2001-01-01 10:00";
  FakeTournament* none = AddTrny("Never", 0, tsClosed);
  none->autoStart = true;  // "0000-00-00 00:00": no start time set
  FakeTournament* manual = AddTrny("Manual", 0, tsClosed);
  manual->start = "2001-01-01 10:00";  // not auto-start: not counted
  EXPECT_EQ(CountExpiredStartTimes("2024-01-10 20:00"), 1);
  EXPECT_EQ(CountExpiredStartTimes("2001-01-01 10:00"), 0);  // the same minute is not before
  EXPECT_EQ(StartServer(), "Warning: you have an expired Start Time set in one or more tournaments.");
  EXPECT_TRUE(GlobalVar.Running());
}

TEST_F(GameServerTest, StatusCountsSeatsAndRunningGames) {
  AddRing("A", 4, rsRunning);
  AddRing("B", 2, rsCloseHand);
  AddRing("C", 1, rsWaiting);
  AddTrny("T", 9, tsPlaying);
  AddTrny("U", 0, tsRegistering);
  AddTrny("V", 3, tsBreak);
  int seats = -1, ring = -1, trny = -1;
  CountRunningGames(seats, ring, trny);
  EXPECT_EQ(seats, 4 + 2 + 1 + 9 + 3);
  EXPECT_EQ(ring, 2);
  EXPECT_EQ(trny, 2);
}

// The wait after the logouts: at least its pause, then until every table and
// tournament is closed, but never longer than its bound.
TEST_F(GameServerTest, TheStopsWaitForClosesIsBounded) {
  struct Case {
    bool closes;  // the table closes by itself 150 ms after the wait begins
    int minMs, maxMs;
    bool answer;
    int atLeastMs, belowMs;
  } cases[] = {
      // A close ends the wait long before its bound of 30 s, which a wait
      // that missed the close would run into.
      {true, 50, 30000, true, 150, 10000},
      {false, 50, 300, false, 300, 5000},
      {true, 300, 30000, true, 300, 10000},  // closed before the pause ends: the pause still runs
  };
  for (const Case& k : cases) {
    LogData.ClearErrorLog();
    FakeRingGame* closed = AddRing("A", 0, rsClosed);
    FakeRingGame* closing = AddRing("B", 0, rsCloseNow);
    (void)closed;
    const auto start = std::chrono::steady_clock::now();
    std::thread closer([&] {
      if (!k.closes) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      closing->status = rsClosed;
    });
    EXPECT_EQ(WaitGamesClosing(k.minMs, k.maxMs), k.answer);
    const auto took = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_GE(took, std::chrono::milliseconds(k.atLeastMs)) << k.maxMs;
    EXPECT_LT(took, std::chrono::milliseconds(k.belowMs)) << k.maxMs;
    EXPECT_EQ(LogData.GetAllErrors().find("Game server stop: tables or tournaments still closing") !=
                  std::string::npos,
              !k.answer)
        << LogData.GetAllErrors();
    RingGameList().Clear(true);
  }
}

TEST_F(GameServerTest, LanguageSlotsMustBeEnabledFromTheBottomUp) {
  struct Case {
    const char* on;  // slots 1..5 as '1'/'0'
    const char* answer;
  } cases[] = {
      {"01010", "You cannot enable Language 4 unless Language 3 is also enabled."},
      {"00101", "You cannot enable Language 5 unless Language 4 is also enabled."},
      {"00100", "You cannot enable Language 3 unless Language 2 is also enabled."},
      {"01000", "You cannot enable Language 2 unless Language 1 is also enabled."},
  };
  TSysVar* slots[] = {&Setting::Language1, &Setting::Language2, &Setting::Language3, &Setting::Language4,
                      &Setting::Language5};
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) slots[i]->SetsValue(c.on[i] == '1' ? "Yes" : "No");
    EXPECT_EQ(StartServer(), c.answer) << c.on;
    EXPECT_FALSE(GlobalVar.Running());
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(GameServerTest, InvalidSettingRefusesTheStart) {
  Setting::SiteName.SetsValue("");
  EXPECT_EQ(StartServer(), "Site name must be from 1 to 50 characters");
  EXPECT_FALSE(GlobalVar.Running());
}

}  // namespace

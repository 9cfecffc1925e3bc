// The tournament's thread and run loop on the test clock, with fake tables
// seated by the real start decision: the statuses a run passes through and
// the dealer texts it sends, for the countdown and the levels, breaks by
// levels and by the hour, a pause freezing the level clock, the pause after
// the hands, the end of the rebuy levels with its sync and add-on break, a
// stop in every phase (the players refunded, totals unchanged), the number of
// runs, the reset wait's early end and a last run ordered during it, the
// tick's wrap, a table that never closes, a table's error and a run that
// throws.
//
// Model: StartGame starts the real thread on a TManualClock; the thread's
// own sleeps move the clock, so a run of hours takes milliseconds. Every wait
// step calls the step hook on the tournament's thread, where a test's script
// acts at chosen moments and records each change of status and level.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/console_push.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tourney_run.h"
#include "server/tournaments/tourney_start.h"

namespace {

// A fake table whose between-hands flags a test sets (true: its hand is done).
class TRunTable : public TFakeTourneyTable {
 public:
  using TFakeTourneyTable::TFakeTourneyTable;
  bool OnBreak() const override { return Break.load(); }
  bool OnSync() const override { return Sync.load(); }
  bool OnPause() const override { return Pause.load(); }
  bool HasClosed() const override { return Closes.load() || !started_.load(); }
  void StartThread() override {
    started_ = true;
    TFakeTourneyTable::StartThread();
  }
  std::atomic<bool> Break{true}, Sync{true}, Pause{true}, Closes{true};

 private:
  std::atomic<bool> started_{false};
};

struct TStep {
  int64_t Ms;
  TTrnyStatus Status;
  int Level;
};

class TourneyRun : public TourneyRegFixture {
 protected:
  void SetUp() override {
    TourneyRegFixture::SetUp();
    clock_ = std::make_unique<TManualClock>(1'000'000, TextToDateTime("2026-03-02 10:00:00"));
    scoped_ = std::make_unique<TScopedClock>(clock_.get());
    TourneyTableHooks().MakeTable = [this](TTournament& T, int N) -> TTourneyTableHandle {
      auto t = std::make_shared<TRunTable>(T.GameID(), N);
      std::lock_guard g(madeMu_);
      tables_.push_back(t);
      if (onTable_) onTable_(*t);
      return t;
    };
    TourneyTableHooks().CheckStart = [](TTournament& T) { CheckStart(T); };
    TourneyTableHooks().ProcessStartNow = [](TTournament& T, const std::string& P, const std::string& C) {
      ProcessStartNow(T, P, C);
    };
    TourneyChatSink() = [this](const std::string&, const TLangTexts& Texts, bool) {
      std::lock_guard g(chatMu_);
      chat_.push_back(Texts[0]);
    };
    TourneyStepHook() = [this](TTournament& T) { Step(T); };
    push_ = std::make_shared<tabletest::LinePush>();
    RegisterConsolePush(push_);
    Setting::LogErrorDupes.SetiValue(0);
    Setting::TourneyStartSeconds.SetsValue("10");
    Setting::TourneySave.SetsValue("Yes");
    // A freeroll of three unless a test says otherwise: StartFull at 3.
    t_->SetGameStatus(tsClosed);
    t_->SetBuyIn(0);
    t_->SetEntryFee(0);
    t_->SetMaxEntrants(3);
    t_->SetStartFull(true);
    t_->SetBlinds("10/20/0,20/40/0,30/60/0,50/100/0");
    t_->SetLevelDuration(1);
    t_->SetResetSeconds(5);
    t_->SetMaxRuns(1);
    for (const char* n : {"Ann", "Bob", "Cy"}) Account(n, 100);
    total0_ = Total();
  }
  void TearDown() override {
    if (t_->ThreadAlive()) {
      t_->StopGame("*Test*");
      WaitClosed();
    }
    TourneyStepHook() = nullptr;
    TourneyChatSink() = nullptr;
    RegisterConsolePush(nullptr);
    Setting::LogErrorDupes.SetsValue(Setting::LogErrorDupes.Default());
    TourneyTableHooks().CheckStart = nullptr;
    TourneyTableHooks().ProcessStartNow = nullptr;
    scoped_.reset();
    for (TSysVar* v : {&Setting::TourneyStartSeconds, &Setting::TourneySave}) v->SetsValue(v->Default());
    tables_.clear();
    TourneyRegFixture::TearDown();
  }

  // Registers the three and runs the thread until the tournament is closed.
  void Run(std::vector<std::string> Players = {"Ann", "Bob", "Cy"}) {
    for (const auto& p : Players) t_->QueueAdd("Command=Register|Player=" + p);
    t0_ = clock_->NowMs();
    t_->StartGame("*Test*");
    WaitClosed();
    endMs_ = clock_->NowMs() - t0_;
  }
  void WaitClosed() {
    ASSERT_TRUE(tabletest::WaitFor([&] { return !t_->ThreadAlive(); }, 120000)) << "the thread never ended";
    EXPECT_EQ(t_->GameStatus(), tsClosed);
  }
  // At Ms (test clock, from the StartGame) the action runs on the thread.
  void At(int64_t Ms, std::function<void(TTournament&)> Action) { script_.emplace(Ms, std::move(Action)); }
  // The same, Ms after play began (TrnyStart).
  int64_t Play(int64_t Ms) const { return 10'000 + Ms; }

  void Step(TTournament& T) {
    const int64_t ms = clock_->NowMs() - t0_;
    while (!script_.empty() && script_.begin()->first <= ms) {
      auto action = std::move(script_.begin()->second);
      script_.erase(script_.begin());
      action(T);
    }
    const TTrnyStatus st = T.GameStatus();
    const int lv = T.Level();
    if (steps_.empty() || steps_.back().Status != st || steps_.back().Level != lv) steps_.push_back({ms, st, lv});
    if (ms > limitMs_ && !stopped_) {
      stopped_ = true;
      ADD_FAILURE() << "the run did not end within the test's limit";
      T.StopGame("*Limit*");
    }
  }

  std::vector<std::string> Chat() {
    std::lock_guard g(chatMu_);
    return chat_;
  }
  int ChatCount(const std::string& Prefix) {
    int n = 0;
    for (const auto& l : Chat()) n += l.rfind(Prefix, 0) == 0;
    return n;
  }
  // The first moment the run had this status (and level, when > 0); -1 never.
  int64_t When(TTrnyStatus St, int Level = 0) const {
    for (const auto& s : steps_)
      if (s.Status == St && (Level == 0 || s.Level == Level)) return s.Ms;
    return -1;
  }
  std::string Statuses() const {
    std::string s;
    for (const auto& x : steps_) s += std::to_string(x.Ms) + ":" + std::to_string(x.Status) + "/" + std::to_string(x.Level) + " ";
    return s;
  }
  bool ErrorLogged(const std::string& Text) { return push_->ErrorsWith(Text) > 0; }
  bool EventLogged(const std::string& Text) { return push_->EventsWith(Text) > 0; }
  // Busts everybody (a freeroll pays nothing): the run ends by play.
  static void BustAll(TTournament& T) {
    TWriteGuard g(T.TrnyLock());
    int place = static_cast<int>(T.PlayerList.size());
    for (auto& p : T.PlayerList) {
      p->Place = place--;
      T.FinishedList.push_back(std::move(p));
    }
    T.PlayerList.clear();
  }
  void SeatsTwo() { t_->SetSeatsPerTable(2); }

  std::unique_ptr<TManualClock> clock_;
  std::unique_ptr<TScopedClock> scoped_;
  std::vector<std::shared_ptr<TRunTable>> tables_;
  std::function<void(TRunTable&)> onTable_;
  std::multimap<int64_t, std::function<void(TTournament&)>> script_;
  std::vector<TStep> steps_;
  std::mutex chatMu_;
  std::vector<std::string> chat_;
  int64_t t0_ = 0;
  int64_t limitMs_ = 4 * 3600 * 1000;
  bool stopped_ = false;
  TMoney total0_ = 0;
  int64_t endMs_ = 0;  // when the thread ended (test clock, from the StartGame)
  std::shared_ptr<tabletest::LinePush> push_;
};

TEST_F(TourneyRun, CountdownLevelsAndTheLastRun) {
  At(Play(5 * 60'000), BustAll);
  Run();
  EXPECT_TRUE(EventLogged("T1 opened (*Test*)"));
  const auto chat = Chat();
  ASSERT_GE(chat.size(), 2u);
  EXPECT_EQ(chat[0], "Tournament has been started by Full Count.");
  EXPECT_EQ(chat[1], "Play will begin in 10 seconds. Click your Ready button now.");
  // Countdown of 10 s, then a level a minute; the last level (4) never ends.
  EXPECT_NEAR(When(tsStarting), 0, 20) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 1), 10'000, 20) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 2), 70'000, 30) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 3), 130'000, 40) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 4), 190'000, 50) << Statuses();
  EXPECT_EQ(When(tsPlaying, 5), -1);
  // No player left: the reset, and MaxRuns 1 closes after ResetSeconds.
  const int64_t reset = When(tsResetting);
  EXPECT_NEAR(reset, Play(5 * 60'000), 30) << Statuses();
  EXPECT_NEAR(endMs_, reset + 5'000, 150) << Statuses();
  EXPECT_EQ(ChatCount("Tournament will reset in"), 0);  // the last run says nothing
  EXPECT_EQ(ChatCount("Tournament cancelled"), 0);
  EXPECT_EQ(t_->RunCount(), 1);
  ASSERT_FALSE(tables_.empty());
  const auto calls = tables_[0]->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartThread"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopThread"), 1);
}

TEST_F(TourneyRun, BreakByLevels) {
  t_->SetBreakTime(5);
  t_->SetBreakInterval(2);
  At(Play(12 * 60'000), BustAll);
  t_->SetMaxRuns(1);
  Run();
  EXPECT_EQ(ChatCount("5 minute break will begin when current hand is completed"), 1);
  for (int m = 5; m >= 1; --m) EXPECT_EQ(ChatCount("Minutes remaining in break: " + std::to_string(m)), 1) << m;
  EXPECT_EQ(ChatCount("Resuming tournament play"), 1);
  // The break falls at the end of level 2 and lasts 5 minutes; level 3
  // follows it with its full minute (the clock moved on by the break).
  EXPECT_NEAR(When(tsBreak), Play(2 * 60'000), 40) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 3), Play(7 * 60'000), 100) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 4), Play(8 * 60'000), 120) << Statuses();
}

TEST_F(TourneyRun, HourlyBreaksWithTheirGuards) {
  // Wall clock 10:00:00 at the start; breaks at minute 55 of each hour.
  t_->SetBreakSync(true);
  t_->SetBreakInterval(55);
  t_->SetBreakTime(5);
  t_->SetLevelDuration(120);  // one long level: the break does not wait for a level's end
  t_->SetBlinds("10/20/0,20/40/0");
  int nextBreakAtStart = -1;
  At(Play(1'000), [&](TTournament& T) { nextBreakAtStart = T.NextBreak(); });
  At(Play(90 * 60'000), BustAll);
  Run();
  // 10:00:10 + 54:50 = 10:55:00: the first pass in minute 55.
  EXPECT_EQ(nextBreakAtStart, 55 * 60 - 11);
  EXPECT_NEAR(When(tsBreak), Play(54 * 60'000 + 50'000), 40) << Statuses();
  EXPECT_EQ(ChatCount("Minutes remaining in break: "), 5);
  EXPECT_EQ(ChatCount("Resuming tournament play"), 1);
}

TEST_F(TourneyRun, HourlyBreakSkippedNearALevelEnd) {
  // Minute 55 begins 20 s before the level ends (not the last level): the
  // 30 s guard holds the break until the level's end passes it, then it is due
  // at that level change.
  t_->SetBreakSync(true);
  t_->SetBreakInterval(55);
  t_->SetBreakTime(1);
  t_->SetLevelDuration(1);
  std::string blinds;
  for (int i = 1; i <= 80; ++i) blinds += (i > 1 ? "," : "") + std::to_string(i) + "/" + std::to_string(2 * i) + "/0";
  t_->SetBlinds(blinds);
  At(Play(70 * 60'000), BustAll);
  Run();
  // Play began 10:00:10; level k starts at 10:00:10 + (k-1) min, so minute 55
  // starts 50 s into level 55 (10 s before its end): the guard waits for the
  // level's end at 10:55:10.
  EXPECT_NEAR(When(tsBreak), Play(55 * 60'000), 60) << Statuses();
}

TEST_F(TourneyRun, PauseFreezesTheLevelClock) {
  int before = -1, after = -1;
  At(Play(30'000), [&](TTournament& T) {
    before = T.TourneyLevelTimer();
    T.SetGameStatus(tsPaused);  // the console's pause-now
  });
  At(Play(30'000 + 5 * 60'000), [&](TTournament& T) { T.SetGameStatus(tsPlaying); });
  At(Play(30'000 + 5 * 60'000 + 20), [&](TTournament& T) { after = T.TourneyLevelTimer(); });
  At(Play(20 * 60'000), BustAll);
  Run();
  EXPECT_EQ(before, 30);
  EXPECT_EQ(after, 30);
  EXPECT_NEAR(When(tsPlaying, 2), Play(6 * 60'000), 60) << Statuses();
}

TEST_F(TourneyRun, PauseAfterHandWaitsForEveryTable) {
  SeatsTwo();
  onTable_ = [](TRunTable& t) { t.Pause = false; };
  At(Play(5'000), [&](TTournament& T) { T.SetPauseAfterHand(true); });
  At(Play(8'000), [&](TTournament&) { tables_[0]->Pause = true; });
  At(Play(12'000), [&](TTournament&) { tables_[1]->Pause = true; });
  At(Play(20'000), [&](TTournament& T) { T.StopGame("*Test*"); });
  Run();
  ASSERT_EQ(tables_.size() >= 2, true);
  EXPECT_NEAR(When(tsPaused), Play(12'000), 30) << Statuses();
}

TEST_F(TourneyRun, RebuyEndWithSyncAndAddOnBreak) {
  SeatsTwo();
  t_->SetRebuyLevels(1);
  t_->SetMaxRebuys(1);
  t_->SetAddOnChips(1000);
  onTable_ = [](TRunTable& t) { t.Sync = false; };
  At(Play(60'000 + 3'000), [&](TTournament&) {
    for (auto& t : tables_) t->Sync = true;
  });
  At(Play(10 * 60'000), BustAll);
  Run();
  const auto chat = Chat();
  EXPECT_EQ(chat[0], "Rebuy Tournament has been started by Full Count.");
  EXPECT_EQ(ChatCount("Rebuy period will end when current hand is complete"), 1);
  EXPECT_EQ(ChatCount("Play will resume when all tables have completed their hand"), 1);
  EXPECT_EQ(ChatCount("Rebuy period has ended"), 1);
  EXPECT_EQ(ChatCount("Add-on period now active until end of 1-minute break"), 1);
  EXPECT_NEAR(When(tsSync), Play(60'000), 30) << Statuses();
  // Synced at +3 s, a further second, then the one-minute add-on break.
  EXPECT_NEAR(When(tsBreak), Play(64'000), 80) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 2), Play(124'000), 150) << Statuses();
  EXPECT_FALSE(t_->RebuyPeriod());
  int offered = 0;
  for (auto& t : tables_) {
    auto calls = t->Calls();
    offered += static_cast<int>(std::count(calls.begin(), calls.end(), "SendAddOnMessages"));
  }
  EXPECT_EQ(offered, 2);  // once at each of the two tables in play
}

// A prize paid before the rebuy levels end (the field reached the money):
// the rebuy end opens no add-on break, and no purchase changes the pool.
TEST_F(TourneyRun, NoAddOnOnceAPrizeHasBeenPaid) {
  SeatsTwo();
  t_->SetRebuyLevels(1);
  t_->SetMaxRebuys(1);
  t_->SetAddOnChips(1000);
  At(Play(30'000), [&](TTournament& T) { T.SetMoneyPaid(true); });
  At(Play(10 * 60'000), BustAll);
  Run();
  EXPECT_EQ(ChatCount("Rebuy period has ended"), 1);
  EXPECT_EQ(ChatCount("Add-on period now active until end of 1-minute break"), 0);
  for (auto& t : tables_) {
    auto calls = t->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SendAddOnMessages"), 0);
  }
  t_->SetAddOnPeriod(true);
  t_->SetRebuyPeriod(true);
  EXPECT_FALSE(t_->AddAddOn());
  EXPECT_FALSE(t_->AddRebuy());
  EXPECT_EQ(t_->AddOnCount(), 0);
}

// A stop in each phase of a paid tournament: every registered or seated
// player gets his money back, the run is settled, and the totals hold.
TEST_F(TourneyRun, StopInEachPhaseRefundsEverybody) {
  struct TCase {
    const char* Name;
    int64_t At;
    bool Cancelled;  // the tables were told "Tournament cancelled"
  };
  const TCase cases[] = {
      {"registration", -1, false},
      {"countdown", 5'000, true},
      {"play", Play(90'000), true},
      {"break", Play(2 * 60'000 + 30'000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    script_.clear();
    steps_.clear();
    {
      std::lock_guard g(chatMu_);
      chat_.clear();
    }
    t_->SetBuyIn(WholeMoney(10));
    t_->SetEntryFee(WholeMoney(1));
    t_->SetBreakTime(5);
    t_->SetBreakInterval(2);
    t_->SetMaxRuns(0);
    std::vector<std::string> players = {"Ann", "Bob", "Cy"};
    if (c.At < 0) {
      players = {"Ann", "Bob"};  // two of three: never starts
      At(3'000, [](TTournament& T) { T.StopGame("*Test*"); });
    } else {
      At(c.At, [](TTournament& T) { T.StopGame("*Test*"); });
    }
    Run(players);
    EXPECT_EQ(Total(), total0_);
    for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
    EXPECT_EQ(ChatCount("Tournament cancelled"), c.Cancelled ? 1 : 0);
    EXPECT_EQ(t_->WaitCount(), 0);
    EXPECT_EQ(t_->PlayersRemaining(), 0);
  }
}

TEST_F(TourneyRun, MaxRunsZeroResetsAndStopResetCutsTheWait) {
  t_->SetMaxRuns(0);
  t_->SetResetSeconds(60);
  At(Play(2 * 60'000), BustAll);
  // In the reset wait: the console's start sets StopReset after 5 s.
  At(Play(2 * 60'000) + 5'000, [](TTournament& T) { T.SetStopReset(true); });
  At(Play(2 * 60'000) + 8'000, [&](TTournament& T) {
    // Registration is open again for the second run.
    EXPECT_EQ(T.GameStatus(), tsRegistering);
    T.StopGame("*Test*");
  });
  Run();
  EXPECT_EQ(ChatCount("Tournament will reset in 60 seconds"), 1);
  EXPECT_NEAR(When(tsRegistering), Play(2 * 60'000) + 5'000, 40) << Statuses();
  EXPECT_TRUE(EventLogged("T1 closed (*Test*)"));
}

TEST_F(TourneyRun, LastGameDuringTheResetIsHonoured) {
  t_->SetMaxRuns(0);
  t_->SetResetSeconds(30);
  At(Play(60'000), BustAll);
  At(Play(60'000) + 10'000, [](TTournament& T) { T.SetLastGame(true); });
  Run();
  EXPECT_NEAR(endMs_, Play(60'000) + 30'000, 60) << Statuses();
  // It closed instead of opening registration for a second run.
  EXPECT_EQ(When(tsRegistering), -1) << Statuses();
}

TEST_F(TourneyRun, LevelsAcrossTheTickWrap) {
  // The 32-bit tick wraps 100 s into play.
  scoped_.reset();
  clock_ = std::make_unique<TManualClock>((int64_t{1} << 32) - 110'000, TextToDateTime("2026-03-02 10:00:00"));
  scoped_ = std::make_unique<TScopedClock>(clock_.get());
  At(Play(4 * 60'000), BustAll);
  Run();
  EXPECT_NEAR(When(tsPlaying, 2), Play(60'000), 30) << Statuses();
  EXPECT_NEAR(When(tsPlaying, 3), Play(120'000), 40) << Statuses();
}

TEST_F(TourneyRun, ATableThatNeverClosesIsLoggedAndKept) {
  onTable_ = [](TRunTable& t) { t.Closes = false; };
  At(Play(60'000), BustAll);
  Run();
  EXPECT_TRUE(ErrorLogged("Error closing table 1 of T1"));
  EXPECT_EQ(PruneAbandonedTables(), 1);
  for (auto& t : tables_) t->Closes = true;
  EXPECT_EQ(PruneAbandonedTables(), 0);
}

TEST_F(TourneyRun, TableErrorStopsTheRun) {
  t_->SetBuyIn(WholeMoney(10));
  At(Play(30'000), [](TTournament& T) { T.TableError(1, "boom"); });
  Run();
  EXPECT_TRUE(EventLogged("T1 closed (*System*)"));
  EXPECT_EQ(ChatCount("Tournament cancelled"), 1);
  EXPECT_EQ(Total(), total0_);
  for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
}

TEST_F(TourneyRun, ARunThatThrowsIsLoggedAndSettled) {
  t_->SetBuyIn(WholeMoney(10));
  t_->SetEntryFee(WholeMoney(1));
  At(Play(30'000), [](TTournament&) { throw std::runtime_error("scripted fault"); });
  Run();
  EXPECT_TRUE(ErrorLogged("Tournament error for T1: scripted fault"));
  EXPECT_TRUE(ErrorLogged("Tournament error stack trace 7.19: "));
  EXPECT_EQ(Total(), total0_);
  for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
  EXPECT_EQ(t_->PlayersRemaining(), 0);
}

TEST_F(TourneyRun, CommandsAreMatchedWithoutCaseAndOthersDropped) {
  t_->SetStartFull(false);
  At(1'000, [](TTournament& T) {
    T.QueueAdd("command=REGISTER|player=Ann|Player=Bob");
    T.QueueAdd("Command=Dance|Player=Bob");
    T.QueueAdd("Command=Register|Player=Cy");
    T.QueueAdd("Command=unregister|Player=Cy");
  });
  int waiting = -1;
  std::string first;
  At(2'000, [&](TTournament& T) {
    waiting = T.WaitCount();
    first = T.WaitPosition("Ann") == 1 ? "Ann" : "?";
    T.StopGame("*Test*");
  });
  Run({});
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(first, "Ann");
}

}  // namespace

namespace {

// The overflow beyond MaxEntrants at the start: kept for the next run, or
// refunded when this run is the last; players plus house never change.
TEST_F(TourneyRun, OverflowStaysForTheNextRunOrIsRefundedOnTheLast) {
  Account("Dee", 100);
  const TMoney total = Total();
  for (int maxRuns : {0, 1}) {
    SCOPED_TRACE(maxRuns);
    script_.clear();
    steps_.clear();
    t_->SetBuyIn(WholeMoney(10));
    t_->SetEntryFee(WholeMoney(1));
    t_->SetMaxRuns(maxRuns);
    int waiting = -1;
    TMoney deeDuring = -1;
    At(Play(1'000), [&](TTournament& T) {
      waiting = T.WaitCount();
      deeDuring = Acct("Dee")->Balance();
      T.StopGame("*Test*");
    });
    Run({"Ann", "Bob", "Cy", "Dee"});
    EXPECT_EQ(waiting, maxRuns == 1 ? 0 : 1);
    EXPECT_EQ(deeDuring, maxRuns == 1 ? WholeMoney(100) : WholeMoney(89));
    EXPECT_EQ(Total(), total);
    for (const char* n : {"Ann", "Bob", "Cy", "Dee"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
  }
}

}  // namespace

namespace {

// The schedule tick on a registering tournament: short of MinPlayers at the
// end of the hold the start is cancelled (players refunded, the start time a
// day on); with enough players the timer starts the run.
TEST_F(TourneyRun, ScheduleTickCancelsOrStarts) {
  struct TCase {
    std::vector<std::string> Players;
    bool Starts;
  };
  const TCase cases[] = {{{"Ann", "Bob"}, false}, {{"Ann", "Bob", "Cy"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Players.size());
    script_.clear();
    steps_.clear();
    {
      std::lock_guard g(chatMu_);
      chat_.clear();
    }
    t_->SetBuyIn(WholeMoney(10));
    t_->SetEntryFee(WholeMoney(1));
    t_->SetStartFull(false);
    t_->SetMinPlayers(3);
    t_->SetRecurMinutes(1440);
    t_->SetStartTime("2026-03-02 10:01");
    t_->SetStartTimeHold(0);
    At(2'000, [](TTournament& T) { TickTournament(T, "2026-03-02 10:00", "2026-03-02 10:01"); });
    At(c.Starts ? Play(5'000) : 4'000, [](TTournament& T) { T.StopGame("*Test*"); });
    Run(c.Players);
    // Once, by the first case (the log lines accumulate over the cases).
    EXPECT_EQ(push_->EventsWith("T1 did not meet min player requirement (2/3)"), 1);
    EXPECT_EQ(ChatCount("Tournament has been started by System Timer."), c.Starts ? 1 : 0);
    EXPECT_EQ(t_->StartTime(), "2026-03-03 10:01");
    EXPECT_EQ(Total(), total0_);
    for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
  }
}

}  // namespace

namespace {

// The run's events in the callback file: TourneyStart and TourneyFinish of an
// aborted run, and TourneyError (Table=0) of a run that throws only while
// both CallbackEnable and CallbackTourneyError are on.
TEST_F(TourneyRun, RunEventsAndTheErrorEventSwitch) {
  StartCallbacks();
  for (TSysVar* v : {&Setting::CallbackTourneyStart, &Setting::CallbackTourneyFinish}) v->SetsValue("Yes");
  for (bool errorOn : {false, true}) {
    SCOPED_TRACE(errorOn);
    script_.clear();
    Setting::CallbackTourneyError.SetsValue(errorOn ? "Yes" : "No");
    At(Play(30'000), [](TTournament&) { throw std::runtime_error("scripted fault"); });
    Run();
  }
  const std::string text = CallbackText();
  EXPECT_EQ(tabletest::CountOf(text, "TourneyStart"), 2u) << text;
  EXPECT_EQ(tabletest::CountOf(text, "TourneyFinish"), 2u) << text;
  EXPECT_EQ(tabletest::CountOf(text, "TourneyError"), 1u) << text;
  EXPECT_NE(text.find("scripted fault"), std::string::npos) << text;
  for (TSysVar* v : {&Setting::CallbackTourneyStart, &Setting::CallbackTourneyFinish, &Setting::CallbackTourneyError})
    v->SetsValue(v->Default());
}

}  // namespace

namespace {

// A stop in the reset wait ends the wait at once: the tournament closes
// without opening registration again.
TEST_F(TourneyRun, StopInTheResetWait) {
  t_->SetMaxRuns(0);
  t_->SetResetSeconds(60);
  At(Play(60'000), BustAll);
  At(Play(60'000) + 2'000, [](TTournament& T) { T.StopGame("*Test*"); });
  Run();
  EXPECT_NEAR(endMs_, Play(60'000) + 2'000, 40) << Statuses();
  EXPECT_EQ(When(tsRegistering), -1) << Statuses();
  EXPECT_EQ(ChatCount("Tournament will reset in 60 seconds"), 1);
}

}  // namespace

namespace {

// Late registration: open from the start of play for LateRegMinutes unless
// the field is full (then the full notice, also in the hand histories);
// the no-show clock sets EjectNoShows after NoShowMinutes of play.
TEST_F(TourneyRun, LateRegistrationAndNoShowClocks) {
  struct TCase {
    int MaxEntrants;
    bool Opens;
  };
  for (const TCase c : {TCase{9, true}, TCase{3, false}}) {
    SCOPED_TRACE(c.MaxEntrants);
    script_.clear();
    steps_.clear();
    {
      std::lock_guard g(chatMu_);
      chat_.clear();
    }
    t_->SetStartFull(false);
    t_->SetMaxEntrants(c.MaxEntrants);
    t_->SetLateRegMinutes(2);
    t_->SetNoShowMinutes(1);
    bool lateAtStart = false, ejectBefore = true, ejectAfter = false, lateAfter = true;
    At(1'000, [](TTournament& T) { T.SetStartReason(srAdmin); });
    // The start comes 1 s late here: play begins at Play(1'000).
    At(Play(2'000), [&](TTournament& T) {
      lateAtStart = T.LateRegPeriod();
      ejectBefore = T.EjectNoShows();
    });
    At(Play(62'000), [&](TTournament& T) { ejectAfter = T.EjectNoShows(); });
    At(Play(122'000), [&](TTournament& T) { lateAfter = T.LateRegPeriod(); });
    At(Play(130'000), BustAll);
    Run();
    EXPECT_EQ(ChatCount("Tournament has been started by Administrator."), 1);
    EXPECT_EQ(lateAtStart, c.Opens);
    EXPECT_FALSE(lateAfter);
    EXPECT_FALSE(ejectBefore);
    EXPECT_TRUE(ejectAfter);
    EXPECT_EQ(ChatCount("Late registration period has ended"), c.Opens ? 1 : 0);
    EXPECT_EQ(ChatCount("Late registration terminated (full tournament)"), c.Opens ? 0 : 1);
  }
}

}  // namespace

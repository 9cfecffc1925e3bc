// CrashRecovery switched off and on around a sit-and-go at 10 + 1 (Ann and
// Bob), then the next start's real recovery with the setting on: every
// player and the Tourney and Fee rows end as owed, nothing left behind.
// While the setting is off nothing stays on disk or in Accounts.db that a
// start would pay (a kill then leaves the entries with the house); switched
// on, the files and marks start from the run as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tournaments/tests/support/tourney_crash_fixture.h"

namespace {

struct TSwitchCase {
  const char* Name;
  std::vector<const char*> Steps;
  // After the recovery, whole units: Ann, Bob, and the Tourney and Fee rows'
  // change from before the entries.
  int64_t Ann, Bob, Tourney, Fee;
};

void PrintTo(const TSwitchCase& c, std::ostream* os) { *os << c.Name; }

class TourneyCrashSetting : public TourneyCrashFixture, public ::testing::WithParamInterface<TSwitchCase> {
 protected:
  void Step(const std::string& S) {
    if (S == "off") {
      Setting::CrashRecovery.SetsValue("No");
    } else if (S == "on") {
      Setting::CrashRecovery.SetsValue("Yes");
    } else if (S == "the thread's pass") {
      ASSERT_TRUE(CrashFilesCaughtUp(*t_));
    } else if (S == "ann and bob register") {
      Registering(10, 1);
      Register("Ann");
      Register("Bob");
    } else if (S == "the start") {
      Start();
    } else if (S == "bob busted by ann") {  // the run's end
      Bust("Bob", "Ann");
    } else if (S == "the stop") {  // a clean stop: the thread settles and closes
      t_->StopGame(kSystemSource);
      if (t_->PlayersRemaining() > 0) t_->AbortRun();
      t_->CloseTourney();
    } else {
      FAIL() << S;
    }
  }
};

TEST_P(TourneyCrashSetting, TheNextStartPaysWhatIsOwed) {
  const TSwitchCase& c = GetParam();
  for (const char* s : c.Steps) {
    SCOPED_TRACE(s);
    Step(s);
    if (HasFatalFailure()) return;
  }
  // The disk as a stop (or a kill -9) at this point leaves it, and the next
  // start with CrashRecovery on.
  Setting::CrashRecovery.SetsValue("Yes");
  const int disk = Snapshot();
  RestartFrom(disk);
  EXPECT_EQ(Bal("Ann"), WholeMoney(c.Ann));
  EXPECT_EQ(Bal("Bob"), WholeMoney(c.Bob));
  EXPECT_EQ(Bal("Cy"), WholeMoney(1000));
  EXPECT_EQ(HouseAccounts.TourneyBalance() - tourney0_, WholeMoney(c.Tourney));
  EXPECT_EQ(HouseAccounts.FeeBalance() - fee0_, WholeMoney(c.Fee));
  EXPECT_EQ(HouseAccounts.MasterBalance(), master0_);
  EXPECT_EQ(Left(), "");
}

// Switched off during the run and not yet noticed by the thread: a kill
// after any commit of the run's end leaves nothing a start with it on would
// pay, so the books stay as they stood at that commit (before the mend the
// marks from before the switch paid both entries again).
TEST_F(TourneyCrashSetting, WhileOffAKillAfterAnyCommitPaysNothing) {
  Step("ann and bob register");
  Step("the start");
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  Setting::CrashRecovery.SetsValue("No");
  std::vector<std::pair<std::string, int>> kills;  // the books then, the disk
  MoneyMoveCommitHook() = [&] { kills.emplace_back(Books(), Snapshot()); };
  Step("bob busted by ann");
  MoneyMoveCommitHook() = nullptr;
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  kills.emplace_back(Books(), Snapshot());
  ASSERT_GE(kills.size(), 3u);
  Setting::CrashRecovery.SetsValue("Yes");
  for (const auto& [books, disk] : kills) {
    SCOPED_TRACE("disk " + std::to_string(disk));
    RestartFrom(disk);
    EXPECT_EQ(Books(), books);
    EXPECT_EQ(Left(), "");
  }
}

const TSwitchCase kSwitchCases[] = {
    // Ann wins the pool of 20; the house keeps the two fees. Before the mend
    // the run's marks stayed and paid both entries again (Ann 1020, Bob
    // 1000, Tourney -20, Fee 0).
    {"OffDuringTheRunOnAfterItsEnd",
     {"ann and bob register", "the start", "off", "bob busted by ann", "on", "the stop"},
     1009, 989, 0, 2},
    {"OffAndNoticedThenTheRunsEnd",
     {"ann and bob register", "the start", "off", "the thread's pass", "bob busted by ann", "on", "the thread's pass",
      "the stop"},
     1009, 989, 0, 2},
    // Switched off and noticed: what was kept goes, so a kill then leaves
    // the entries with the house (recovery was off when it came).
    {"OffThenAKillDuringTheRun",
     {"ann and bob register", "the start", "off", "the thread's pass"},
     989, 989, 20, 2},
    {"OffThenAKillDuringRegistration",
     {"ann and bob register", "off", "the thread's pass"},
     989, 989, 10 + 10, 1 + 1},
    // Switched on mid-run: the run's state is written afresh, and a kill is
    // paid back in full.
    {"OnDuringTheRunThenAKill",
     {"off", "ann and bob register", "the start", "on", "the thread's pass"},
     1000, 1000, 0, 0},
    {"OnDuringRegistrationThenAKill",
     {"off", "ann and bob register", "on", "the thread's pass"},
     1000, 1000, 0, 0},
    // Never off: the control.
    {"OnThroughoutThenAKill", {"ann and bob register", "the start"}, 1000, 1000, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Switches, TourneyCrashSetting, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<TSwitchCase>& i) { return std::string(i.param.Name); });

}  // namespace

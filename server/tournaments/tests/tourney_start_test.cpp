// The start of a run: the start reasons and votes, the field cut at
// MaxEntrants, the tables (20 entrants at 9 seats: 7, 7, 6), the shuffle and
// the seats against a python3 re-implementation of the rule under scripted
// draws, the real draws uniform by a chi-square test, the bonus chips and
// their cap, a vanished account, each entrant's flags, the TReg lines gone
// and the TRun file written (xxd), and the "joins" events.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_start.h"

using namespace tabletest;

namespace {

class TourneyStart : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<TableEnv>();
    // A start needs a store that takes bookings.
    ASSERT_TRUE(AccountsManager.LoadAccounts(env_->Folder()));
    T().SetGameStatus(tsRegistering);
    T().SetStartingChips(1500);
    T().SetMaxEntrants(1000);
    Setting::CrashRecovery.SetbValue(true);
    TWriteGuard g(T().TrnyLock());
    T().CrashRegFile = TourneyCrashFileName("TReg", true, "T1");
    T().CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
  }
  void TearDown() override {
    AccountsManager.CloseAccounts();
    env_.reset();
    AccountList.Clear(true);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
  }
  TTournament& T() { return env_->T(); }
  // Registers P0..Pn-1 (accounts made), each with a TReg line.
  void Register(int n, int from = 0) {
    for (int i = from; i < from + n; ++i) {
      std::string name = "P" + std::to_string(i);
      if (!AccountList.GetKeyObject<TAccountData>(name)) AccountList.AddKeyObject(name, new TAccountData(name));
      WaitAdd(T(), name, i % 3);
      TWriteGuard g(T().TrnyLock());
      T().CrashRegList.Add(CrashRegLine(name, WholeMoney(10), WholeMoney(1), true, ""));
    }
    T().FlushNotices();
  }
  // "name table seat" of every entrant, in PlayerList order sorted by name.
  std::vector<std::string> Seating() {
    std::vector<std::string> out;
    TReadGuard g(T().TrnyLock());
    for (const auto& p : T().PlayerList)
      out.push_back(p->Player + " " + std::to_string(p->TableNum) + " " + std::to_string(p->SeatNum));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::unique_ptr<TableEnv> env_;
};

TEST_F(TourneyStart, ReasonsAndVotes) {
  Register(1);
  T().SetStartReason(srAdmin);
  EXPECT_FALSE(CheckStartWith(T(), [](int) { return 0; }));  // one player: the reason stays pending
  EXPECT_EQ(T().StartReason(), srAdmin);
  EXPECT_EQ(T().GameStatus(), tsRegistering);
  T().SetStartReason(srNone);
  Register(2, 1);
  T().SetStartMin(3);
  EXPECT_FALSE(CheckStartWith(T(), [](int) { return 0; }));
  ProcessStartNow(T(), "P0", "Yes");
  ProcessStartNow(T(), "P1", "Yes please");
  ProcessStartNow(T(), "P2", "No");
  ProcessStartNow(T(), "Nobody", "Yes");
  EXPECT_FALSE(CheckStartWith(T(), [](int) { return 0; }));
  EXPECT_EQ(T().Waiting[2], "P2=No|2");
  ProcessStartNow(T(), "P2", "Yes");
  EXPECT_TRUE(CheckStartWith(T(), [](int) { return 0; }));
  EXPECT_EQ(T().StartReason(), srNow);
  EXPECT_EQ(T().GameStatus(), tsStarting);
}

TEST_F(TourneyStart, FullFieldStartsAndTheRestStayRegistered) {
  T().SetStartFull(true);
  T().SetMaxEntrants(10);
  Register(9);
  EXPECT_FALSE(CheckStartWith(T(), [](int) { return 0; }));
  Register(4, 9);
  EXPECT_TRUE(CheckStartWith(T(), [](int) { return 0; }));
  EXPECT_EQ(T().StartReason(), srFull);
  EXPECT_EQ(T().Entrants(), 10);
  EXPECT_EQ(T().PlayersRemaining(), 10);
  EXPECT_EQ(T().Waiting.Count(), 3u);
  EXPECT_EQ(T().Waiting.Names(0), "P10");
  EXPECT_EQ(T().Tables, 2);
}

// 20 entrants at 9 seats: three tables of 7, 7 and 6; every entrant has his
// flags; the TReg lines of the seated are gone and TRun is written.
TEST_F(TourneyStart, TwentyAtNineSeats) {
  Register(20);
  T().SetStartReason(srAdmin);
  ASSERT_TRUE(CheckStartWith(T(), StartDrawSeam()));
  ASSERT_EQ(T().Tables, 3);
  std::vector<int> counts;
  for (int k = 1; k <= 3; ++k) counts.push_back(T().GetTourneyTable(k)->Players(true));
  EXPECT_EQ(counts, (std::vector<int>{7, 7, 6}));
  EXPECT_EQ(T().ActiveTables.size(), 3u);
  {
    TReadGuard g(T().TrnyLock());
    for (const auto& p : T().PlayerList) {
      EXPECT_TRUE(p->NoShow);
      EXPECT_TRUE(p->SitoutNextHand);
      EXPECT_FALSE(p->Moved);
      EXPECT_EQ(p->Chips, 1500);
      EXPECT_EQ(p->LastChips, 1500);
      EXPECT_EQ(T().GetTourneyTable(p->TableNum)->IsSeated(p->Player), true);
    }
    EXPECT_EQ(T().CrashRegList.Count(), 0u);
  }
  EXPECT_EQ(env_->Push().EventsWith(" joins T1 - Table "), 20);
  EXPECT_EQ(env_->Push().EventsWith("P7 joins T1 - Table "), 1);
  ASSERT_TRUE(CrashFilesCaughtUp(T()));
  const std::string run = T().CrashRunFile, reg = T().CrashRegFile;
  EXPECT_FALSE(std::filesystem::exists(reg));
  const std::string hex = Hex(run);
  EXPECT_EQ(hex.substr(0, 6), "efbbbf");
  // The seal's line and one line per entrant.
  EXPECT_EQ(CountOf(hex, "0d0a"), 21u);
}

// Scripted draws give exactly the seats of the rule's python3 version.
TEST_F(TourneyStart, ScriptedDrawsMatchThePythonRule) {
  const int n = 23;
  Register(n);
  T().SetStartReason(srAdmin);
  std::vector<int> script = {5, 17, 2, 9, 30, 11, 0, 4, 13, 8, 21, 3, 6, 19, 1, 7, 12, 25, 14, 10};
  size_t at = 0;
  std::vector<int> used;
  ASSERT_TRUE(CheckStartWith(T(), [&](int N) {
    int v = script[at++ % script.size()] % N;
    used.push_back(N);
    return v;
  }));
  const std::string py = env_->Folder() + "seat.py";
  {
    std::ofstream f(py);
    f << "import sys\n"
         "n, per = 23, 9\n"
         "script = [5, 17, 2, 9, 30, 11, 0, 4, 13, 8, 21, 3, 6, 19, 1, 7, 12, 25, 14, 10]\n"
         "at = 0\n"
         "def draw(N):\n"
         "    global at\n"
         "    v = script[at % len(script)] % N\n"
         "    at += 1\n"
         "    return v\n"
         "players = ['P%d' % i for i in range(n)]\n"
         "for k in range(len(players), 1, -1):\n"
         "    j = draw(k)\n"
         "    players[k - 1], players[j] = players[j], players[k - 1]\n"
         "tables = (n + per - 1) // per\n"
         "seats = {t: [None] * (per + 1) for t in range(1, tables + 1)}\n"
         "table, free = 1, per\n"
         "out = []\n"
         "for p in players:\n"
         "    r = draw(free)\n"
         "    for s in range(1, per + 1):\n"
         "        if seats[table][s] is None:\n"
         "            if r == 0:\n"
         "                seats[table][s] = p\n"
         "                out.append('%s %d %d' % (p, table, s))\n"
         "                break\n"
         "            r -= 1\n"
         "    table += 1\n"
         "    if table > tables:\n"
         "        table, free = 1, free - 1\n"
         "for line in sorted(out):\n"
         "    print(line)\n";
  }
  std::string cmd = std::string(DV_PYTHON) + " '" + py + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    pclose(p);
  }
  std::vector<std::string> want;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) want.push_back(l);
  EXPECT_EQ(Seating(), want);
  EXPECT_EQ(used.size(), static_cast<size_t>(n - 1 + n));
}

// Bonus tickets add their chips, capped at 100000; an account that is gone
// drops the registration (error line, TReg line removed) before the count.
TEST_F(TourneyStart, BonusCapAndVanishedAccount) {
  Register(4);
  T().SetBonusTicket("Bonus");
  AccountList.GetKeyObject<TAccountData>("P1")->AddTicket("Bonus500", "test");
  AccountList.GetKeyObject<TAccountData>("P2")->AddTicket("Bonus99000", "test");
  AccountList.RemoveKey("P3");
  T().SetStartReason(srAdmin);
  ASSERT_TRUE(CheckStartWith(T(), StartDrawSeam()));
  EXPECT_EQ(env_->Push().ErrorsWith("Registration of P3 at T1 dropped"), 1);
  EXPECT_EQ(T().Entrants(), 3);
  std::map<std::string, int64_t> chips;
  {
    TReadGuard g(T().TrnyLock());
    for (const auto& p : T().PlayerList) chips[p->Player] = p->Chips;
    EXPECT_EQ(T().CrashRegList.Count(), 0u);
  }
  EXPECT_EQ(chips, (std::map<std::string, int64_t>{{"P0", 1500}, {"P1", 2000}, {"P2", 100000}}));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("P1")->HasTicket("Bonus500"), 0);
}

// Accounts.db takes no booking: its writer gave up at the service stop's
// bound (another process held the file), which leaves no fatal error, or
// the store is closed. No start then: the registrations stay, in memory and
// in the TReg file, and no TRun file is written.
TEST_F(TourneyStart, NoneWhileTheStoreIsNotReady) {
  Register(3);
  T().SaveCrashRegList();
  const std::string reg = ReadAll(T().CrashRegFile);
  ASSERT_NE(reg.find("P2=10+1"), std::string::npos);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((env_->Folder() + "Accounts.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  BoundStoresStop(300);  // the service's stop has begun
  AccountsManager.NextHandNumber();  // a write the writer gives up on
  EXPECT_TRUE(WaitFor([] { return !AccountsManager.DBReady(); }, 10000));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ClearStoresStop();
  ASSERT_FALSE(AccountsManager.DBReady());
  ASSERT_EQ(AccountsManager.FatalError(), "");
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "given up");
    if (closed) AccountsManager.CloseAccounts();
    T().SetStartReason(srAdmin);
    EXPECT_FALSE(CheckStartWith(T(), [](int) { return 0; }));
    EXPECT_EQ(T().GameStatus(), tsRegistering);
    EXPECT_EQ(T().Entrants(), 0);
    EXPECT_EQ(T().Waiting.Count(), 3u);
    EXPECT_EQ(ReadAll(T().CrashRegFile), reg);
    EXPECT_FALSE(std::filesystem::exists(T().CrashRunFile));
  }
}

// With the real source, the seat of one entrant over many starts is uniform
// over the nine seats (chi-square, 8 degrees of freedom, p = 0.001: 26.12).
TEST_F(TourneyStart, RealDrawsAreUniform) {
  const char* env = std::getenv("DV_START_CHI_RUNS");
  const int runs = env ? std::atoi(env) : 10000;
  Setting::CrashRecovery.SetbValue(false);
  std::array<int, 10> hits{};
  for (int r = 0; r < runs; ++r) {
    Register(3);
    T().SetStartReason(srAdmin);
    ASSERT_TRUE(CheckStartWith(T(), StartDrawSeam()));
    {
      TWriteGuard g(T().TrnyLock());
      for (const auto& p : T().PlayerList)
        if (p->Player == "P0") ++hits[static_cast<size_t>(p->SeatNum)];
      for (int s = 1; s <= 9; ++s) T().Table[1]->ClearSeat(s);
      T().PlayerList.clear();
      T().ActiveTables.clear();
    }
    T().SetGameStatus(tsRegistering);
    T().SetStartReason(srNone);
  }
  const double expect = runs / 9.0;
  double chi = 0;
  for (int s = 1; s <= 9; ++s) chi += (hits[static_cast<size_t>(s)] - expect) * (hits[static_cast<size_t>(s)] - expect) / expect;
  EXPECT_LT(chi, 26.12) << "runs " << runs;
}

}  // namespace

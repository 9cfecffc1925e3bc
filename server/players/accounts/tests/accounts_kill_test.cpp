// Accounts.db survives SIGKILL with its money whole. A child process
// (dv_money_child) books money - buy-ins, cash-outs, transfers, rake,
// registrations with a fee, an administrator's new balance - from several
// threads while this test kills it at a random moment, again and again.
// After every kill the file alone, read with the sqlite3 tool, must show the
// players' balances plus the house balances of each currency equal to the
// start total (0: every player's money was booked against Master), and
// PRAGMA integrity_check must answer "ok". A money move whose two sides
// landed in different transactions shows up as a wrong total.
//
// DV_KILL_ROUNDS sets the number of kills (default 20; hundreds for a long
// run).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/stored_money.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AccountsKill : public AccountsFixture {
 protected:
  // Starts the helper program with Args; answers its pid.
  pid_t Spawn(std::vector<std::string> Args) {
    std::string exe = DV_MONEY_CHILD;
    std::vector<char*> argv{exe.data()};
    for (auto& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  bool WaitFor(const std::string& Marker, std::chrono::milliseconds Timeout = 20s) {
    auto until = std::chrono::steady_clock::now() + Timeout;
    while (!fs::exists(folder_ + "/" + Marker)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  static void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  // Sum of the money texts the sqlite3 tool prints, one per line.
  TMoney SumOf(const std::string& Query) {
    std::istringstream in(Sql(Query));
    TMoney sum = 0;
    for (std::string line; std::getline(in, line);) sum += StoredTextToMoney(line, 0);
    return sum;
  }
  TMoney FileTotal(bool Second) {
    const char* sfx = Second ? "2" : "";
    std::string rows = std::string("'MasterAccount") + sfx + "','RingAccount" + sfx + "','RakeAccount" + sfx +
                       "','TourneyAccount" + sfx + "','EntryFeeAccount" + sfx + "'";
    return SumOf(std::string("SELECT Balance") + sfx + " FROM Players") +
           SumOf("SELECT Value FROM House WHERE Name IN (" + rows + ")");
  }
};

TEST_F(AccountsKill, SurvivesSigkillRightAfterACommit) {
  ASSERT_TRUE(Load());  // create the file, then hand it to the child
  AccountsManager.CloseAccounts();
  pid_t pid = Spawn({"commit-once", folder_});
  ASSERT_GT(pid, 0);
  bool committed = WaitFor("committed");
  Kill(pid);
  ASSERT_TRUE(committed);
  ASSERT_TRUE(Load());
  auto a = AccountList.GetKeyObject<TAccountData>("Kid");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(), WholeMoney(42) + 4200);
  EXPECT_EQ(HouseAccounts.MasterBalance(), -(WholeMoney(42) + 4200));
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
}

TEST_F(AccountsKill, MoneyTotalsHoldAfterEveryKill) {
  ASSERT_TRUE(Load());
  for (int i = 0; i < 12; ++i) {
    std::string name = "P" + std::to_string(i);
    auto* a = new TAccountData(name);
    ASSERT_TRUE(AccountList.AddKeyObject(name, a));
    SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    SetBalanceAgainst(*a, true, WholeMoney(500), hbMaster2, "start", "start");
  }
  ASSERT_TRUE(WaitWritten());
  AccountsManager.CloseAccounts();
  ASSERT_EQ(FileTotal(false), 0);
  ASSERT_EQ(FileTotal(true), 0);

  const std::string startRows = Sql("SELECT Player, Balance, Balance2 FROM Players");
  int rounds = 20;
  if (const char* r = std::getenv("DV_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < rounds; ++round) {
    fs::remove(folder_ + "/started");
    pid_t pid = Spawn({"moves", folder_, "4"});
    ASSERT_GT(pid, 0);
    bool started = WaitFor("started");
    // Kill at a random moment: before, during or after a writer pass.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400000));
    Kill(pid);
    ASSERT_TRUE(started) << "round " << round;
    ASSERT_EQ(Sql("PRAGMA integrity_check"), "ok\n") << "round " << round;
    ASSERT_EQ(FileTotal(false), 0) << "round " << round;
    ASSERT_EQ(FileTotal(true), 0) << "round " << round;
  }
  // Moves did land between the kills.
  EXPECT_NE(Sql("SELECT Player, Balance, Balance2 FROM Players"), startRows);
  // The file still loads, and the books in memory agree with it.
  ASSERT_TRUE(Load());
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  EXPECT_EQ(m + r + k + t + f + p, 0);
}

}  // namespace

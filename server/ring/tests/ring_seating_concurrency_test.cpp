// Model: three started tables in RingGameList, twenty players with 1,000
// each. Driver threads queue thousands of random seat requests, buy-ins
// (some crafted outside the limits), leaves, rebuys, waiting-list joins and
// leaves to random tables, as the players' sessions do; one controller
// closes tables now and starts them again; reservations expire after one
// second on the tables' own sweeps. Properties: no data race (this file also
// runs under ThreadSanitizer); once every table is closed the players'
// balances plus the house books are what they were, the house Ring
// balance is back at its start and the players hold their 20,000 again, in
// memory and in Accounts.db; each player holds his 1,000 plus what he won
// or lost in the hands that ran to their end, as their hand histories say.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/hand_cache.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"

class RingSeatingConcurrency : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    Setting::InviteSeconds.SetiValue(1);
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<TSeatSends>());
  }
  void TearDown() override {
    WaitRingGamesClosed(10000);
    RingGameList().Clear(true);
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    Setting::InviteSeconds.SetsValue(Setting::InviteSeconds.Default());
    AccountsFixture::TearDown();
  }
  // Each player's net over the hands that ran to their end: the "Seat n:
  // name (+x)" lines of the summaries in every hand-history file. A hand
  // cut short by a close has no summary; it is void and moves nothing.
  std::map<std::string, TMoney> HandNets() const {
    std::map<std::string, TMoney> nets;
    const std::string dir = folder_ + "/HandHistory";
    if (!std::filesystem::exists(dir)) return nets;
    static const std::regex seat(R"(^Seat \d+: (\S+) \(([-+][0-9.]+)\))");
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(f.path());
      bool summary = false;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (line == "** Summary **")
          summary = true;
        else if (line.empty())
          summary = false;
        else if (summary && std::regex_search(line, m, seat))
          nets[m[1].str()] += TextToCurr(m[2].str(), 0);
      }
    }
    return nets;
  }
  // A player account holding Balance.
  static void AddPlayer(const std::string& Name, const char* Balance) { NewRingAccount(Name, Balance); }
  // A started six-seat table buying in from 40 to 200 (100 by default).
  static TRingGame* StartTable(const std::string& ID, int RatholeMinutes = 0) {
    auto* g = NewBuyInTable(ID).release();
    g->SetRatholeMinutes(RatholeMinutes);
    EXPECT_TRUE(RingGameList().AddKeyObject(ID, g));
    g->StartGame("test");
    return g;
  }
  static TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
};

TEST_F(RingSeatingConcurrency, RandomCommandsKeepTheMoney) {
  const int players = 20;
  for (int i = 0; i < players; ++i) AddPlayer("P" + std::to_string(i), "1000");
  const std::vector<std::string> ids = {"T0", "T1", "T2"};
  for (size_t i = 0; i < ids.size(); ++i) StartTable(ids[i], static_cast<int>(i));
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  const char* env = std::getenv("DV_SEATING_COMMANDS");
  const int perThread = env ? std::atoi(env) : 1500;

  auto driver = [&](unsigned seed) {
    std::mt19937 rnd(seed);
    for (int k = 0; k < perThread; ++k) {
      const std::string id = ids[rnd() % ids.size()];
      const std::string p = "P" + std::to_string(rnd() % players);
      static const char* buyIns[] = {"100", "40", "200", "5000", "10", "123.456", "0", "abc"};
      const std::string seatPlayer = "Command=SeatPlayer|Player=" + p + "|BuyIn=" + buyIns[rnd() % 8] +
                                     "|AutoRebuy=" + (rnd() % 2 ? "Yes" : "No");
      std::vector<std::string> cmds;
      switch (rnd() % 10) {
        case 0:
        case 1:
        case 2:
          // A click on a seat, then the answer to the invitation.
          cmds = {"Command=SeatRequest|Player=" + p + "|Seat=" + std::to_string(1 + rnd() % 6) + "|IP=127.0.0.1",
                  seatPlayer};
          break;
        case 3: cmds = {seatPlayer}; break;
        case 4:
        case 5: cmds = {"Command=UnseatPlayer|Player=" + p}; break;
        case 6:
        case 7: {
          static const char* amounts[] = {"Min", "Max", "Last", "50", "7.5"};
          cmds = {"Command=AddChips|Player=" + p + "|Amount=" + amounts[rnd() % 5] + "|AutoRebuy=" +
                  (rnd() % 3 ? "No" : "Yes")};
          break;
        }
        case 8: cmds = {"Command=Register|Player=" + p + "|IP=127.0.0.1|Lang=0"}; break;
        case 9: cmds = {"Command=Unregister|Player=" + p, "Command=Reconnect|Player=" + p}; break;
      }
      if (auto g = RingGameList().GetKeyObject<TRingTableIntf>(id))
        for (const auto& c : cmds) g->QueueAdd(c);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  };
  std::atomic<bool> stop{false};
  auto controller = [&] {
    std::mt19937 rnd(7);
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (auto g = RingGameList().GetKeyObject<TRingGame>(ids[rnd() % ids.size()])) {
        g->StopGameNow("test");
        for (int i = 0; i < 500 && g->ThreadRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        g->StartGame("test");
      }
    }
  };
  // Table chat goes to the hand history from the players' session threads
  // while the tables' threads write their hands.
  auto chatter = [&] {
    std::mt19937 rnd(11);
    for (int k = 0; !stop; ++k) {
      if (auto g = RingGameList().GetKeyObject<TRingGame>(ids[rnd() % ids.size()]))
        g->HandHistory("P" + std::to_string(k % players) + ": \"chat " + std::to_string(k) + "\"");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 4; ++i) threads.emplace_back(driver, 100 + i);
  std::thread ctl(controller), chat(chatter);
  for (auto& t : threads) t.join();
  stop = true;
  ctl.join();
  chat.join();
  // Let the queues drain, then close every table.
  for (const auto& id : ids)
    if (auto g = RingGameList().GetKeyObject<TRingGame>(id))
      for (int i = 0; i < 1000 && g->QueueCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const auto& id : ids)
    if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) g->StopGameNow("test");
  WaitRingGamesClosed(10000);
  ASSERT_EQ(RunningRingThreads(), 0);

  // The mix really moved money: buy-ins, rebuys and refunds all happened.
  // A transaction is "player|currency|change|balance|source"; a credit's
  // change has no sign, and the source is the table (" rebuy" added).
  int joins = 0, rebuys = 0, refunds = 0;
  for (const auto& t : Captured().Transactions()) {
    const size_t change = t.find('|', t.find('|') + 1) + 1;
    const std::string source = t.substr(t.rfind('|') + 1);
    if (source == "New") continue;
    if (source.ends_with(" rebuy")) ++rebuys;
    else if (t[change] == '-') ++joins;
    else ++refunds;
  }
  // (How many of each depends on the pacing; under a sanitizer it is few,
  // but every accepted buy-in is paid back by the close.)
  EXPECT_GT(joins, 0);
  EXPECT_GT(refunds, 0);
  std::printf("transactions: %d buy-ins, %d rebuys, %d refunds\n", joins, rebuys, refunds);

  EXPECT_EQ(Total(), total0);
  EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
  // The tables deal: their blinds are the default 10/20 and a hand starts
  // as soon as two players sit. Almost every hand is cut short by a close
  // and is void (each seat gets back the stack it began with), but one that
  // runs to its end before the last close (about ten seconds, which a slow
  // machine's drain and close can give it) moves chips for real: e.g. the
  // small blind's queued leave folds him and the big blind wins his 10, one
  // player at 990 and another at 1,010. So the players' total is what must
  // be kept, and each player's balance is his 1,000 plus his net in the
  // finished hands, read from their summaries.
  TMoney players0 = 0;
  const auto nets = HandNets();
  for (int i = 0; i < players; ++i) {
    const std::string name = "P" + std::to_string(i);
    const TMoney balance = AccountList.GetKeyObject<TAccountData>(name)->Balance();
    players0 += balance;
    const auto net = nets.find(name);
    EXPECT_EQ(balance, WholeMoney(1000) + (net == nets.end() ? 0 : net->second)) << name;
  }
  EXPECT_EQ(players0, WholeMoney(1000 * players));
  // Every finished hand's cached text is one unbroken stretch of its file,
  // chat lines included where the file has them.
  int cached = 0;
  for (const auto& f : std::filesystem::directory_iterator(folder_ + "/HandHistory")) {
    std::ifstream in(f.path(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex hand(R"(Hand #(\d+) - )");
    for (std::sregex_iterator m(file.begin(), file.end(), hand), end; m != end; ++m) {
      const std::string text = HandCacheGet((*m)[1].str());
      if (text.empty()) continue;  // cut short by a close: never cached
      ++cached;
      EXPECT_NE(file.find(text), std::string::npos) << text;
    }
  }
  std::printf("cached hands checked against their files: %d\n", cached);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT sum(Balance) FROM Players"), "20000\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/CrashProtect/Ring-P-T0.dat"));
}

// The last player leaves while the accounts writer is held: the file keeps
// his line (his refund is not on disk yet). Once the writer commits, the
// emptied table drops the file by itself, with no command to wake it: a
// file that outlives its money waits for nothing but the writer.
TEST_F(RingSeatingConcurrency, AnEmptiedTableDropsItsFileOnceTheLastLeaveCommits) {
  AddPlayer("Ann", "1000");
  TRingGame* g = StartTable("Main");
  const TMoney total0 = Total();
  const std::string file = g->CrashFileName();
  auto fileHas = [&](const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return got.find(text) != std::string::npos;
  };
  // Generous deadlines: the table answers within a step or two.
  auto within = [](int Ms, const auto& Done) {
    for (int i = 0; i < Ms / 5 && !Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Done();
  };
  g->QueueAdd("Command=SeatRequest|Player=Ann|Seat=1|IP=127.0.0.1");
  g->QueueAdd("Command=SeatPlayer|Player=Ann|BuyIn=100|AutoRebuy=No");
  ASSERT_TRUE(within(10000, [&] { return fileHas("Ann=100\r\n"); }));
  AccountsManager.LockDatabaseFile(true);
  g->QueueAdd("Command=UnseatPlayer|Player=Ann");
  // Read through the published seat view (the seats themselves are the
  // table thread's).
  ASSERT_TRUE(within(10000, [&] { return g->Players() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(fileHas("Ann=100\r\n"));  // the refund is not committed yet
  AccountsManager.LockDatabaseFile(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(10000));
  // The table's idle sleep is 5 s and more; the file goes well before.
  EXPECT_TRUE(within(3000, [&] { return !std::filesystem::exists(file); })) << file;
  EXPECT_EQ(Total(), total0);
  g->StopGameNow("test");
}

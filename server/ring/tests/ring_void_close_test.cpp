// Closing a table during a hand voids the hand: every seat dealt in gets the
// stack it began the hand with plus what it added during it (a mid-hand
// rebuy), and a player who left during the hand gets what he left in its
// pots. The money model: players' balances plus the house books stay
// constant through buy-ins, a leave and the void close, in memory and in
// Accounts.db; the crash file lists exactly the void's amounts and goes with
// the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/rake_text.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/hand_cache.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"

class RingVoidClose : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    SetRingSends(std::make_shared<TRingSends>());
  }
  void TearDown() override {
    WaitRingGamesClosed(5000);
    SetRingSends(nullptr);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  TAccountData* NewAccount(const std::string& name, const std::string& balance) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = balance;
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
    return a;
  }
  TMoney MemoryTotal() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  TMoney Balance(const std::string& name) {
    auto a = AccountList.GetKeyObject<TAccountData>(name);
    return a ? a->Balance() : -1;
  }
};

TEST_F(RingVoidClose, PaysTheRuleAmountsAndKeepsTotals) {
  TAccountData* ann = NewAccount("Ann", "1000");
  TAccountData* bob = NewAccount("Bob", "1000");
  TAccountData* cy = NewAccount("Cy", "1000");
  const TMoney start = MemoryTotal();
  EXPECT_EQ(start, 0);  // the starting balances came out of Master

  ASSERT_EQ(MoveToHouse(*ann, false, WholeMoney(200), negSkip, hbRing, "R buy-in", "Ann R"), WholeMoney(200));
  ASSERT_EQ(MoveToHouse(*bob, false, WholeMoney(300), negSkip, hbRing, "R buy-in", "Bob R"), WholeMoney(300));
  ASSERT_EQ(MoveToHouse(*cy, false, WholeMoney(100), negSkip, hbRing, "R buy-in", "Cy R"), WholeMoney(100));
  // Bob rebuys 100 during the hand.
  ASSERT_EQ(MoveToHouse(*bob, false, WholeMoney(100), negSkip, hbRing, "R rebuy", "Bob R"), WholeMoney(100));
  // Cy leaves during the hand with 60, leaving 40 in the pot.
  ASSERT_TRUE(MoveFromHouse(*cy, false, WholeMoney(60), hbRing, "R", "Cy leaves R"));
  EXPECT_EQ(MemoryTotal(), start);

  TRingGame g("R", "");
  g.SetPrimaryCurrency(true);
  g.SetSeats(6);
  auto seat = [&](int n, const char* name, TMoney last, TMoney chips, TMoney added) {
    auto& s = g.Seat[static_cast<size_t>(n)];
    s.Player = name;
    s.Status = ssPlaying;
    s.DealtIn = true;
    s.LastChips = last;
    s.Chips = chips;
    s.Added = added;
  };
  seat(1, "Ann", WholeMoney(200), WholeMoney(150), 0);
  seat(2, "Bob", WholeMoney(300), WholeMoney(350), WholeMoney(100));
  g.Hand.VacatedUsed = true;
  g.Hand.Vacated[3].Player = "Cy";
  g.Hand.Vacated[3].DealtIn = true;
  g.Hand.Vacated[3].PotChips[1] = WholeMoney(40);
  g.StartGame("test");
  g.SaveCrashList(0);
  std::string crash = g.CrashFileName();
  EXPECT_EQ(CrashFileText(crash), "\xEF\xBB\xBF" "Ann=200\r\nBob=400\r\nCy=40\r\n");

  g.StopGameNow("test");
  WaitRingGamesClosed(5000);
  ASSERT_FALSE(g.ThreadRunning());
  EXPECT_EQ(g.GameStatus(), rsClosed);
  EXPECT_EQ(Balance("Ann"), WholeMoney(1000));
  EXPECT_EQ(Balance("Bob"), WholeMoney(1000));
  EXPECT_EQ(Balance("Cy"), WholeMoney(1000));
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_EQ(MemoryTotal(), start);
  EXPECT_FALSE(std::filesystem::exists(crash));

  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT sum(Balance) FROM Players"), "3000\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
  EXPECT_EQ(Sql("SELECT (SELECT sum(Balance) FROM Players) + (SELECT sum(Value) FROM House WHERE Name IN "
                "('MasterAccount','RingAccount','RakeAccount','TourneyAccount','EntryFeeAccount'))"),
            "0\n");
}

TEST_F(RingVoidClose, BetweenHandsTheStackIsPaidAndAMissingAccountIsSkipped) {
  TAccountData* ann = NewAccount("Ann", "500");
  ASSERT_EQ(MoveToHouse(*ann, false, WholeMoney(100), negSkip, hbRing, "R buy-in", "Ann R"), WholeMoney(100));
  TRingGame g("R", "");
  g.SetPrimaryCurrency(true);
  g.Seat[1].Player = "Ann";
  g.Seat[1].Status = ssSitOut;
  g.Seat[1].Chips = WholeMoney(100);
  g.Seat[2].Player = "Ghost";
  g.Seat[2].Status = ssPlaying;
  g.Seat[2].Chips = WholeMoney(7);
  g.StartGame("test");
  g.StopGameAfterHand("test");
  WaitRingGamesClosed(5000);
  EXPECT_EQ(Balance("Ann"), WholeMoney(500));
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_EQ(g.Seat[1].Player, "");
}

// The table as the hand engine's host: two seated players play a hand (their
// turns time out on a clock the test drives, which sits them out), then the
// table closes after the hand; the players' balances, Ring and Rake keep
// their total, the blinds changed hands, and Ring ends empty.
TEST_F(RingVoidClose, HandsPlayedThroughTheEngineKeepTheMoney) {
  TAccountData* ann = NewAccount("Ann", "1000");
  TAccountData* bob = NewAccount("Bob", "1000");
  ASSERT_EQ(MoveToHouse(*ann, false, WholeMoney(200), negSkip, hbRing, "R buy-in", "Ann R"), WholeMoney(200));
  ASSERT_EQ(MoveToHouse(*bob, false, WholeMoney(200), negSkip, hbRing, "R buy-in", "Bob R"), WholeMoney(200));
  const TMoney start = MemoryTotal();
  TManualClock clock;
  TScopedClock scoped(&clock);
  Setting::HistorySave.SetbValue(true);
  dvtest::LocalHttpServer sink(folder_ + "/sink.txt");
  for (TSysVar* v : {&Setting::CallbackEnable, &Setting::CallbackRingGameStop, &Setting::CallbackRingGameLeave})
    v->SetbValue(true);
  Setting::CallbackURL.SetsValue(sink.Url());
  auto callbacks = std::make_unique<TCallbackThread>();
  TRingGame g("R", "");
  g.SetPrimaryCurrency(true);
  g.SetSeats(6);
  g.SetSmallBlind(WholeMoney(1));
  g.SetBigBlind(WholeMoney(2));
  TRakeArray rake;
  TextToRakeArray("5", rake);
  g.SetRakePercent(rake);
  TextToRakeArray("1", rake);
  g.SetRakeCap(rake);
  // The players' timed-out turns sit them out; the manual clock runs as fast
  // as the table's thread steps it, so with no sit-out limit the next hand's
  // sweep could remove them (a leave of its own) before the test asks for
  // the close: the close alone should pay them here.
  g.SetSitoutMinutes(24 * 60);
  for (int n : {1, 4}) {
    auto& s = g.Seat[static_cast<size_t>(n)];
    s.Player = n == 1 ? "Ann" : "Bob";
    s.Status = ssPlaying;
    s.Chips = WholeMoney(200);
    s.TimeBank = 0;
  }
  g.StartGame("test");
  // Table chat reaches the hand history from a session's thread meanwhile.
  std::atomic<bool> chatting{true};
  std::thread chat([&] {
    for (int k = 0; chatting; ++k) {
      g.HandHistory("Ann: \"chat " + std::to_string(k) + "\"");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto handsPlayed = [&] {
    std::string h = g.GetHandNumber();
    auto dash = h.rfind('-');
    return dash == std::string::npos ? 0 : std::atoi(h.c_str() + dash + 1);
  };
  while (handsPlayed() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(handsPlayed(), 1);
  g.StopGameAfterHand("test");
  WaitRingGamesClosed(30000);
  chatting = false;
  chat.join();
  ASSERT_FALSE(g.ThreadRunning());
  // The finished hand's cached text is its stretch of the file, chat lines
  // written during it in their places.
  {
    const std::string number = g.GetHandNumber();
    const std::string cached = HandCacheGet(number);
    ASSERT_FALSE(cached.empty()) << number;
    std::string file;
    for (const auto& f : std::filesystem::directory_iterator(folder_ + "/HandHistory")) {
      std::ifstream in(f.path(), std::ios::binary);
      file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(file.find(cached), std::string::npos) << cached;
    std::printf("chat lines in the cached hand: %zu\n", static_cast<size_t>(std::count(cached.begin(), cached.end(), '"') / 2));
  }
  EXPECT_EQ(g.GameStatus(), rsClosed);
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_EQ(Balance("Ann") + Balance("Bob") + HouseAccounts.RakeBalance(), WholeMoney(2000));
  EXPECT_NE(Balance("Ann"), WholeMoney(1000));
  EXPECT_EQ(MemoryTotal(), start);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/HandHistory"));
  // The close of a table that dealt hands reports its stop, then each
  // player's leave.
  callbacks->Terminate(5000);
  std::vector<std::string> events;
  for (const auto& r : sink.Requests()) events.push_back(r.fields[0].second + " " + r.fields[1].second);
  EXPECT_EQ(events, (std::vector<std::string>{"RingGameStop R", "RingGameLeave R", "RingGameLeave R"}));
  for (TSysVar* v : {&Setting::CallbackEnable, &Setting::CallbackRingGameStop, &Setting::CallbackRingGameLeave,
                     &Setting::CallbackURL, &Setting::HistorySave})
    v->SetsValue(v->Default());
}

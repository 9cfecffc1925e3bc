// A console's edit of a ring table against a console's Online of it, each
// caught while the other holds the administrators' status hold: the edit
// either comes before the Online (and the table goes online in its new
// currency) or after it (and is refused), never in between. A player then
// buys in on the real table and leaves it: he pays and is paid in the one
// currency the table had, and the players plus the house stay exact in each.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/admin/admin_session.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"

namespace {

class AdminStatusHold : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    std::string error;
    LoadRingGames(folder_ + "/", error);
    ASSERT_EQ(error, "");
    Setting::SecondaryCurrency.SetbValue(true);
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<TSeatSends>());
    GlobalVar.SetRunning(true);
    for (auto* s : {&edit_, &status_}) {
      *s = std::make_unique<TAdminSession>(nullptr, "A-0000000" + std::to_string(s == &edit_ ? 1 : 2), "127.0.0.1", "");
      (*s)->SetUserName("Administrator");
    }
    auto* a = new TAccountData("Pat");
    TAcctSettings p;
    p.Player.Value = "Pat";
    p.Balance.Value = "1000";
    p.Balance2.Value = "1000";
    p.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    ASSERT_TRUE(AccountList.AddKeyObject("Pat", a));
  }
  void TearDown() override {
    GlobalVar.SetRunning(false);
    edit_.reset();
    status_.reset();
    WaitRingGamesClosed(10000);
    RingGameList().Clear(true);
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    Setting::SecondaryCurrency.SetsValue(Setting::SecondaryCurrency.Default());
    AccountsFixture::TearDown();
  }
  // Runs a console command (a flat JSON object) on the session; answers
  // every text it queued.
  static std::string Run(TAdminSession& S, const std::string& Json) {
    const TStringList p = JSONToList(Json, false);
    const TAdminCommandRow* row = FindAdminCommand(p.Values("Command"));
    if (row) (S.*row->Method)(p);
    std::string out;
    while (auto t = S.ReleasePacket()) out += *t + "\n";
    return out;
  }
  // Waits (bounded) until a thread is blocked on the status hold.
  static void AwaitWaiter() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (TAdminStatusHold::Waiting() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(TAdminStatusHold::Waiting(), 1);
  }
  static TMoney Total(bool Second) {
    TMoney m, r, k, t, f, p;
    if (Second) HouseAccounts.GetAll2(m, r, k, t, f, p);
    else HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  static TMoney Bal(bool Second) {
    auto a = AccountList.GetKeyObject<TAccountData>("Pat");
    return Second ? a->Balance2() : a->Balance();
  }
  // Waits (bounded) until Pat's balance in the currency is Want.
  static bool BalanceBecomes(bool Second, TMoney Want) {
    for (int i = 0; i < 6000 && Bal(Second) != Want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Bal(Second) == Want;
  }
  std::unique_ptr<TAdminSession> edit_, status_;
};

TEST_F(AdminStatusHold, AnEditNeverChangesTheCurrencyBetweenABuyInAndItsCashOut) {
  const std::string kEdit =
      R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["T"],"Keys":["PrimaryCurrency"],"Values":["No"]})";
  const std::string kOnline = R"({"Command":"RingGamesAction","Action":"Online","Tables":["T"]})";
  const std::string kOk = "{\"Command\":\"RingGamesEditOk\"}\n";
  struct Case {
    bool EditWaits;   // the edit comes while the Online holds the status (else the reverse)
    bool Secondary;   // the currency the table goes online in
    bool EditRefused;
  } cases[] = {{true, false, true}, {false, true, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(*edit_, R"({"Command":"RingGamesEdit","Action":"Add","Keys":["GameID","Seats","BuyInMin","BuyInDef","BuyInMax"],)"
                          R"("Values":["T","6","40","100","200"]})"),
              kOk);
    const TMoney total = Total(false), total2 = Total(true), ring = HouseAccounts.RingBalance(),
                 ring2 = HouseAccounts.RingBalance2();
    std::string edited, online;
    std::optional<TAdminStatusHold> inProgress;
    inProgress.emplace();  // the first change, under way
    std::thread second([&] {
      if (c.EditWaits) edited = Run(*edit_, kEdit);
      else online = Run(*status_, kOnline);
    });
    AwaitWaiter();
    if (c.EditWaits) online = Run(*status_, kOnline);
    else edited = Run(*edit_, kEdit);
    EXPECT_EQ(TAdminStatusHold::Waiting(), 1);  // the second still waits
    inProgress.reset();
    second.join();
    if (c.EditRefused) EXPECT_NE(edited.find("online"), std::string::npos) << edited;
    else EXPECT_EQ(edited, kOk);
    auto g = RingGameList().GetKeyObject<TRingGame>("T");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->PrimaryCurrency(), !c.Secondary);
    EXPECT_NE(g->GameStatus(), rsClosed) << online;
    // The buy-in and the cash-out, on the table's own thread.
    g->QueueAdd("Command=SeatRequest|Player=Pat|Seat=1|IP=127.0.0.1");
    g->QueueAdd("Command=SeatPlayer|Player=Pat|BuyIn=100|AutoRebuy=No");
    EXPECT_TRUE(BalanceBecomes(c.Secondary, WholeMoney(900)));
    g->QueueAdd("Command=UnseatPlayer|Player=Pat");
    EXPECT_TRUE(BalanceBecomes(c.Secondary, WholeMoney(1000)));
    EXPECT_EQ(Bal(!c.Secondary), WholeMoney(1000));
    g->StopGameNow("test");
    g.Release();
    WaitRingGamesClosed(10000);
    EXPECT_EQ(Total(false), total);
    EXPECT_EQ(Total(true), total2);
    EXPECT_EQ(HouseAccounts.RingBalance(), ring);
    EXPECT_EQ(HouseAccounts.RingBalance2(), ring2);
    EXPECT_NE(Run(*edit_, R"({"Command":"RingGamesDelete","Tables":["T"]})").find("Ring games deleted: 1"),
              std::string::npos);
  }
}

}  // namespace

// The console's pushes in process: an area's pushes reach a session only
// after that area's snapshot (dropped before its init, buffered during it);
// log lines go only to logged-in sessions with the log's right; the table
// player lists are built for the consoles viewing the table exactly (case
// counts), with ring money as bare numbers and tournament columns as strings;
// the status figures and the idle logout keep their texts.
#include <gtest/gtest.h>

#include <chrono>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// Sessions listed in AdminSessions for one test, removed after it.
class Pushes : public ::testing::Test {
 protected:
  TAdminSession& Add(const std::string& id, const std::string& user) {
    AdminSessions().AddKeyObject(id, new TAdminSession(nullptr, id, "127.0.0.1", ""));
    ids_.push_back(id);
    held_.push_back(AdminSessions().GetKeyObject<TAdminSession>(id));
    held_.back()->SetUserName(user);
    return *held_.back();
  }
  void TearDown() override {
    held_.clear();
    for (const auto& id : ids_) AdminSessions().RemoveKey(id);
  }
  static std::vector<std::string> Drain(TAdminSession& s) {
    std::vector<std::string> out;
    while (s.QueueCount() > 0) out.push_back(*s.ReleasePacket());
    return out;
  }
  std::vector<std::string> ids_;
  std::vector<DVHandle<TAdminSession>> held_;
};

TEST_F(Pushes, AnAreaPushArrivesOnlyAfterItsSnapshot) {
  TAdminSession& s = Add("A-00000001", "Administrator");
  AdminPush::EventLogAdd("before init");  // area off: dropped
  {
    TInitScope scope(s, TAdminArea::Events);
    AdminPush::EventLogAdd("during init");  // buffered
    EXPECT_EQ(s.QueueCount(), 0u);
    TStringList snapshot;
    snapshot.Add(R"(Command="EventLogInit")");
    scope.Finish(snapshot);
  }
  AdminPush::EventLogAdd("after init");
  EXPECT_EQ(Drain(s), (std::vector<std::string>{R"({"Command":"EventLogInit"})",
                                               R"({"Command":"EventLogAdd","Log":"during init"})",
                                               R"({"Command":"EventLogAdd","Log":"after init"})"}));
  // A failed init of an area that was off leaves it off and drops what it buffered.
  {
    TInitScope scope(s, TAdminArea::Errors);
    AdminPush::ErrorLogAdd("lost");
  }
  AdminPush::ErrorLogAdd("still off");
  EXPECT_TRUE(Drain(s).empty());
}

TEST_F(Pushes, LogLinesNeedALoginAndTheRight) {
  TAdminSession& admin = Add("A-00000001", "Administrator");
  TAdminSession& clerk = Add("A-00000002", "Clerk");
  TAdminSession& prompt = Add("A-00000003", "");
  TStringList rights;
  rights.Add("logError=ReadOnly");
  clerk.SetRights(rights);
  for (TAdminSession* s : {&admin, &clerk, &prompt})
    for (TAdminArea a : {TAdminArea::Events, TAdminArea::Errors}) TInitScope(*s, a).Finish(TStringList("X=1"));
  for (TAdminSession* s : {&admin, &clerk, &prompt}) Drain(*s);
  AdminPush::EventLogAdd("e");
  AdminPush::ErrorLogAdd("r");
  EXPECT_EQ(Drain(admin).size(), 2u);
  EXPECT_EQ(Drain(clerk), std::vector<std::string>{R"({"Command":"ErrorLogAdd","Log":"r"})"});
  EXPECT_TRUE(Drain(prompt).empty());
}

TEST_F(Pushes, PlayerListsGoToTheExactViewersBuiltOnce) {
  TAdminSession& viewer = Add("A-00000001", "Administrator");
  TAdminSession& other = Add("A-00000002", "Administrator");
  viewer.SetRingView("Table 1");
  other.SetRingView("table 1");
  TStringList lines("Count=2\nPlayer1=Ann\nChips1=12.50\nNet1=-3\nSeat1=4\nPlayer2=Bob\nChips2=7\nNet2=0");
  AdminPush::RingGamesPlaying("Table 1", lines);
  EXPECT_EQ(Drain(viewer), std::vector<std::string>{R"({"Command":"RingGamesPlaying","Table":"Table 1","Count":2,)"
                                                   R"("Players":["Ann","Bob"],"Chips":[12.50,7],"Nets":[-3,0]})"});
  EXPECT_TRUE(Drain(other).empty());
  // A table asks first whether anybody would get its lines (exact name).
  EXPECT_TRUE(AdminPush::RingGameViewed("Table 1"));
  EXPECT_TRUE(AdminPush::RingGameViewed("table 1"));
  EXPECT_FALSE(AdminPush::RingGameViewed("Table 2"));

  TStringList trny("Count=1\nPlayer1=Ann\nNoShow1=No\nTable1=2\nChips1=1500\nRank1=1");
  EXPECT_EQ(PacketToJSON(AdminPush::BuildTournamentsPlaying("T1", trny)),
            R"({"Command":"TournamentsPlaying","Table":"T1","Count":1,"Players":["Ann"],"NoShows":["No"],)"
            R"("Tables":["2"],"Chips":["1500"],"Ranks":["1"]})");
  EXPECT_EQ(PacketToJSON(AdminPush::BuildTournamentsPlaying("T1", TStringList("Player1=Ann"))),
            R"({"Command":"TournamentsPlaying","Table":"T1","Count":0,"Players":[],"NoShows":[],)"
            R"("Tables":[],"Chips":[],"Ranks":[]})");
  EXPECT_EQ(PacketToJSON(AdminPush::BuildRingGamesWaiting("Table 1", TStringList("Ann=1\nBob=2"))),
            R"({"Command":"RingGamesWaiting","Table":"Table 1","Count":2,"Players":["Ann","Bob"]})");
}

TEST_F(Pushes, StatusAndIdleLogout) {
  TAdminSession& idle = Add("A-00000001", "");  // logged in or not
  TAdminSession& busy = Add("A-00000002", "Administrator");
  GlobalVar.SetCPUPercent(3.0);
  GlobalVar.SetUpTime("1 day  2 hrs  1 min");
  std::string status = PacketToJSON(AdminPush::BuildStatusUpdate());
  EXPECT_NE(status.find(R"("CPU":3.0,)"), std::string::npos) << status;
  EXPECT_NE(status.find(R"("UpTime":"1 day  2 hrs  1 min")"), std::string::npos) << status;
  AdminPush::StatusUpdate();
  EXPECT_TRUE(Drain(idle).empty());  // no status before a login
  EXPECT_EQ(Drain(busy).size(), 1u);

  idle.SetLastAction(Clock().Wall() - std::chrono::minutes(2));
  Setting::AdminTimeout.SetsValue("0");
  AdminPush::IdleTimeout();
  EXPECT_TRUE(Drain(idle).empty());
  Setting::AdminTimeout.SetsValue("1");
  AdminPush::IdleTimeout();
  Setting::AdminTimeout.SetsValue("0");
  EXPECT_EQ(Drain(idle),
            std::vector<std::string>{R"({"Command":"AdminLogout","Message":"Session exceeded idle timeout limit"})"});
  EXPECT_TRUE(Drain(busy).empty());
}

}  // namespace

namespace {

TEST_F(Pushes, LanguageTextsNeedTheSlotsRight) {
  TAdminSession& admin = Add("A-00000001", "Administrator");
  TAdminSession& clerk = Add("A-00000002", "Clerk");
  TStringList rights;
  rights.Add("lang3=ReadWrite");
  clerk.SetRights(rights);
  AdminPush::LanguageUpdate(R"(["K"])", R"(["V"])", 2);
  EXPECT_EQ(Drain(admin), std::vector<std::string>{R"({"Command":"LanguageUpdate","Keys":["K"],"Values":["V"],"Language":2})"});
  EXPECT_TRUE(Drain(clerk).empty());
  AdminPush::LanguageStatus();
  EXPECT_EQ(Drain(clerk).size(), 1u);
}

}  // namespace

namespace {

// The accounts grid's rows, one table of cases over three consoles: the
// administrator, a clerk who may read neither balances nor other creators'
// accounts, and a console that never sent AccountsInit.
TEST_F(Pushes, AccountRows) {
  TAdminSession& admin = Add("A-00000001", "Administrator");
  TAdminSession& clerk = Add("A-00000002", "Clerk");
  TAdminSession& noInit = Add("A-00000003", "Administrator");
  TStringList rights("acctNonCreator=\nacctPlayer=ReadOnly");
  clerk.SetRights(rights);
  for (TAdminSession* s : {&admin, &clerk}) TInitScope(*s, TAdminArea::Accounts).Finish(TStringList("X=1"));
  for (TAdminSession* s : {&admin, &clerk}) Drain(*s);
  auto* own = new TAccountData("Own");
  own->SetCreator("Clerk");
  auto* other = new TAccountData("Other");
  other->SetCreator("Administrator");
  ASSERT_TRUE(AccountList.AddKeyObject("Own", own));
  ASSERT_TRUE(AccountList.AddKeyObject("Other", other));
  struct Case {
    const char* key;
    const char* action;
    int toAdmin, toClerk;
    const char* clerkHas;  // a text the clerk's packet holds ("" when none)
  };
  const Case cases[] = {
      {"Own", "Ref", 1, 1, R"("Balance":"?")"},
      {"Other", "Add", 1, 0, ""},
      {"Other", "Del", 1, 1, R"({"Command":"AccountsUpdate","ID":"Other","Action":"Del"})"},
      {"*", "Pause", 1, 1, R"("Action":"Pause")"},
      {"Gone", "Ref", 0, 0, ""},  // changed then deleted: only the Del is sent
  };
  for (const Case& c : cases) {
    AdminPush::AccountsUpdate(c.key, c.action);
    auto a = Drain(admin), k = Drain(clerk);
    EXPECT_EQ(a.size(), static_cast<size_t>(c.toAdmin)) << c.key << " " << c.action;
    ASSERT_EQ(k.size(), static_cast<size_t>(c.toClerk)) << c.key << " " << c.action;
    if (*c.clerkHas) {
      EXPECT_NE(k[0].find(c.clerkHas), std::string::npos) << k[0];
    }
    if (!a.empty() && std::string(c.action) == "Ref") {
      EXPECT_EQ(a[0].find(R"("Balance":"?")"), std::string::npos) << a[0];
    }
    EXPECT_TRUE(Drain(noInit).empty());
  }
  AccountList.RemoveKey("Own");
  AccountList.RemoveKey("Other");
}

}  // namespace

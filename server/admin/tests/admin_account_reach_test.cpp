// Who a console user may act on, over real accounts, a real Accounts.db, a
// registering tournament, a ring table, player sessions and consoles: every
// command that changes an account or acts for it (its money, its tickets,
// its registrations, its seats, its blacklisting, its sessions) refuses a
// help desk against a senior console user with the access text and changes
// nothing, money included, while the same help desk does its job on a plain
// player; and nobody ends the console of a user above him.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "server/admin/admin_session.h"
#include "server/admin/tests/support/admin_command_run.h"
#include "server/core/money.h"
#include "server/core/password_hash.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/protocol_wiring.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_ports.h"
#include "server/players/stores/blacklist.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tourney_registration.h"
#include "shared/json_text.h"

namespace fs = std::filesystem;

namespace {

// What a help desk does: every account, tournament, ring and connection
// button, but not the Admin button a senior holds.
constexpr const char* kDeskRights =
    R"("acctNonCreator":"ReadWrite","acctChipsRegister":"ReadWrite","acctTickets":"ReadWrite",)"
    R"("acctPermissions":"ReadWrite","acctBalance":"ReadWrite","acctBalance2":"ReadWrite",)"
    R"("acctEditButton":"ReadWrite","acctDeleteButton":"ReadWrite","acctNote":"ReadWrite",)"
    R"("acctBlacklist":"ReadWrite","trnyNonCreator":"ReadWrite","trnyViewButton":"ReadWrite",)"
    R"("trnyActionButton":"ReadWrite","ringNonCreator":"ReadWrite","ringViewButton":"ReadWrite",)"
    R"("connTerminateButton":"ReadWrite","aconnTerminateButton":"ReadWrite","sysDataFolder":"ReadOnly")";

class AccountReach : public TourneyRegFixture {
 protected:
  void SetUp() override {
    TourneyRegFixture::SetUp();
    GlobalVar.SetRunning(true);
    std::string error;
    LoadBlacklist(folder_ + "/", error);
    ASSERT_EQ(error, "");
    fs::create_directories(folder_ + "/Export");
    AdminRights.SetRights("HelpDesk", std::string("{") + kDeskRights + "}");
    AdminRights.SetRights("Senior", std::string("{") + kDeskRights + R"(,"sysAdminButton":"ReadWrite"})");
    for (const char* name : {"boss", "desk", "mate"}) Player(name);
    Acct("boss")->SetAdminProfile("Senior");
    Acct("desk")->SetAdminProfile("HelpDesk");
    Acct("mate")->SetAdminProfile("HelpDesk");
    ASSERT_TRUE(RingGameList().AddKeyObject("R1", new TRingGame("R1", "Administrator")));
  }
  void TearDown() override {
    SetProtocolWorld(nullptr);
    for (const std::string& id : ids_) AdminSessions().RemoveKey(id);
    PlayerSessions().Clear(true);
    RingGameList().Clear(true);
    CloseBlacklist();
    AdminRights.ClearProfiles();
    GlobalVar.SetRunning(false);
    TourneyRegFixture::TearDown();
  }
  // An account of 100 that passes the editor's checks.
  void Player(const std::string& Name) {
    TAccountData* a = Account(Name, 100);
    a->SetPasswordHash(PasswordHashWithSalt(Name + " pw", "22222222"));
    a->SetEmail(Name + "@example.org");
    a->SetAvatar(1);
    a->SetGender("Unspecified");
    for (auto set : {&TAccountData::SetLastReset, &TAccountData::SetLastReset2, &TAccountData::SetFirstLogin,
                     &TAccountData::SetLastLogin, &TAccountData::SetSuspend})
      (a->*set)("0000-00-00 00:00");
    a->SaveAccount();
  }
  // A console logged in as User (a profile login unless the Administrator).
  TAdminSession& Console(const std::string& User) {
    const std::string id = "A-" + std::to_string(10000000 + ids_.size());
    AdminSessions().AddKeyObject(id, new TAdminSession(nullptr, id, "127.0.0.1", ""));
    ids_.push_back(id);
    auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
    s->SetUserName(User);
    if (User != "Administrator") {
      s->SetHashAccount(User);
      s->SetRights(JSONToList(AdminRights.GetRights(Acct(User)->AdminProfile()), false));
    }
    return *s;
  }
  // A player session of Player whose connection has gone (a terminate
  // removes it at once).
  static std::string PlayerSession(const std::string& Player) {
    const std::string id = "S-" + Player;
    auto* s = new TPlayerSession(nullptr, id, "10.0.0.9", "");
    s->SetPlayer(Player);
    s->SetDisconnected(Now());
    EXPECT_TRUE(PlayerSessions().AddKeyObject(id, s));
    return id;
  }
  // Everything a command could change for Name: the stored account, its
  // registration and the tournament's queue, the ring table's queue, its
  // blacklisting, its player session, and the money of players and house.
  std::string State(const std::string& Name) {
    std::string out;
    if (auto a = AccountList.GetKeyObject<TAccountData>(Name)) {
      TAcctSettings p;
      p.LoadFrom(*a, false);
      for (size_t i = 0; i < p.DBList.Count(); ++i) out += p.DBList.Names(i) + "=" + p.DBList.Objects(i)->Value + "\n";
    } else {
      out += "(gone)\n";
    }
    out += "registered=" + std::to_string(t_->WaitPosition(Name)) + " queue=" + (t_->QueueEmpty() ? "0" : "1");
    out += " ring=" + std::to_string(RingGameList().GetKeyObject<TRingGame>("R1")->QueueCount());
    out += " barred=" + std::to_string(IsBlacklisted(Name, "", ""));
    out += " session=" + std::to_string(PlayerSessions().IsObject("S-" + Name));
    out += " total=" + CurrToText(Total()) + " tourney=" + CurrToText(HouseTourney());
    return out;
  }
  std::vector<std::string> ids_;
};

// One command that acts on an account: its packet (NAME stands for the
// account), what it answers a help desk for the senior, and what for a
// plain player (each case its own, NAME again). Prepare sets the stage for
// either.
struct TReachCase {
  const char* Command;
  std::string Json;
  std::string Refused;
  std::string Allowed;
  std::function<void(const std::string&)> Prepare;
};

std::string With(std::string Json, const std::string& Name) {
  for (size_t at = Json.find("NAME"); at != std::string::npos; at = Json.find("NAME", at + Name.size()))
    Json.replace(at, 4, Name);
  return Json;
}

TEST_F(AccountReach, EveryCommandOnAnAccountRefusesAHelpDeskAgainstASenior) {
  const std::string regs = folder_ + "/Export/regs.txt";
  const auto regsFile = [regs](const std::string& Name) {
    std::ofstream(regs, std::ios::binary) << "{\"FileType\":\"TournamentRegistrations\"}\r\n"
                                          << "{\"GameID\":\"T1\",\"Registrations\":[\"" << Name << "\"]}\r\n";
  };
  const auto registered = [this](const std::string& Name) {
    if (t_->WaitPosition(Name) == 0) ProcessRegister(*t_, Name, false, 0, false, false);
  };
  const auto session = [](const std::string& Name) {
    if (!PlayerSessions().IsObject("S-" + Name)) PlayerSession(Name);
  };
  const std::vector<TReachCase> cases = {
      {"TournamentsRegister", R"({"Command":"TournamentsRegister","Tournament":"T1","Accounts":["NAME"]})",
       "Access denied for: boss|Players registered: 0", "Players registered: 1", nullptr},
      {"TournamentsAction LoadRegs", R"({"Command":"TournamentsAction","Action":"LoadRegs","File":")" + regs + R"("})",
       "Access denied for: boss: T1|Tournaments affected: 0|Total registrations: 0",
       "Tournaments affected: 1|Total registrations: 1", regsFile},
      {"TournamentsUnregister", R"({"Command":"TournamentsUnregister","Table":"T1","Players":["NAME"]})",
       "Access denied for: boss", "", registered},
      {"RingGamesUnseat", R"({"Command":"RingGamesUnseat","Table":"R1","Player":"NAME"})", "Access denied",
       "NAME has been queued for removal from R1", nullptr},
      {"RingGamesUnregister", R"({"Command":"RingGamesUnregister","Table":"R1","Player":"NAME"})", "Access denied",
       "NAME has been queued for removal from R1", nullptr},
      {"AccountsTicket", R"({"Command":"AccountsTicket","Action":"Add","Ticket":"vip","Accounts":["NAME"]})",
       "Access denied for: boss|Accounts affected: 0 of 1", "Accounts affected: 1 of 1", nullptr},
      {"AccountsPermission", R"({"Command":"AccountsPermission","Action":"Add","Permission":"vip","Accounts":["NAME"]})",
       "Access denied for: boss|Accounts affected: 0 of 1", "Accounts affected: 1 of 1", nullptr},
      {"AccountsBalance", R"({"Command":"AccountsBalance","Action":"Inc","Amount":"5","Accounts":["NAME"]})",
       "Access denied for: boss|Accounts updated: 0", "Accounts updated: 1", nullptr},
      {"AccountsEdit", R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["NAME"],"Keys":["Note"],"Values":["n"]})",
       "Access denied", R"({"Command":"AccountsEditOk"})", nullptr},
      {"BlacklistAction AddAccounts", R"({"Command":"BlacklistAction","Action":"AddAccounts","Accounts":["NAME"]})",
       "Access denied for: boss", "", nullptr},
      {"BlacklistAction Add", R"({"Command":"BlacklistAction","Action":"Add","Player":"NAME","Match":"Any"})",
       "Access denied", "", nullptr},
      {"BlacklistAction AddConnections",
       R"({"Command":"BlacklistAction","Action":"AddConnections","IDs":["S-NAME"],"Player":"Yes","Match":"Any"})",
       "Access denied for: boss", "", session},
      {"ConnectionsTerminate", R"({"Command":"ConnectionsTerminate","Connections":["S-NAME"]})",
       "Access denied for: boss", "", session},
      {"AccountsDelete", R"({"Command":"AccountsDelete","Accounts":["NAME"]})",
       "Access denied for: boss|Account deleted: 0", "Account deleted: 1",
       [](const std::string& Name) { PlayerSessions().RemoveKey("S-" + Name); }},
  };
  SetProtocolWorld(MakeLiveProtocolWorld());
  TAdminSession& desk = Console("desk");
  for (size_t i = 0; i < cases.size(); ++i) {
    const TReachCase& c = cases[i];
    // The senior: refused, and nothing of his changes.
    if (c.Prepare) c.Prepare("boss");
    t_->ServeQueue();
    const std::string before = State("boss");
    EXPECT_EQ(RunConsoleCommand(desk, With(c.Json, "boss")), c.Refused) << c.Command;
    t_->ServeQueue();
    EXPECT_EQ(State("boss"), before) << c.Command;
    // A plain player: done (queued commands served), money still whole.
    const std::string plain = "plain" + std::to_string(i);
    Player(plain);
    if (c.Prepare) c.Prepare(plain);
    t_->ServeQueue();
    const TMoney total = Total();
    const std::string was = State(plain);
    EXPECT_EQ(RunConsoleCommand(desk, With(c.Json, plain)), With(c.Allowed, plain)) << c.Command;
    t_->ServeQueue();
    EXPECT_NE(State(plain), was) << c.Command;
    EXPECT_EQ(Total(), total) << c.Command;
  }
  // The senior's name in another case, with an unknown name beside it.
  const std::string before = State("boss");
  EXPECT_EQ(RunConsoleCommand(desk, R"({"Command":"TournamentsRegister","Tournament":"T1","Accounts":["BOSS","ghost"]})"),
            "Access denied for: BOSS|Player cannot meet the buy-in requirement: ghost|Players registered: 0");
  t_->ServeQueue();
  EXPECT_EQ(State("boss"), before);
  // The Administrator acts on the senior as on anyone: registered above by
  // the unregistration's stage, he leaves with his buy-in back.
  ASSERT_GT(t_->WaitPosition("boss"), 0);
  TAdminSession& admin = Console("Administrator");
  EXPECT_EQ(RunConsoleCommand(admin, R"({"Command":"TournamentsUnregister","Table":"T1","Players":["boss"]})"), "");
  t_->ServeQueue();
  EXPECT_EQ(t_->WaitPosition("boss"), 0);
  EXPECT_EQ(Acct("boss")->Balance(), WholeMoney(100));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
}

// Whatever a help desk sends, naming the senior in every field a command
// reads, nothing of the senior's changes: a route that forgot the check
// shows here even before it has a row above.
TEST_F(AccountReach, NoCommandOfAHelpDeskChangesASenior) {
  SetProtocolWorld(MakeLiveProtocolWorld());
  TAdminSession& boss = Console("boss");
  PlayerSession("boss");
  ProcessRegister(*t_, "boss", false, 0, false, false);
  const std::string regs = folder_ + "/Export/regs.txt";
  std::ofstream(regs, std::ios::binary) << "{\"FileType\":\"TournamentRegistrations\"}\r\n"
                                        << "{\"GameID\":\"T1\",\"Registrations\":[\"boss\"]}\r\n";
  TAdminSession& desk = Console("desk");
  const std::string before = State("boss");
  for (const std::string& name : AdminCommandNames()) {
    if (name.rfind("AdminLogin", 0) == 0 || name == "AdminReconnect") continue;
    for (const char* table : {"T1", "R1"})
      for (const char* action : {"Add", "Edit", "Inc", "Set", "AddAccounts", "AddConnections", "LoadRegs"}) {
        RunConsoleCommand(desk, R"({"Command":")" + name + R"(","Action":")" + action + R"(","Table":")" + table +
                                    R"(","Tournament":"T1","Accounts":["boss"],"Players":["boss"],"Player":"boss",)"
                                    R"("Connections":[")" + boss.ID() + R"(","S-boss"],"IDs":["S-boss"],)"
                                    R"("Ticket":"vip","Permission":"vip","Amount":"5","Keys":["Note"],"Values":["n"],)"
                                    R"("Match":"Any","File":")" + regs + R"("})");
        t_->ServeQueue();
        EXPECT_EQ(State("boss"), before) << name << " " << action << " " << table;
        EXPECT_EQ(boss.UserName(), "boss") << name;
      }
  }
}

// Ending a console: the help desk ends a colleague's and his own, not a
// senior's nor the Administrator's; the senior not the Administrator's; the
// Administrator anyone's.
TEST_F(AccountReach, NobodyEndsTheConsoleOfAUserAboveHim) {
  TAdminSession& admin = Console("Administrator");
  TAdminSession& boss = Console("boss");
  TAdminSession& desk = Console("desk");
  TAdminSession& mate = Console("mate");
  const auto end = [](TAdminSession& By, TAdminSession& Whom) {
    return RunConsoleCommand(By, R"({"Command":"AdminConnectionsTerminate","Connections":[")" + Whom.ID() + R"("]})");
  };
  EXPECT_EQ(end(desk, boss), "Access denied for: boss");
  EXPECT_EQ(end(desk, admin), "Access denied for: Administrator");
  EXPECT_EQ(end(boss, admin), "Access denied for: Administrator");
  EXPECT_EQ(boss.UserName(), "boss");
  EXPECT_EQ(admin.UserName(), "Administrator");
  for (TAdminSession* s : {&boss, &admin}) EXPECT_EQ(s->QueueCount(), 0u) << s->UserName();
  EXPECT_EQ(end(desk, mate), "");
  EXPECT_EQ(mate.UserName(), "");
  EXPECT_EQ(end(boss, desk), "");
  EXPECT_EQ(desk.UserName(), "");
  EXPECT_EQ(end(admin, boss), "");
  EXPECT_EQ(boss.UserName(), "");
  EXPECT_NE(end(admin, admin).find(R"("Command":"AdminLogout")"), std::string::npos);
  EXPECT_EQ(admin.UserName(), "");
}

}  // namespace

// The console's money commands in process: each balance action moves the
// account and its Master (Master2) mirror in one booking and keeps players
// plus house constant; refusals and missing accounts give their lines while
// the others proceed; deletion returns both balances; the grid sees every
// bulk change framed by Pause and Resume; the house actions answer with the
// currency's template and log their seven Audit lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/admin/admin_data.h"
#include "server/admin/admin_session.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// Drives the console commands by direct calls on a TAdminSession and checks them from four sides:
// the reply packets left in the session's queue (Drain, Message), the row changes in the global
// AccountsGUIUpdate queue (Grid), the event log (Audits) and the balances themselves (Bal,
// Totals). The queues and the log accumulate, so a test empties them or moves past old entries
// before the command it wants to judge.
class AdminMoney : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    while (AccountsGUIUpdate.QueueCount() > 0) Grid();
    // The result is dropped on purpose: the call moves seen_ past what was logged while loading,
    // so a test's first Audits() returns only its own lines.
    Audits();
  }
  // The grid queue is global and outlives the fixture, so entries left in it would show up in the
  // next test's Grid() calls.
  void TearDown() override {
    while (AccountsGUIUpdate.QueueCount() > 0) Grid();
    AccountsFixture::TearDown();
  }
  // An account funded from the masters, created by Creator.
  static void Account(const std::string& Name, int Bal, int Bal2, const std::string& Creator = "Administrator") {
    auto* a = new TAccountData(Name);
    // A failed ASSERT here returns from this helper only; the test that called it carries on
    // without the account.
    ASSERT_TRUE(AccountList.AddKeyObject(Name, a));
    a->SetCreator(Creator);
    // Booking the opening balance against the master keeps the sum at zero: an account opened with
    // 100 leaves Master 100 lower. Setting the balance alone would break the Totals() checks.
    SetBalanceAgainst(*a, false, WholeMoney(Bal), hbMaster, "start", "start");
    SetBalanceAgainst(*a, true, WholeMoney(Bal2), hbMaster2, "start", "start");
  }
  // The account must exist, as the lookup result is used unchecked; after a deletion, test the
  // lookup itself instead.
  static TMoney Bal(const std::string& Name, bool Second = false) {
    auto a = AccountList.GetKeyObject<TAccountData>(Name);
    return Second ? a->Balance2() : a->Balance();
  }
  // Players plus house, per currency: 0 throughout (every account is funded
  // from Master).
  static std::pair<TMoney, TMoney> Totals() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    // The first currency has to be summed before the next call, which reuses the same six
    // variables for the second.
    TMoney one = m + r + k + t + f + p;
    HouseAccounts.GetAll2(m, r, k, t, f, p);
    return {one, m + r + k + t + f + p};
  }
  // Takes one entry off the grid queue and gives it as "command=key", such as "Del=Free" or
  // "Pause=*".
  static std::string Grid() {
    std::string c, k;
    AccountsGUIUpdate.QueueNext(c, k);
    return c + "=" + k;
  }
  // Empties the session's queue, so the next check sees only what later commands answered.
  static std::vector<std::string> Drain(TAdminSession& s) {
    std::vector<std::string> out;
    while (s.QueueCount() > 0) out.push_back(*s.ReleasePacket());
    return out;
  }
  // The one message the command answered, its lines joined by "|".
  static std::string Message(TAdminSession& s) {
    auto out = Drain(s);
    // A wrong number of packets comes back as text, for instance "(2 packets)", so the caller's
    // comparison fails and shows the count. A reply left undrained from an earlier command has the
    // same effect.
    if (out.size() != 1) return "(" + std::to_string(out.size()) + " packets)";
    const std::string prefix = R"({"Command":"AdminMessage","Message":)";
    // A packet of another kind is returned whole, which lets a failed comparison print it.
    if (out[0].rfind(prefix, 0) != 0) return out[0];
    // Cuts off the prefix and the closing brace, leaving just the array: a Message of ["a","b"]
    // ends up as "a|b".
    TStringList lines = JSONArrayToList(out[0].substr(prefix.size(), out[0].size() - prefix.size() - 1));
    std::string joined;
    for (size_t i = 0; i < lines.Count(); ++i) joined += (i ? "|" : "") + lines[i];
    return joined;
  }
  // The Audit lines the event log took since the last call (text after the
  // category).
  std::vector<std::string> Audits() {
    TStringList all(LogData.GetAllEvents());
    std::vector<std::string> out;
    // Searches only the lines added since the last call; the 7 added to the match position is the
    // length of "|Audit|".
    for (size_t i = seen_; i < all.Count(); ++i)
      if (size_t at = all[i].find("|Audit|"); at != std::string::npos) out.push_back(all[i].substr(at + 7));
    // Counts all log lines, not just the Audit ones, because seen_ is an index into the whole log.
    seen_ = all.Count();
    return out;
  }
  size_t seen_ = 0;
  // Builds a command's arguments as "Key=Value" lines; a list such as Accounts stays JSON text
  // inside its value.
  static TStringList Packet(std::initializer_list<std::string> Lines) {
    TStringList p;
    for (const auto& l : Lines) p.Add(l);
    return p;
  }
};

TEST_F(AdminMoney, BalanceActionsMoveTheAccountAndItsMasterTogether) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  // Starting from 30 and taking 80, DecZero stops at 0, DecSkip leaves 30 and DecAllow goes to
  // -50. DecSkip still reports one account updated, and so does Inc with -5, which changes
  // nothing. The unknown action "Bump" is no error either: it walks the accounts and reports 0
  // updated.
  struct Case {
    const char* action;
    const char* primary;
    const char* amount;
    int bal, bal2;          // before
    int want, want2;        // after
    const char* message;
  } cases[] = {
      {"Set", "Yes", "150", 100, 0, 150, 0, "Accounts updated: 1"},
      {"DecZero", "Yes", "80", 30, 0, 0, 0, "Accounts updated: 1"},
      {"DecSkip", "Yes", "80", 30, 0, 30, 0, "Accounts updated: 1"},
      {"DecAllow", "Yes", "80", 30, 0, -50, 0, "Accounts updated: 1"},
      {"Inc", "Yes", "-5", 30, 0, 30, 0, "Accounts updated: 1"},
      {"Inc", "No", "7", 30, 3, 30, 10, "Accounts updated: 1"},
      {"Set", "Yes", "abc", 30, 0, 30, 0, "Amount is invalid: abc"},
      {"Set", "Yes", "-9999999999999", 30, 0, 30, 0, "Amount is invalid: -9999999999999"},
      {"Bump", "Yes", "5", 30, 0, 30, 0, "Accounts updated: 0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh account, P1 for the first row, so no case starts from another's
    // result.
    const std::string name = "P" + std::to_string(++n);
    Account(name, c.bal, c.bal2);
    // The master balances are read after Account() has booked the opening amounts, so the
    // differences below hold the command's effect alone; x takes the outputs that are not needed.
    TMoney master0, master20, x;
    HouseAccounts.GetAll(master0, x, x, x, x, x);
    HouseAccounts.GetAll2(master20, x, x, x, x, x);
    while (AccountsGUIUpdate.QueueCount() > 0) Grid();
    s.AccountsBalance(Packet({std::string("Action=") + c.action, std::string("Primary=") + c.primary,
                              std::string("Amount=") + c.amount, R"(Accounts=[")" + name + R"(","Nobody"])"}));
    const std::string msg = Message(s);
    // A bad amount is refused before the account list is looked at, so the line about Nobody is
    // missing in those cases.
    if (std::string(c.message).rfind("Amount", 0) == 0) EXPECT_EQ(msg, c.message) << name;
    else EXPECT_EQ(msg, std::string("Unknown account: Nobody|") + c.message) << name;
    EXPECT_EQ(Bal(name), WholeMoney(c.want)) << name;
    EXPECT_EQ(Bal(name, true), WholeMoney(c.want2)) << name;
    TMoney master, master2;
    HouseAccounts.GetAll(master, x, x, x, x, x);
    HouseAccounts.GetAll2(master2, x, x, x, x, x);
    // The master moves opposite to the account: Set from 100 to 150 gives 100 - 150 = -50, and
    // DecAllow from 30 to -50 gives 30 + 50 = 80.
    EXPECT_EQ(master - master0, WholeMoney(c.bal - c.want)) << name;
    EXPECT_EQ(master2 - master20, WholeMoney(c.bal2 - c.want2)) << name;
    EXPECT_EQ(Totals(), (std::pair<TMoney, TMoney>{0, 0})) << name;
  }
  // Account rows reach the database in the background, so the query has to wait for the writes. P1
  // is the "Set 150" row, so reordering the cases changes the expected value.
  EXPECT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player = 'P1'"), "150\n");
}

TEST_F(AdminMoney, AProfileWithoutNonCreatorTouchesOnlyItsOwnAccounts) {
  Account("Mine", 10, 0, "Clerk");
  Account("Theirs", 10, 0, "Boss");
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Clerk");
  TStringList rights;
  // The acctNonCreator right is left out, which limits Clerk to accounts whose Creator is "Clerk";
  // acctBalance2 is left out for the Primary=No check below.
  for (const char* r : {"acctBalance=ReadWrite", "acctDeleteButton=ReadWrite"}) rights.Add(r);
  s.SetRights(rights);
  // Without a Primary line the command works on the first balance.
  s.AccountsBalance(Packet({"Action=Inc", "Amount=5", R"(Accounts=["Mine","Theirs"])"}));
  EXPECT_EQ(Message(s), "NonCreator write access denied for: Theirs|Accounts updated: 1");
  EXPECT_EQ(Bal("Theirs"), WholeMoney(10));
  s.AccountsBalance(Packet({"Action=Inc", "Primary=No", "Amount=5", R"(Accounts=["Mine"])"}));
  EXPECT_EQ(Message(s), "You do not have write access to this feature (acctBalance2)");
  // The 15 is Mine's 10 plus the 5 added above. Theirs and Nobody are left out of the count
  // without a line of their own, and the second total is replaced by text because the right is
  // missing.
  s.AccountsCalcTotal(Packet({R"(Accounts=["Mine","Theirs","Nobody"])"}));
  EXPECT_EQ(Message(s), "Selected players: 1|Primary balance total: 15|Secondary balance total: (no access rights)");
  while (AccountsGUIUpdate.QueueCount() > 0) Grid();
  s.AccountsDelete(Packet({R"(Accounts=["Theirs"])"}));
  EXPECT_EQ(Message(s), "NonCreator write access denied for: Theirs|Account deleted: 0");
  // The grid still sees the frame, and no row change.
  EXPECT_EQ(Grid(), "Pause=*");
  EXPECT_EQ(Grid(), "Resume=*");
  EXPECT_EQ(AccountsGUIUpdate.QueueCount(), 0);
}

TEST_F(AdminMoney, DeleteReturnsBothBalancesToTheMasters) {
  Account("Free", 10, 5);
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  TMoney m0, m20, x;
  HouseAccounts.GetAll(m0, x, x, x, x, x);
  HouseAccounts.GetAll2(m20, x, x, x, x, x);
  while (AccountsGUIUpdate.QueueCount() > 0) Grid();
  // The lower-case "free" must still find Free, as account names are matched without regard to
  // case.
  s.AccountsDelete(Packet({R"(Accounts=["free","Ghost"])"}));
  EXPECT_EQ(Message(s), "Ghost account not found (delete failed)|Account deleted: 1");
  EXPECT_FALSE(AccountList.GetKeyObject<TAccountData>("Free"));
  TMoney m, m2;
  HouseAccounts.GetAll(m, x, x, x, x, x);
  HouseAccounts.GetAll2(m2, x, x, x, x, x);
  EXPECT_EQ(m - m0, WholeMoney(10));
  EXPECT_EQ(m2 - m20, WholeMoney(5));
  EXPECT_EQ(Totals(), (std::pair<TMoney, TMoney>{0, 0}));
  // The balance legs refresh the row on their own; the frame and the removal
  // come in order.
  std::vector<std::string> grid;
  // Leaves out the row refreshes, whose number and place are not part of what is checked; only the
  // order of frame and removal is.
  while (AccountsGUIUpdate.QueueCount() > 0)
    if (std::string g = Grid(); g != "Ref=Free") grid.push_back(g);
  EXPECT_EQ(grid, (std::vector<std::string>{"Pause=*", "Del=Free", "Resume=*"}));
  EXPECT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Players WHERE Player = 'Free'"), "0\n");
  bool found = false;
  for (const auto& e : Captured().Events())
    found |= e.find("Admin: Administrator, Player: Free") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(AdminMoney, LogBalanceNamesOneAccountOrCountsThem) {
  Account("Ann", 1, 2);
  Account("Bob", 3, 4);
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  s.AccountsLogBalance(Packet({R"(Accounts=["ann"])"}));
  // With one name the reply repeats it as it was sent, "ann", while the Audit lines below use the
  // account's own spelling, "Ann".
  EXPECT_EQ(Message(s), "Balance recorded to event log for ann");
  s.AccountsLogBalance(Packet({R"(Accounts=["Ann","Bob","Nobody"])"}));
  // Nobody is not counted and gets no line, so three names give 2.
  EXPECT_EQ(Message(s), "Balance recorded to event log for 2 selected players");
  // Audits() was not called between the two commands, so Ann's pair appears once for each of them.
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Balance for player Ann is 1", "Balance2 for player Ann is 2",
                                                "Balance for player Ann is 1", "Balance2 for player Ann is 2",
                                                "Balance for player Bob is 3", "Balance2 for player Bob is 4"}));
}

TEST_F(AdminMoney, HouseActions) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  // Sets the rake with no counter-booking, so the first currency no longer sums to zero in this
  // test. The log check below uses the second currency, which is untouched and still all zeros.
  HouseAccounts.SetBalance(hbRake, WholeMoney(1234), "start");
  s.HouseAction(Packet({"Action=DecRakeBalance", "Amount=10"}));
  auto out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  // The expected text goes through FormatMoneyText so that it follows the currency's template:
  // 1234 - 10 shows as 1,224.00 within it.
  EXPECT_NE(out[0].find(R"("Rake":")" + FormatMoneyText("1,224.00", true) + "\""), std::string::npos) << out[0];
  TMoney x, rake;
  HouseAccounts.GetAll(x, x, rake, x, x, x);
  EXPECT_EQ(rake, WholeMoney(1224));
  Audits();
  s.HouseAction(Packet({"Action=LogBalances", "Amount=0", "Primary=No"}));
  EXPECT_EQ(Message(s), "Secondary house balances recorded to event log");
  EXPECT_EQ(Audits(), (std::vector<std::string>{
                          "Master2 Account balance is 0", "Ring2 Account balance is 0", "Rake2 Account balance is 0",
                          "Tourney2 Account balance is 0", "Entry Fee2 Account balance is 0",
                          "Total House2 balance is 0", "Total Player2 balance is 0"}));
  // The amount is checked even for an action that has no use for it, and the refusal comes before
  // any balance is logged.
  s.HouseAction(Packet({"Action=LogBalances", "Amount=x"}));
  EXPECT_EQ(Message(s), "Amount is invalid: x");
  EXPECT_TRUE(Audits().empty());
  s.HouseAction(Packet({"Action=FlipRakeBalance", "Amount=1"}));
  EXPECT_EQ(Message(s), "Unknown House Action: FlipRakeBalance");
  TAdminSession clerk(nullptr, "A-00000002", "127.0.0.1", "");
  clerk.SetUserName("Clerk");
  clerk.SetRights(TStringList("acctHouseButton=ReadOnly"));
  clerk.HouseAction(Packet({"Action=SetMasterBalance", "Amount=1"}));
  EXPECT_EQ(Message(clerk), "You do not have write to the House feature");
  // Read-only access is enough for UpdateBalances, which answers with one packet, while
  // SetMasterBalance above needs write access.
  clerk.HouseAction(Packet({"Action=UpdateBalances", "Amount=0"}));
  EXPECT_EQ(Drain(clerk).size(), 1u);
}

TEST_F(AdminMoney, TokensAreCheckedFirstAndCountAffectedAccounts) {
  Account("Ann", 0, 0, "Clerk");
  Account("Bob", 0, 0, "Boss");
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Clerk");
  TStringList rights;
  for (const char* r : {"acctPermissions=ReadWrite", "acctTickets=ReadOnly"}) rights.Add(r);
  s.SetRights(rights);
  const std::string both = R"(Accounts=["Ann","Bob","Ghost"])";
  // One bad token refuses the whole list before any account is touched, so the valid "good" is not
  // stored on Ann either.
  s.AccountsPermission(Packet({"Action=Add", "Permission=good, bad one", both}));
  EXPECT_EQ(Message(s), R"(Permission token " bad one" is invalid (15 alphanumeric characters max))");
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("Ann")->Permissions(), "");
  s.AccountsPermission(Packet({"Action=Set", "Permission=a,b c", both}));
  EXPECT_EQ(Message(s), "Permission token is invalid: b c");
  s.AccountsPermission(Packet({"Action=Add", "Permission=vip, gold", both}));
  // Ghost counts towards the 3 but gets no line. The space after the comma in "vip, gold" is not
  // stored, as the lookup of "gold" below shows.
  EXPECT_EQ(Message(s), "NonCreator write accessed denied: Bob|Accounts affected: 1 of 3");
  EXPECT_TRUE(AccountList.GetKeyObject<TAccountData>("Ann")->HasPermission("gold"));
  s.AccountsPermission(Packet({"Action=Find", "Permission=vip", both}));
  EXPECT_EQ(Drain(s), std::vector<std::string>{
                          R"({"Command":"AccountsPermission","Action":"Find","Permission":"vip","Accounts":["Ann"]})"});
  s.AccountsTicket(Packet({"Action=Add", "Ticket=t1", both}));
  EXPECT_EQ(Message(s), "You do not have write access to account tickets");
  TAdminSession admin(nullptr, "A-00000002", "127.0.0.1", "");
  admin.SetUserName("Administrator");
  // The setting is global, so its old value is kept here and put back at the end for the tests
  // that follow.
  const bool dupes = Setting::AllowDupeTickets.bValue();
  Setting::AllowDupeTickets.SetbValue(true);
  // With duplicates allowed, three rounds leave Ann holding t1 three times, which is the 3 that
  // RemoveAll reports below.
  for (int i = 0; i < 3; ++i) admin.AccountsTicket(Packet({"Action=Add", "Ticket=t1", both}));
  Drain(admin);
  // "Remove" is the permissions' action, none of the tickets': nothing goes.
  admin.AccountsTicket(Packet({"Action=Remove", "Ticket=t1", R"(Accounts=["Ann"])"}));
  EXPECT_TRUE(Drain(admin).empty());
  admin.AccountsTicket(Packet({"Action=RemoveAll", "Ticket=t1", R"(Accounts=["Ann"])"}));
  EXPECT_EQ(Message(admin), "Accounts affected: 1 of 1|Total tickets removed: 3");
  Setting::AllowDupeTickets.SetbValue(dupes);
}

TEST_F(AdminMoney, GridLayoutAndSnapshotFollowRights) {
  Account("Ann", 5, 0, "Clerk");
  Account("Bob", 7, 0, "Boss");
  ASSERT_TRUE(AdminData.OpenDB(folder_));
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Clerk");
  TStringList rights;
  rights.Add("acctPlayer=ReadOnly");
  s.SetRights(rights);
  // Unknown and repeated columns go, the rest is appended; "Online" is a
  // grid name, Balance numeric; a bad width falls back.
  s.AccountsGrid(Packet({R"(Fields=["Balance|Yes|80","Nope|Yes|1","Player|No","Balance|No|9","Online|Yes|x"])"}));
  const TAdminGridColumns g = s.GridColumns(TAdminGrid::Accounts);
  // All 42 columns are present although the packet named only three valid ones.
  ASSERT_EQ(g.Columns.Count(), 42u);
  EXPECT_EQ(g.Columns[0], "Balance");
  EXPECT_EQ(g.Columns[1], "Player");
  EXPECT_EQ(g.Columns[2], "Online");
  EXPECT_EQ(g.Num[0], "Yes");
  EXPECT_EQ(g.Show[1], "No");
  EXPECT_EQ(g.Width[0], "80");
  // Player was sent without a width and Online with "x"; both get the default of 125.
  EXPECT_EQ(g.Width[1], "125");
  EXPECT_EQ(g.Width[2], "125");
  EXPECT_EQ(g.Show[3], "No");  // appended, not readable
  auto out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].rfind(R"({"Command":"AccountsGrid","Fields":["Balance","Player","Online",)", 0), 0u) << out[0];
  // The saved text drops the unknown "Nope" but keeps the repeated Balance entry, which is absent
  // from the layout in use.
  EXPECT_EQ(AdminData.GetSettings("Clerk"),
            R"({"AcctFields":["Balance|Yes|80","Player|No","Balance|No|9","Online|Yes|x"]})");
  // The next login's layout comes from the saved settings.
  TAdminSession next(nullptr, "A-00000002", "127.0.0.1", "");
  next.SetUserName("Clerk");
  next.SetRights(rights);
  // Registers the accounts part of the login configuration before RunAdminLoginConfigs applies the
  // saved settings; Clerk's rights are already set by then.
  RegisterAccountsLoginConfig();
  RunAdminLoginConfigs(next, JSONToList(AdminData.GetSettings("Clerk"), false));
  EXPECT_EQ(next.GridColumns(TAdminGrid::Accounts).Columns[0], "Balance");
  // Only Clerk's own account, "?" where the column is not readable.
  next.AccountsInit({});
  out = Drain(next);
  ASSERT_EQ(out.size(), 1u);
  // The values follow the layout Balance, Player, Online, and only Player is readable. Bob belongs
  // to Boss, so there is no Values2 and the count is 1.
  EXPECT_NE(out[0].find(R"("Values1":["?","Ann","?",)"), std::string::npos) << out[0].substr(0, 400);
  EXPECT_EQ(out[0].find("Values2"), std::string::npos);
  EXPECT_NE(out[0].find(R"("Count":1})"), std::string::npos);
  EXPECT_TRUE(next.AreaOk(TAdminArea::Accounts));
}

TEST_F(AdminMoney, EditorAddsOnceAndCreditsTheActingAdministrator) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Clerk");
  TStringList rights;
  for (const char* r : {"acctAddButton=ReadWrite", "acctEditButton=ReadWrite", "acctPlayer=ReadWrite",
                        "acctPassword=ReadWrite", "acctCreator=ReadOnly", "acctRealName=ReadWrite", "acctEmail=ReadWrite"})
    rights.Add(r);
  s.SetRights(rights);
  const std::string form =
      R"(Keys=["Player","Password","Creator","RealName","Email"])";
  s.AccountsEdit(Packet({"Action=Add", form, R"(Values=["Newbie","pw12345","Boss","New Bie","n@x.com"])"}));
  EXPECT_EQ(Drain(s), std::vector<std::string>{R"({"Command":"AccountsEditOk"})"});
  {
    auto a = AccountList.GetKeyObject<TAccountData>("Newbie");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Creator(), "Clerk");  // no write right on the creator
  }
  // The duplicate check ignores case, and the message repeats the name as it was typed.
  s.AccountsEdit(Packet({"Action=Add", form, R"(Values=["NEWBIE","pw12345","","","n@x.com"])"}));
  EXPECT_EQ(Message(s), "Player NEWBIE already exists");
  s.AccountsEdit(Packet({"Action=Add", R"(Keys=["Player","Email"])", R"(Values=["Nopass","n@x.com"])"}));
  EXPECT_EQ(Message(s), "No password specified");
  // An edit of two accounts offers the defaults, not either's values.
  s.AccountsEdit(Packet({"Action=Add", form, R"(Values=["Second","pw12345","","Other Name","s@x.com"])"}));
  // Discards the reply to the Add, so the edit request's packet is the only one counted below.
  Drain(s);
  s.AccountsEditRequest(Packet({"Action=Edit", R"(Accounts=["Newbie","Second"])"}));
  auto out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].find("New Bie"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find(R"("Accounts":["Newbie","Second"],"Key":["Player",)"), std::string::npos) << out[0];
  // An unknown name does not stop the edit: the others are changed, and Ghost is reported in a
  // second packet after the OK, which is why Drain is used here and not Message.
  s.AccountsEdit(Packet({"Action=Edit", R"(Accounts=["Newbie","Second","Ghost"])", R"(Keys=["RealName"])",
                         R"(Values=["Same"])"}));
  EXPECT_EQ(Drain(s), (std::vector<std::string>{R"({"Command":"AccountsEditOk"})",
                                               R"({"Command":"AdminMessage","Message":["Ghost not found"]})"}));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("Second")->RealName(), "Same");
}

}  // namespace

// The account self-service handlers: each refusal with its text, and every
// money move (balance reset, transfer) leaving players' plus house balances
// unchanged.
#include <gtest/gtest.h>

#include <regex>

#include "server/core/currency_rules.h"
#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/session_rules.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/json_text.h"

namespace {

std::string DialogText(const std::string& Json) { return JSONToList(Json, false).Values("Text"); }

}  // namespace

class SelfService : public ProtocolFixture {
 protected:
  DVHandle<TAccountData> A(const std::string& n) { return AccountList.GetKeyObject<TAccountData>(n); }
  std::string Reply() { return DialogText(session_->LastOut()); }
};

TEST_F(SelfService, BalanceResetTable) {
  MakeAccount("Bob", "secret", WholeMoney(5));
  LogIn("Bob");
  const TMoney total = MoneyTotal();
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsDisabled, 0));
  Setting::AllowBalanceResets.SetbValue(true);
  Setting::BalanceStarting.SetsValue("100");
  Setting::BalanceReset.SetsValue("1500");

  world_->Rings["Table 1"].Seated["Bob"] = 2;
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsExitRing, 0));
  world_->Rings["Table 1"].Facts.Primary = false;  // another currency: no matter
  world_->Tourneys["Sunday"].Facts.BuyIn = WholeMoney(1);
  world_->Tourneys["Sunday"].Waiting["Bob"] = 1;
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsUnregTrny, 0));
  world_->Tourneys["Sunday"].Waiting.clear();
  world_->Tourneys["Sunday"].SeatedTable["Bob"] = "Sunday - Table 1";
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsFinishTrny, 0));
  world_->Tourneys.clear();

  A("Bob")->SetLastReset(DateTimeText(16, clock_.Wall() - std::chrono::minutes(10)));
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsRequests, 0, {"1", "1", "0"}));
  A("Bob")->SetLastReset("0000-00-00 00:00");

  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsComplete, 0, {FormatMoney(true, WholeMoney(100))}));
  EXPECT_EQ(A("Bob")->Balance(), WholeMoney(100));
  EXPECT_EQ(MoneyTotal(), total);
  A("Bob")->SetLastReset("0000-00-00 00:00");
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsStarting, 0, {FormatMoney(true, WholeMoney(100))}));
}

TEST_F(SelfService, TransferTable) {
  MakeAccount("Bob", "secret", WholeMoney(50));
  MakeAccount("Ann", "secret", WholeMoney(10));
  LogIn("Bob");
  const TMoney total = MoneyTotal();
  struct Case {
    std::string recipient, amount;
    TLangKey text;
    std::string arg;
  } refusals[] = {
      {"Ann", "5", lkTransferDisabled, ""},
  };
  for (const auto& c : refusals) {
    Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", c.recipient}, {"Amount", c.amount}});
    EXPECT_EQ(Reply(), LangText(c.text, 0));
  }
  Setting::AllowTransfers.SetbValue(true);
  Case cases[] = {
      {"bOB", "5", lkTransferYourself, ""},   {"Ann", "0", lkTransferInvalid, ""},
      {"Ann", "-3", lkTransferInvalid, ""},   {"Ann", "x", lkTransferInvalid, ""},
      {"Ann", "50.01", lkTransferExceeds, ""}, {"Zed", "5", lkTransferNoAccount, "Zed"},
  };
  for (const auto& c : cases) {
    Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", c.recipient}, {"Amount", c.amount}});
    EXPECT_EQ(Reply(), c.arg.empty() ? LangText(c.text, 0) : LangText(c.text, 0, {c.arg})) << c.amount;
  }
  A("Ann")->SetChipsAccept(false);
  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferDisabledRecip, 0, {"Ann"}));
  A("Ann")->SetChipsAccept(true);
  A("Bob")->SetChipsTransfer(false);
  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferDisabledAcct, 0));
  A("Bob")->SetChipsTransfer(true);
  EXPECT_EQ(MoneyTotal(), total);

  Send({{"Response", "Transfer"}, {"Action", "Confirm"}, {"Recipient", "Ann"}, {"Amount", "12.5"}});
  TStringList c = JSONToList(session_->LastOut(), false);
  EXPECT_EQ(c.Values("Command"), "Transfer");
  EXPECT_EQ(c.Values("Amount"), "12.50");
  EXPECT_EQ(c.Values("Recipient"), "Ann");
  EXPECT_EQ(A("Ann")->Balance(), WholeMoney(10));

  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "12.5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferComplete, 0));
  EXPECT_EQ(A("Bob")->Balance(), WholeMoney(50) - 125000);
  EXPECT_EQ(A("Ann")->Balance(), WholeMoney(10) + 125000);
  EXPECT_EQ(world_->Calls.back().rfind("PlayerMessage|Ann|", 0), 0u);
  EXPECT_EQ(MoneyTotal(), total);
}

TEST_F(SelfService, SuspendTicketsPermissions) {
  MakeAccount("Bob");
  LogIn("Bob");
  Setting::AllowSuspend.SetbValue(true);
  Send({{"Response", "Suspend"}, {"Minutes", "5"}});
  EXPECT_EQ(A("Bob")->Suspend(), DateTimeText(16, clock_.Wall() + std::chrono::minutes(6)));
  EXPECT_EQ(Reply(), LangText(lkSuspendNotice, 0));
  session_->Out.clear();
  Send({{"Response", "Suspend"}, {"Minutes", "1000001"}});
  EXPECT_TRUE(session_->Out.empty());
  Send({{"Response", "Suspend"}, {"Minutes", "0"}});
  EXPECT_EQ(A("Bob")->Suspend(), "0000-00-00 00:00");
  EXPECT_EQ(Reply(), LangText(lkSuspendCleared, 0));

  Setting::TicketsMenu.SetbValue(true);
  Send({{"Response", "Tickets"}});
  EXPECT_EQ(Reply(), LangText(lkMessageNoTickets, 0));
  Setting::AllowDupeTickets.SetbValue(true);
  A("Bob")->SetTickets("A, B, A");
  Send({{"Response", "Tickets"}});
  EXPECT_EQ(Reply(), "A(2), B");
  EXPECT_EQ(TicketsText("b, A, b, b"), "A, b(3)");

  Setting::PermissionsMenu.SetbValue(true);
  Send({{"Response", "Permissions"}});
  EXPECT_EQ(Reply(), LangText(lkMessageNoPerm, 0));
}

TEST_F(SelfService, AccountFormRules) {
  MakeAccount("Bob");
  LogIn("Bob");
  const std::string stored = A("Bob")->PasswordHash();
  // A line break is refused by the column's name before anything changes.
  Send({{"Response", "ChangeAccount"}, {"RealName", "Bob\r\nSmith"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), "Invalid line terminator character in RealName");
  EXPECT_EQ(A("Bob")->RealName(), "");
  // Without Hash the password stays.
  Send({{"Response", "ChangeAccount"}, {"RealName", "Bob Smith"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), LangText(lkAccountUpdated, 0));
  EXPECT_EQ(A("Bob")->PasswordHash(), stored);
  EXPECT_EQ(A("Bob")->RealName(), "Bob Smith");
  // A Hash not in the stored form changes nothing.
  Send({{"Response", "ChangeAccount"}, {"Hash", "plain"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), LangText(lkAccountBadPW, 0));
  EXPECT_EQ(A("Bob")->PasswordHash(), stored);

  // NewAccount is refused while logged in, and makes an account otherwise.
  Send({{"Response", "NewAccount"}, {"Player", "Carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "c@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountLogged, 0, {"Bob"}));
  session_->player.clear();
  Setting::CallbackEnable.SetbValue(true);
  Setting::CallbackNewAccount.SetbValue(true);
  Send({{"Response", "NewAccount"}, {"Player", "Carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "c@example.com"}});
  ASSERT_TRUE(A("Carl"));
  EXPECT_EQ(Reply(), LangText(lkAccountCreated, 0, {"Carl"}));
  EXPECT_EQ(Captured().Callbacks().back(), "Event=NewAccount\rPlayer=Carl\rSource=Client");
  Send({{"Response", "NewAccount"}, {"Player", "carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "d@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountDupeName, 0, {"carl"}));
  Send({{"Response", "NewAccount"}, {"Player", "Dan"}, {"Hash", MakePasswordHash("x")}, {"Email", "C@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountDupeEmail, 0, {"C@example.com"}));
}

TEST_F(SelfService, CodeMailsNeedTheirOwnSetting) {
  MakeAccount("Bob");
  A("Bob")->SetValCode("ABCD1234");
  Setting::ValidateEmails.SetbValue(true);
  Send({{"Response", "ResetPassword"}, {"Player", "Bob"}});
  EXPECT_EQ(Reply(), LangText(lkValCodeDisabled2, 0));
  EXPECT_EQ(A("Bob")->ValCode(), "ABCD1234");
  Setting::ValidateEmails.SetbValue(false);
  Setting::AllowPasswordRecovery.SetbValue(true);
  Send({{"Response", "ResendValCode"}, {"Player", "Bob"}});
  EXPECT_EQ(Reply(), LangText(lkValCodeDisabled, 0));
  Send({{"Response", "ResetPassword"}, {"Player", "Nobody"}});
  EXPECT_EQ(Reply(), LangText(lkMessageUnknownPlayer, 0, {"Nobody"}));
}

TEST(SessionRules, SmallReadings) {
  EXPECT_TRUE(IsResetCode("P12AB34CD"));
  EXPECT_FALSE(IsResetCode("12AB34CD"));
  EXPECT_TRUE(StoredHashForm(std::string(8, 'A') + "-" + std::string(64, 'f')));
  EXPECT_FALSE(StoredHashForm(std::string(8, 'A') + "-" + std::string(62, 'f') + "\r\n"));
  EXPECT_EQ(FirstCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ClampDays(0), 1);
  EXPECT_EQ(ClampDays(20000), 10000);
  EXPECT_EQ(NoteColor(11), "0");
  EXPECT_EQ(NoteColor(10), "10");
  EXPECT_EQ(NoteChat("no"), "Yes");
  EXPECT_EQ(NoteChat("No"), "No");
  int d, h, m;
  IntervalParts(1500, d, h, m);
  EXPECT_EQ(d * 10000 + h * 100 + m, 10100);
}

// Money goes on the wire as a bare JSON number (a client reading the
// packet with a JSON parser gets a number, not a string), in every packet
// of this family that carries one.
TEST_F(SelfService, MoneyMembersAreJsonNumbers) {
  MakeAccount("Bob", "secret", WholeMoney(50) + 125000);
  MakeAccount("Ann");
  LogIn("Bob");
  Setting::AllowTransfers.SetbValue(true);
  auto& t = world_->Tourneys["Sunday"].Facts;
  t.Status = tsRegistering;
  t.BuyIn = WholeMoney(10);
  t.EntryFee = WholeMoney(1);
  const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  auto raw = [](const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return std::string("<missing>");
    at += key.size();
    return json.substr(at, json.find_first_of(",}", at) - at);
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> request;
    std::vector<std::string> money;
  } cases[] = {
      {{{"Response", "Balance"}}, {"Available", "Available2", "InPlay", "InPlay2", "Total", "Total2"}},
      {{{"Response", "Transfer"}, {"Action", "Confirm"}, {"Recipient", "Ann"}, {"Amount", "12.5"}}, {"Amount"}},
      {{{"Response", "RegisterRequest"}, {"Table", "Sunday"}}, {"BuyIn", "Balance"}},
  };
  for (const auto& c : cases) {
    session_->Out.clear();
    TStringList p = Msg({});
    for (const auto& [n, v] : c.request) p.AddPair(n, v);
    ProcessPacket(*session_, p, true);
    const std::string json = session_->LastOut();
    for (const auto& m : c.money) EXPECT_TRUE(std::regex_match(raw(json, m), number)) << m << " in " << json;
  }
  EXPECT_EQ(raw(session_->LastOut(), "Balance"), "62.50");
}

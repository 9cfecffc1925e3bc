/*
 * Builds the surroundings a protocol handler needs and drives it with messages. SetUp replaces
 * process-wide state (settings, clock, protocol world, registration pace, house balances) and
 * TearDown puts back the settings, clock and world. Msg completes a message, Send passes it to
 * ProcessPacket, and LogIn chains three messages on the same session. LogIn needs the account to
 * exist, so MakeAccount comes first.
 */
#include "server/players/session/tests/support/protocol_fixture.h"

#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/version.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/registration_pace.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

void ProtocolFixture::SetUp() {
  AccountsFixture::SetUp();
  // Money moves are taken only while Accounts.db is open.
  EXPECT_TRUE(Load());
  for (TSysVar* v : AllSystemSettings()) v->SetsValue(v->Default());
  scoped_ = std::make_unique<TScopedClock>(&clock_);
  world_ = std::make_shared<TFakeWorld>();
  SetProtocolWorld(world_);
  session_ = std::make_shared<TFakeSession>();
  // Listed in the world too, so handlers that walk the sessions find the one that sends.
  world_->Sessions.push_back(session_);
  pnum_ = 1;
  RegistrationPace().Clear();
  HouseAccounts.SetMasterBalance(0, "test");
  HouseAccounts.SetMasterBalance2(0, "test");
}

void ProtocolFixture::TearDown() {
  // The world is unregistered first, before the clock and settings it was used with are put back.
  SetProtocolWorld(nullptr);
  scoped_.reset();
  for (TSysVar* v : AllSystemSettings()) v->SetsValue(v->Default());
  AccountsFixture::TearDown();
}

void ProtocolFixture::MakeAccount(const std::string& Name, const std::string& Password, TMoney Balance,
                                  TMoney Balance2) {
  auto* a = new TAccountData(Name);
  TAcctSettings s;
  s.Player.Value = Name;
  s.PasswordHash.Value = MakePasswordHash(Password);
  s.Balance.Value = CurrToText(Balance);
  s.Balance2.Value = CurrToText(Balance2);
  s.Email.Value = LowerCase(Name) + "@example.com";
  s.SaveTo(*a, true, "New", "");
  // A failed ASSERT leaves just this function; the calling test runs on.
  ASSERT_TRUE(AccountList.AddKeyObject(Name, a));
}

TStringList ProtocolFixture::Msg(std::initializer_list<std::pair<std::string, std::string>> Pairs) {
  TStringList p;
  bool id = false, pn = false;
  for (const auto& [n, v] : Pairs) {
    p.AddPair(n, v);
    id |= n == "ID";
    pn |= n == "PNum";
  }
  if (!id) p.AddPair("ID", session_->id);
  // Counts up before use: after SetUp the first message gets 2. A PNum given by the test does not
  // move the counter.
  if (!pn) p.AddPair("PNum", std::to_string(++pnum_));
  return p;
}

bool ProtocolFixture::Send(std::initializer_list<std::pair<std::string, std::string>> Pairs) {
  TStringList p = Msg(Pairs);
  return ProcessPacket(*session_, p, true);
}

std::string ProtocolFixture::InnerHash(const std::string& Name, const std::string& Password) {
  auto a = AccountList.GetKeyObject<TAccountData>(Name);
  std::string stored = a ? a->PasswordHash() : "";
  // The salt is the first 8 characters of the stored hash. For an unknown account stored is empty,
  // and substr(0, 8) then yields "" rather than throwing.
  return PasswordInnerHash(Password, stored.substr(0, 8));
}

void ProtocolFixture::LogIn(const std::string& Name, const std::string& Password) {
  TStringList s;
  s.AddPair("Response", "Session");
  s.AddPair("PNum", "1");
  s.AddPair("Version", kDVVersion);
  s.AddPair("PC", "PC-" + session_->id);
  ProcessPacket(*session_, s, true);
  // The hand-built Session message used number 1, so the two sent below get 2 and 3.
  pnum_ = 1;
  Send({{"Response", "LoginRequest"}, {"Player", Name}});
  Send({{"Response", "Login"},
        {"Player", Name},
        {"Hash", InnerHash(Name, Password)},
        {"NextHash", MakePasswordHash(Password)}});
}

// A transfer between a player and the house leaves this sum unchanged: 1000 and 0 become 900 and
// 100. Chips in play are not counted.
TMoney ProtocolFixture::MoneyTotal() const {
  TMoney total = HouseAccounts.MasterBalance();
  for (int i = 0; i < AccountList.Count(); ++i)
    if (auto a = AccountList.GetIndexObject<TAccountData>(i)) total += a->Balance();
  return total;
}

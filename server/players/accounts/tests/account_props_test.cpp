// The account property table: its lists have the right names in the right
// order, the validators answer the first failing rule with its exact text
// (every stored amount included, so a mistyped balance can never empty into
// Master), SaveTo converts and books balances against Master, and a loaded
// table round-trips the account into its PlayerUpdate record.
#include <gtest/gtest.h>

#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

// Fixture for the property table. Valid fills in the few fields whose defaults do not pass, so a
// test can spoil one field and know which rule must answer.
class AcctProps : public AccountsFixture {
 protected:
  // A table that passes both validators.
  void Valid(TAcctSettings& s) {
    s.Player.Value = "Alice";
    s.Email.Value = "alice@example.org";
    s.Avatar.Value = "1";
  }
};

// Fixes the size of each list and the names at chosen places, since records are read and written
// by position. The table has more records than any single list names.
TEST_F(AcctProps, ListsHaveTheirNamesInOrder) {
  TAcctSettings s;
  EXPECT_EQ(s.DBList.Count(), 42u);
  EXPECT_EQ(s.GridList.Count(), 42u);
  EXPECT_EQ(s.EditList.Count(), 43u);
  EXPECT_EQ(s.APIList.Count(), 48u);
  EXPECT_EQ(s.Records().size(), 49u);
  EXPECT_EQ(s.DBList.Names(0), "Player");
  EXPECT_EQ(s.DBList.Names(41), "TFees2");
  EXPECT_EQ(s.GridList.Names(1), "Online");
  EXPECT_EQ(s.EditList.Names(6), "Password");
  EXPECT_EQ(s.APIList.Names(6), "PW");
  EXPECT_EQ(s.APIList.Names(47), "SessionID");
  // The look-up ignores case and hands back the address of the table's own record, not a copy, so
  // an edit through a list changes the table.
  EXPECT_EQ(s.DBList.Find("balance2"), &s.Balance2);
  EXPECT_EQ(s.Gender.PickList, "Male|Female|Unspecified");
  EXPECT_EQ(s.Gender.Value, "Unspecified");
  EXPECT_EQ(s.Suspend.Value, "0000-00-00 00:00");
  // Sixteen characters is the length of a YYYY-MM-DD HH:MM stamp.
  EXPECT_EQ(s.LastReset.Value.size(), 16u);
  EXPECT_TRUE(s.Balance.isNum());
  EXPECT_TRUE(s.Gender.isStr());
  EXPECT_EQ(AccountColumns().size(), 42u);
}

TEST_F(AcctProps, DefaultsTakeTheStartingBalances) {
  // The starting balances must be set before the table is built, because the constructor reads
  // them into the defaults.
  Setting::BalanceStarting.SetcValue(WholeMoney(1000));
  Setting::BalanceStarting2.SetcValue(WholeMoney(5) + 5000);
  TAcctSettings s;
  EXPECT_EQ(s.Balance.Value, "1000");
  EXPECT_EQ(s.Balance2.Value, "5.50");
  s.Balance.Value = "1";
  // Puts the defaults back over edited values: the typed "1" becomes "1000" again.
  s.ResetDefaults();
  EXPECT_EQ(s.Balance.Value, "1000");
}

// The accepted form is eight characters, a dash and 64 more. One character too few at the end, or
// a colon for the dash, fails; PasswordToHash must produce a text that passes the same check.
TEST_F(AcctProps, HashForm) {
  TAcctSettings s;
  s.PasswordHash.Value = "0a1b2c3d-" + std::string(64, 'f');
  EXPECT_TRUE(s.HashOK());
  s.PasswordHash.Value = "0a1b2c3d-" + std::string(63, 'f');
  EXPECT_FALSE(s.HashOK());
  s.PasswordHash.Value = "0a1b2c3d:" + std::string(64, 'f');
  EXPECT_FALSE(s.HashOK());
  s.Password.Value = "secret";
  s.PasswordToHash();
  EXPECT_TRUE(s.HashOK());
}

TEST_F(AcctProps, Validate1FirstFailingRule) {
  // Only "me.png" exists for this test, so "none.png" can fail without touching the disk.
  AccountHooks().AvatarFileExists = [](const std::string& f) { return f == "me.png"; };
  struct Case {
    // A pointer to member lets each row name the field it spoils, so one loop serves fields of
    // every kind.
    TAcctProp TAcctSettings::*field;
    std::string value;
    const char* message;
  };
  // Lengths are tried just past their limits: 2 and 13 for the name range of 3 to 12, 16 for a
  // title of 15, 51 for a level of 50. Avatar 0 means a file of one's own and so needs a file
  // name, while a file name that is given must exist even when the index is 1.
  const Case cases[] = {
      {&TAcctSettings::Note, "two\nlines", "Invalid line terminator character in Note"},
      {&TAcctSettings::Balance2, "1\r", "Invalid line terminator character in Balance2"},
      {&TAcctSettings::Player, "ab", "Player name must from 3 to 12 characters in length"},
      {&TAcctSettings::Player, "abcdefghijklm", "Player name must from 3 to 12 characters in length"},
      {&TAcctSettings::Player, "bad name", "Player name may only contain letters, numbers, dashes, and underscores"},
      {&TAcctSettings::Player, "dEALER", "dEALER is a reserved player name"},
      {&TAcctSettings::Title, "0123456789abcdef", "Title cannot exceed 15 characters in length"},
      {&TAcctSettings::Level, std::string(51, 'x'), "Level cannot exceed 50 characters in length"},
      {&TAcctSettings::Email, "", "Email address is invalid or incomplete"},
      {&TAcctSettings::Email, "a@b", "Email address is invalid or incomplete"},
      {&TAcctSettings::Avatar, "65", "Avatar index must be from 0 to 64"},
      {&TAcctSettings::Avatar, "x", "Avatar index must be from 0 to 64"},
      {&TAcctSettings::Avatar, "0", "Must specify an avatar file when avatar index is 0"},
      {&TAcctSettings::AvatarFile, "none.png", "Avatar file not found"},
      {&TAcctSettings::Custom3, std::string(101, 'c'), "Custom field 3 exceeds 100 character limit"},
      {&TAcctSettings::Note, std::string(251, 'n'), "Note exceeds 250 character limit"},
  };
  for (const auto& c : cases) {
    TAcctSettings s;
    Valid(s);
    (s.*c.field).Value = c.value;
    EXPECT_EQ(s.Validate1(true, false), c.message) << c.value;
  }
  TAcctSettings ok;
  Valid(ok);
  EXPECT_EQ(ok.Validate1(true, false), "");
  // Length counts characters and not bytes: this name has 9 characters but 13 bytes in UTF-8,
  // which would break the limit of 12.
  ok.Player.Value = "Ünïcødé_1";
  EXPECT_EQ(ok.Validate1(true, false), "");
  Setting::AllowUnicodeNames.SetbValue(false);
  EXPECT_EQ(ok.Validate1(true, false), "Player name may only contain ASCII letters, numbers, dashes, and underscores");
  // With the first argument false the name rules are skipped, so a name refused a moment ago
  // passes.
  EXPECT_EQ(ok.Validate1(false, false), "");
  Setting::PlayerNameMin.SetiValue(5);
  // Four plain letters pass the character rule and fail only the raised minimum of 5.
  ok.Player.Value = "abcd";
  EXPECT_EQ(ok.Validate1(true, false), "Player name must from 5 to 12 characters in length");
}

TEST_F(AcctProps, Validate1DuplicateEmail) {
  auto* other = new TAccountData("Bob");
  other->SetEmail("ALICE@example.org");
  ASSERT_TRUE(AccountList.AddKeyObject("Bob", other));
  TAcctSettings s;
  Valid(s);
  // The second argument turns the duplicate check on. Bob's address differs from Alice's in case
  // alone and still counts as the same.
  EXPECT_EQ(s.Validate1(true, true), "Email address already used by another player");
  EXPECT_EQ(s.Validate1(true, false), "");
}

TEST_F(AcctProps, Validate2FirstFailingRule) {
  struct Case {
    TAcctProp TAcctSettings::*field;
    const char* value;
    const char* message;
  };
  // Amounts must parse completely: a decimal comma, a letter O among the digits or an empty text
  // is refused. 99999999999999999 has only digits, but times 10000 it is about 1e21, beyond the
  // 9.2e18 that 64 bits hold. Logins takes whole numbers from zero up.
  const Case cases[] = {
      {&TAcctSettings::Permissions, "VIP,ABCDEFGHIJKLMNOP", "Permissions contains invalid token"},
      {&TAcctSettings::Permissions, "-VIP", "Permissions contains invalid token"},
      {&TAcctSettings::Tickets, "a b", "Tickets contains invalid token"},
      {&TAcctSettings::Balance, "12,50", "Balance is not a valid number"},
      {&TAcctSettings::Balance, "", "Balance is not a valid number"},
      {&TAcctSettings::Balance2, "1O0", "Balance2 is not a valid number"},
      {&TAcctSettings::Balance2, "99999999999999999", "Balance2 is not a valid number"},
      {&TAcctSettings::ERake, "x", "ERake is not a valid number"},
      {&TAcctSettings::ERake2, "x", "ERake2 is not a valid number"},
      {&TAcctSettings::PRake, "x", "PRake is not a valid number"},
      {&TAcctSettings::PRake2, "x", "PRake2 is not a valid number"},
      {&TAcctSettings::TFees, "x", "TFees is not a valid number"},
      {&TAcctSettings::TFees2, "x", "TFees2 is not a valid number"},
      {&TAcctSettings::Logins, "-1", "Logins is not a valid number"},
      {&TAcctSettings::Logins, "1.5", "Logins is not a valid number"},
      {&TAcctSettings::FirstLogin, "2024-13-01 00:00", "First Login must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastLogin, "yesterday", "Last Login must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastReset, "", "Last Reset must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastReset2, "2024-01-01", "Last Reset2 must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::Suspend, "soon", "Suspend date must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::Chat, "yes", "Chat date must in the form: YYYY-MM-DD HH:MM"},
  };
  for (const auto& c : cases) {
    TAcctSettings s;
    Valid(s);
    (s.*c.field).Value = c.value;
    EXPECT_EQ(s.Validate2(), c.message) << c.value;
  }
  TAcctSettings ok;
  Valid(ok);
  // An empty item between commas is tolerated, although a malformed token is not.
  ok.Permissions.Value = "VIP,,Gold";
  // This stamp is accepted for Suspend although it is no calendar date, while First Login refuses
  // a month 13.
  ok.Suspend.Value = "9999-99-99 99:99";
  ok.Chat.Value = "2030-01-01 10:00";
  // A negative balance is a valid number, since debits may leave one.
  ok.Balance.Value = "-12.5";
  EXPECT_EQ(ok.Validate2(), "");
}

TEST_F(AcctProps, SaveToConvertsAndBooksAgainstMaster) {
  ASSERT_TRUE(Load());
  AccountsManager.StopWriter();
  TAccountData a("Cleo");
  a.IncBalance(WholeMoney(100), "seed");
  // Charges the seed to Master so that players and house start at a sum of zero, which the save
  // must then preserve.
  HouseAccounts.IncMasterBalance(-WholeMoney(100), "seed");
  // Drops the lines from the seeding, so the first two events below belong to the save.
  Captured().Clear();
  TAcctSettings s;
  s.LoadFrom(a, false);
  s.Balance.Value = "150";
  s.Gender.Value = "FEMALE";
  s.Chat.Value = "Yes";
  s.RealName.Value = "  " + std::string(60, 'r') + " ";
  // SaveTo does not validate: text that is no number is stored as 0 here, so Validate2 has to run
  // first.
  s.Logins.Value = "x";
  // With the flag true every field is written, marked or not. Raising 100 to 150 books +50 on the
  // account and -50 on Master, taking Master from -100 to -150.
  s.SaveTo(a, true, "admin", "raise");
  EXPECT_EQ(a.Balance(), WholeMoney(150));
  EXPECT_EQ(HouseAccounts.MasterBalance(), -WholeMoney(150));
  EXPECT_EQ(HouseAccounts.PlayerBalance() + HouseAccounts.MasterBalance(), 0);
  EXPECT_EQ(a.Gender(), "Female");
  // The pick-list spelling is written back into the table as well, so the record and the account
  // agree.
  EXPECT_EQ(s.Gender.Value, "Female");
  // The chat word is matched exactly: "Yes" is neither "yes" nor a date and falls back to the zero
  // stamp.
  EXPECT_EQ(a.Chat(), "0000-00-00 00:00");
  // Blanks are trimmed before the cut to 50; the other order would spend two of the places on
  // leading blanks.
  EXPECT_EQ(a.RealName(), std::string(50, 'r'));
  EXPECT_EQ(a.Logins(), 0);
  auto ev = Captured().Events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0], "Account|Cleo set balance 150 net +50 (admin: raise)");
  EXPECT_EQ(ev[1], "House|Master -50 balance -150 (admin Cleo)");

  TAcctSettings t;
  t.LoadFrom(a, false);
  t.Gender.Value = "robot";
  t.Chat.Value = "yes";
  t.SaveTo(a, false, "x", "");  // nothing marked: nothing written
  EXPECT_EQ(a.Gender(), "Female");
  // With the flag false only marked fields are written. The unknown gender now falls back to
  // "Unspecified", and the lower-case "yes" is kept.
  t.Gender.canEdit = t.Chat.canEdit = true;
  t.SaveTo(a, false, "x", "");
  EXPECT_EQ(a.Gender(), "Unspecified");
  EXPECT_EQ(a.Chat(), "yes");
}

TEST_F(AcctProps, LoadFromAndDBSaveRoundTrip) {
  TAccountData a("Dan");
  // 2500 units are a quarter, so the balance is 3.25 and needs no rounding in the table.
  a.LoadBalance(WholeMoney(3) + 2500);
  a.SetPermissions("b,a");
  a.SetChipsAccept2(false);
  a.SetAvatar(7);
  a.SetCustom(5, "five");
  TAcctSettings s;
  s.LoadFrom(a, false);
  // The password field stays empty after a load, so the table cannot show or send back a password.
  EXPECT_EQ(s.Password.Value, "");
  EXPECT_EQ(s.LoggedIn.Value, "No");
  EXPECT_EQ(s.Balance.Value, "3.25");
  EXPECT_EQ(s.ChipsAccept2.Value, "No");
  EXPECT_EQ(s.Permissions.Value, "a, b");
  auto rec = s.DBSave();
  // The record kind and then 42 columns, so index 10 is the tenth name in DBList.
  ASSERT_EQ(rec.size(), 43u);
  EXPECT_EQ(rec[0], "PlayerUpdate");
  EXPECT_EQ(rec[10], "3.25");
  EXPECT_EQ(rec[29], "7");
  EXPECT_EQ(rec[35], "five");

  // The hook answers both currencies at once: 9 whole and 2 units. Only RingChips is marked, so
  // the second amount must not reach the table.
  AccountHooks().RingGamesInPlay = [](const std::string&) { return std::array<TMoney, 2>{WholeMoney(9), 2}; };
  AccountHooks().PlayerSessionID = [](const std::string& p) { return p + "-S1"; };
  s.RingChips.apiInclude = s.SessionID.apiInclude = true;
  // Passing true also fills the fields that depend on live play, but just those whose apiInclude
  // was set beforehand.
  s.LoadFrom(a, true);
  EXPECT_EQ(s.RingChips.Value, "9");
  EXPECT_EQ(s.RingChips2.Value, "");  // not asked for
  EXPECT_EQ(s.SessionID.Value, "Dan-S1");
}

}  // namespace

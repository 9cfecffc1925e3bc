// A new account's name, password and e-mail are refused with the first
// failing rule's text in the caller's language slot: name length against the
// minimum-length setting and the fixed 12, name characters by the Unicode
// setting, the reserved names of every slot in use (and only those), a blank
// password, and a long or malformed e-mail. Without the name check only the
// password and e-mail rules apply.
#include <gtest/gtest.h>

#include <string>

#include "server/core/language_table.h"
#include "server/core/new_account.h"
#include "server/core/settings_table.h"

namespace {

class NewAccountTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Setting::PlayerNameMin.SetsValue(Setting::PlayerNameMin.Default());
    Setting::AllowUnicodeNames.SetsValue(Setting::AllowUnicodeNames.Default());
    Setting::Language1.SetbValue(false);
    LangVar(lkReservedDealer).SetValue(1, "");
    LangVar(lkAccountNameChar).SetValue(1, "");
  }
};

TEST_F(NewAccountTest, FirstFailingRuleWins) {
  struct Case {
    const char* player;
    const char* password;
    std::string email;
    bool checkName;
    std::string error;
  };
  const std::string ok = "a@b.c";
  const Case cases[] = {
      {"Bob", "pw", ok, true, ""},
      {"Bo", "pw", ok, true, "Player name must from 3 to 12 characters in length"},
      {"ThirteenChars", "pw", ok, true, "Player name must from 3 to 12 characters in length"},
      {"Twelve_Chars", "pw", ok, true, ""},
      {"Bob Smith", "pw", ok, true, "Player name may only contain letters, numbers, dashes, and underscores"},
      {"Bob!", "pw", ok, true, "Player name may only contain letters, numbers, dashes, and underscores"},
      {"Jörg-Ölund", "pw", ok, true, ""},
      {"dealer", "pw", ok, true, "dealer is a reserved player name"},
      {"SYSTEM", "pw", ok, true, "SYSTEM is a reserved player name"},
      {"Dealer", "", ok, true, "Dealer is a reserved player name"},
      {"Bob", "", "", true, "Password cannot be blank"},
      {"Bob", "pw", std::string(95, 'x') + "@b.com", true,
       "Email address cannot exceed 100 characters in length"},
      {"Bob", "pw", "", true, "Email address is invalid or incomplete"},
      {"Bob", "pw", "a@b", true, "Email address is invalid or incomplete"},
      {"Bob", "pw", "a.b", true, "Email address is invalid or incomplete"},
      // Without the name check a reserved or malformed name passes.
      {"Dealer !", "pw", ok, false, ""},
      {"", "", ok, false, "Password cannot be blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    EXPECT_EQ(ValidateNewAccount(c.player, c.password, c.email, 0, c.checkName), c.error);
  }
}

TEST_F(NewAccountTest, SettingsDriveLengthAndCharacters) {
  Setting::PlayerNameMin.SetiValue(1);
  EXPECT_EQ(ValidateNewAccount("B", "pw", "a@b.c", 0, true), "");
  EXPECT_EQ(ValidateNewAccount("ThirteenChars", "pw", "a@b.c", 0, true),
            "Player name must from 1 to 12 characters in length");
  Setting::AllowUnicodeNames.SetbValue(false);
  EXPECT_EQ(ValidateNewAccount("Jörg", "pw", "a@b.c", 0, true),
            "Player name may only contain letters, numbers, dashes, and underscores");
  EXPECT_EQ(ValidateNewAccount("Bob_1-x", "pw", "a@b.c", 0, true), "");
}

TEST_F(NewAccountTest, ReservedNamesOfTheSlotsInUse) {
  // Slot 1 in use: its own translation reserves "Croupier"; slot 0 (not in
  // use while a custom slot is on) no longer reserves "Dealer".
  LangVar(lkReservedDealer).SetValue(1, "Croupier");
  LangVar(lkAccountNameChar).SetValue(1, "Bad characters");
  Setting::Language1.SetbValue(true);
  EXPECT_EQ(ValidateNewAccount("croupier", "pw", "a@b.c", 1, true), "croupier is a reserved player name");
  EXPECT_EQ(ValidateNewAccount("Dealer", "pw", "a@b.c", 1, true), "");
  // A blank translation of a slot in use reserves nothing.
  EXPECT_EQ(ValidateNewAccount("System", "pw", "a@b.c", 1, true), "");
  // The message comes in the caller's slot.
  EXPECT_EQ(ValidateNewAccount("B b", "pw", "a@b.c", 1, true), "Bad characters");
}

}  // namespace

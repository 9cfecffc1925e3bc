// Proves how the console and the API treat the settings: which ones each may
// change and when, which changes refresh the directory listing, what the
// console shows for a value, and the site-news stamp; and the per-currency
// money rules read from the settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/core/currency_rules.h"
#include "server/core/global_var.h"
#include "server/core/settings_console.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "server/core/time_text.h"

namespace {

// The settings and GlobalVar are shared by the whole process, so every test's changes are undone
// here: the settings return to their starting values and the server counts as stopped again.
class SettingsConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CreateSystemSettings();
    GlobalVar.SetRunning(false);
  }
};

// Each negated result adds 0 or 1, so the totals count locked settings, and one setting may count
// in several. Adding a setting that is locked in some way moves a total.
TEST_F(SettingsConsoleTest, Classification) {
  int consoleLocked = 0, apiLocked = 0, liveLocked = 0;
  for (TSysVar* s : AllSystemSettings()) {
    consoleLocked += !IsConsoleEditable(*s);
    apiLocked += !IsAPIEditable(*s);
    liveLocked += !IsLiveEditable(*s);
  }
  EXPECT_EQ(consoleLocked, 15);
  EXPECT_EQ(apiLocked, 2);
  EXPECT_EQ(liveLocked, 22);
  EXPECT_FALSE(IsConsoleEditable(Setting::SSLPassword));
  EXPECT_TRUE(IsConsoleEditable(Setting::SiteName));
  EXPECT_FALSE(IsAPIEditable(Setting::LogAPIExempt));
  EXPECT_FALSE(IsLiveEditable(Setting::SecondaryCurrency));
  EXPECT_TRUE(IsLiveEditable(Setting::MaxSessions));
}

// Each step adds one condition, so the order matters: running is enough for DirListing itself even
// while it is off, but SiteName counts only once the listing is on too.
TEST_F(SettingsConsoleTest, AffectsListing) {
  EXPECT_FALSE(AffectsListing(Setting::DirListing));  // server stopped
  GlobalVar.SetRunning(true);
  EXPECT_TRUE(AffectsListing(Setting::DirListing));
  EXPECT_FALSE(AffectsListing(Setting::SiteName));  // listing off
  Setting::DirListing.SetsValue("yes");
  EXPECT_TRUE(AffectsListing(Setting::SiteName));
  EXPECT_TRUE(AffectsListing(Setting::MaxSessions));
  EXPECT_FALSE(AffectsListing(Setting::SiteFAQ));
}

TEST_F(SettingsConsoleTest, DisplayValue) {
  EXPECT_EQ(DisplayValue(Setting::AdminHash), "");  // empty value
  Setting::AdminHash.SetsValue("ABCDEF01-00");
  // The mask is 10 asterisks for an 11-character value, so it does not follow the length.
  EXPECT_EQ(DisplayValue(Setting::AdminHash), "**********");
  Setting::SiteNews.SetsValue("héllo");
  // "é" takes two bytes in UTF-8, so counting bytes would give 6.
  EXPECT_EQ(DisplayValue(Setting::SiteNews), "Chars: 5");
  EXPECT_EQ(DisplayValue(Setting::ChatEmoticons), "Chars: 99");  // ten lines with CR LF
  EXPECT_EQ(DisplayValue(Setting::MaxSessions), "500");
  std::string all = DisplayValue(Setting::LocalIP);
  // Only the start and the last character are checked, because the addresses in between depend on
  // the machine.
  EXPECT_EQ(all.rfind("All (127.0.0.1", 0), 0u) << all;
  EXPECT_EQ(all.back(), ')');
  Setting::LocalIP.SetsValue("10.0.0.5");
  EXPECT_EQ(DisplayValue(Setting::LocalIP), "10.0.0.5");
}

TEST_F(SettingsConsoleTest, StampSiteNewsDate) {
  setenv("TZ", "UTC", 1);
  tzset();
  // Read on both sides of the stamp, since the clock may move on to a new text between the calls.
  std::string before = DateTimeText(16, Now());
  StampSiteNewsDate();
  std::string stamp = Setting::SiteNewsDate.sValue();
  std::string after = DateTimeText(16, Now());
  EXPECT_EQ(stamp.size(), 16u);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
}

// Each setting is switched on for one currency only, so a function that read the other currency's
// setting would fail here. True selects the primary currency.
TEST_F(SettingsConsoleTest, CurrencyRules) {
  Setting::BalanceNegative2.SetbValue(true);
  Setting::AllowTransfers.SetbValue(true);
  EXPECT_FALSE(NegativeBalanceAllowed(true));
  EXPECT_TRUE(NegativeBalanceAllowed(false));
  EXPECT_TRUE(TransfersAllowed(true));
  EXPECT_FALSE(TransfersAllowed(false));
}

TEST_F(SettingsConsoleTest, MoneyTemplates) {
  Setting::FormatPrimary.SetsValue("$%1% (%1%)");
  Setting::FormatSecondary.SetsValue("Chips");
  // Amounts are in ten-thousandths, so 125000 is 12.50. Only the first %1% is replaced.
  EXPECT_EQ(FormatMoney(true, 125000), "$12.50 (%1%)");
  EXPECT_EQ(FormatMoney(false, 125000), "Chips");
  EXPECT_EQ(FormatMoneyText("1/2", true), "$1/2 (%1%)");
  // Without a place holder FormatMoney gives the template alone, while FormatMoneyText gives the
  // text alone.
  EXPECT_EQ(FormatMoneyText("1/2", false), "1/2");
  Setting::FormatPrimary.SetsValue("%1%");
  EXPECT_EQ(FormatMoney(true, -30000), "-3");
}

}  // namespace

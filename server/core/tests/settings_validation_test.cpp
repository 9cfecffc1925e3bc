// Proves the rules every setting value must obey, with their exact messages:
// the number and money ranges, the cross-setting rules (which read Booleans
// as every reader does, so "yes" counts as on), the distinct-port rule with
// the port bounds 1 to 65535, the Internet address rule, and the text rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "server/core/settings_table.h"
#include "server/core/settings_validation.h"
#include "server/core/system_db.h"

namespace {

// Finds a setting by its exact key and returns the shared object itself, not a copy, so a value
// set through the result is what the validation rules read when they look at other settings.
TSysVar& SettingByKey(const std::string& key) {
  for (TSysVar* s : AllSystemSettings())
    if (s->Key() == key) return *s;
  // A mistyped key in the table must not pass unnoticed. The exception leaves the test body, so
  // the test fails and the rows after the bad one are not run.
  throw std::runtime_error("no setting " + key);
}

// Puts the settings back after each test, so that values given to the last row of a table do not
// reach the next test. TearDown runs once per test, not once per row, which is why the table loop
// also resets for itself.
class ValidationTest : public ::testing::Test {
 protected:
  // The store is not open here: values change in memory only.
  void TearDown() override { CreateSystemSettings(); }
};

// One row of the rules table: the state to set up, the setting under test with its proposed value,
// and the message expected. An empty message means that the value is accepted.
struct Case {
  // These are stored without being validated, so a row can build a state that the rules would
  // refuse. EnableAPI is given as "Yes" with no API password, for example, although validating
  // that same change gives an error.
  std::vector<std::pair<std::string, std::string>> given;  // other settings
  // The value is only proposed: it is handed to the rule and the loop never stores it. The error
  // is the whole text, so a changed word or full stop in a message fails its row.
  std::string key, value, error;
};

// Some number rows show more than a range. "12abc" is refused although 12 lies within 10 to 60, so
// the whole text must be a number. ConnectionSweep takes 0 but refuses 1, so 0 is accepted outside
// the 2 to 120 that its message names. An empty WebRightSize gets the range message, whereas an
// empty AvatarCount passes until AvatarGraphic is set.
TEST_F(ValidationTest, RulesAndMessages) {
  // Used both as the proposed value and at the end of the expected message, so the rule has to
  // report the path exactly as given. The rows hold only while no such file exists.
  const std::string missing = "/nonexistent-dir/x.png";
  const Case cases[] = {
      // Number ranges: out of range and not a number give the same message.
      {{}, "ChopSeconds", "9", "Value for Player chop seconds must be from 10 to 60"},
      {{}, "ChopSeconds", "abc", "Value for Player chop seconds must be from 10 to 60"},
      {{}, "ChopSeconds", "12abc", "Value for Player chop seconds must be from 10 to 60"},
      {{}, "ChopSeconds", "60", ""},
      {{}, "AllInPause", "11", "Value for All-in pause seconds must be from 0 to 10"},
      {{}, "BadPasswordMax", "1001", "Value for Bad password max must be from 0 to 1000"},
      {{}, "BalanceReset2", "-1", "Value for Secondary balance reset minutes must be from 0 to 999999"},
      {{}, "CallbackTimer", "100000000", "Value for Timer must be from 0 to 99999999"},
      {{}, "ConnectionSweep", "0", ""},
      {{}, "ConnectionSweep", "1", "Value for Connection sweep minutes must be from 2 to 120"},
      {{}, "MaxSessions", "1000001", "Value for Max sessions must be from 0 to 1000000"},
      {{}, "WebRightSize", "", "Value for Right size must be from 0 to 1000000"},
      {{}, "InviteSeconds", "121", "Value for Table invite seconds must be from 10 to 120"},
      {{}, "LogErrorDupes", "3601", "Value for Log Error Dupes must be from 0 to 3600"},
      {{}, "MaxDisconMinutes", "0", "Value for Max disconnect minutes must be from 1 to 60"},
      {{}, "PlayerNameMin", "11", "Value for Minimum name length must be from 1 to 10"},
      {{}, "PSCardDeck", "5", "Value for Card deck must be from 1 to 4"},
      {{}, "RebuySeconds", "31", "Value for Rebuy seconds must be from 0 to 30"},
      {{}, "RunTwiceSeconds", "4", "Value for Run-it-twice seconds must be from 5 to 60"},
      {{}, "ShowdownSeconds", "16", "Value for Showdown seconds must be from 0 to 15"},
      {{}, "TableBannerOffset", "-101", "Value for Table banner offset must be from -100 to 100"},
      {{}, "TableBannerOffset", "-100", ""},
      {{}, "TourneyStartSeconds", "9", "Value for Tournament start seconds must be from 10 to 300"},
      {{}, "WebMinHeight", "599", "Value for Minimum client height must be from 600 to 1000000"},
      {{}, "WebMinWidth", "799", "Value for Minimum client width must be from 800 to 1000000"},
      // Ports: any valid port number.
      {{}, "SMTPPort", "465", ""},
      {{}, "SMTPPort", "25000", ""},
      {{}, "SMTPPort", "65535", ""},
      {{}, "SMTPPort", "65536", "Value for Host port must be from 1 to 65535"},
      {{}, "SMTPPort", "0", "Value for Host port must be from 1 to 65535"},
      {{{"SSL", "No"}}, "WSSPort", "80", ""},
      {{{"SSL", "No"}}, "WSSPort", "junk", ""},
      {{{"SSL", "Yes"}}, "WSSPort", "80", "WSS port must be different than HTTP port"},
      {{{"SSL", "yes"}}, "WSSPort", "8080", "WSS port must be different than WS port"},
      {{{"SSL", "Yes"}}, "WSSPort", "443", "WSS port must be different than HTTPS port"},
      {{{"SSL", "Yes"}}, "WSSPort", "8443", ""},
      {{{"SSL", "Yes"}}, "WSSPort", "30000", ""},
      {{{"SSL", "Yes"}}, "HTTPSPort", "8443", "HTTPS port must be different than WSS port"},
      {{{"SSL", "Yes"}}, "HTTPSPort", "70000", "Value for HTTPS port must be from 1 to 65535"},
      // Money ranges.
      {{}, "SeatOpacity", "0.04", "Value for Seat opacity must be from 0.05 to 1"},
      {{}, "SeatOpacity", "x", "Value for Seat opacity must be from 0.05 to 1"},
      {{}, "SeatEmptyOpacity", "1", ""},
      {{}, "SeatEmptyOpacity", "0.05", ""},
      {{}, "BalanceStarting", "2000000000",
       "Value for Starting primary balance must be from -1000000000 to 1000000000"},
      // Cross-setting rules.
      {{{"AllowBalanceResets", "Yes"}},
       "BalanceStarting",
       "0",
       "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" is enabled."},
      {{{"AllowBalanceResets", "yes"}}, "BalanceStarting", "5", ""},
      {{{"AllowBalanceResets2", "YES"}},
       "BalanceStarting2",
       "-1",
       "Starting secondary balance must be greater than 0 when \"Allow secondary balance resets\" is enabled."},
      {{{"BalanceNegative", "Yes"}},
       "AllowBalanceResets",
       "Yes",
       "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" is enabled."},
      {{{"BalanceStarting", "0"}},
       "AllowBalanceResets",
       "yes",
       "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance resets\" "
       "feature."},
      {{{"BalanceStarting", "0"}}, "AllowBalanceResets", "No", ""},
      {{{"BalanceNegative2", "Yes"}},
       "AllowBalanceResets2",
       "Yes",
       "Cannot enable \"Allow secondary balance resets\" when \"Allow negative secondary balance\" is enabled."},
      {{{"BalanceStarting2", "0"}},
       "AllowBalanceResets2",
       "Yes",
       "\"Starting secondary balance\" value must be greater than 0 to enable the \"Allow secondary balance "
       "resets\" feature."},
      {{{"BalanceNegative", "Yes"}},
       "AllowTransfers",
       "yes",
       "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary balance\" is enabled."},
      {{{"BalanceNegative2", "Yes"}},
       "AllowTransfers2",
       "Yes",
       "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative secondary balance\" is "
       "enabled."},
      {{{"AllowTransfers", "Yes"}, {"AllowBalanceResets", "Yes"}},
       "BalanceNegative",
       "Yes",
       "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency transfers\" is enabled."},
      {{{"AllowBalanceResets", "Yes"}},
       "BalanceNegative",
       "yES",
       "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" is enabled."},
      {{{"AllowTransfers2", "Yes"}},
       "BalanceNegative2",
       "Yes",
       "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency transfers\" is "
       "enabled."},
      {{{"AllowBalanceResets2", "Yes"}},
       "BalanceNegative2",
       "Yes",
       "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary balance resets\" is enabled."},
      {{}, "AllowPasswordRecovery", "Yes",
       "You must fill in the SMTP settings to enable the \"Allow password recovery\" option"},
      {{{"SMTPHost", "mail.example.org"}}, "AllowPasswordRecovery", "Yes", ""},
      {{}, "ValidateEmails", "yes",
       "You must fill in the SMTP settings to enable the \"Validate email addresses\" option"},
      {{{"EnableAPI", "Yes"}}, "APIHash", "",
       "You must specify an API Password if you want to enable the API feature"},
      {{}, "APIHash", "", ""},
      {{}, "EnableAPI", "Yes", "You must specify an API Password when the API feature is enabled"},
      {{}, "APIPath", "", "API path cannot be blank"},
      {{}, "APIPath", "Admin", "API path cannot use reserved string"},
      {{}, "APIPath", "SOURCE", "API path cannot use reserved string"},
      {{}, "APIPath", "myapi", ""},
      {{}, "AvatarGraphic", missing, "Avatar graphic file not found: " + missing},
      {{}, "ChipGraphic", missing, "Chip graphic file not found: " + missing},
      {{}, "LoaderGraphic", missing, "Loader graphic file not found: " + missing},
      {{}, "TableGraphic", missing, "Table graphic file not found: " + missing},
      {{}, "TableGraphicFinal", missing, "Final table graphic file not found: " + missing},
      {{}, "TableGraphic", "", ""},
      {{{"AvatarGraphic", "avatars.png"}}, "AvatarCount", "",
       "You must specify an Avatar Count value when Avatar Graphic is set"},
      {{}, "AvatarCount", "", ""},
      {{}, "AvatarCount", "65", "Value for Avatar count must be from 1 to 64"},
      {{{"CallbackEnable", "Yes"}}, "CallbackURL", "  ",
       "Must specify a URL or enable logging when Callback Events are enabled"},
      {{{"CallbackEnable", "Yes"}, {"CallbackFileSave", "Yes"}}, "CallbackURL", "", ""},
      {{{"DirListing", "Yes"}}, "InternetURL", "172.20.1.5", "Cannot use a local area network address for Internet IP"},
      {{{"DirListing", "Yes"}}, "InternetURL", "172.32.0.1", ""},
      {{{"DirListing", "Yes"}}, "InternetURL", "poker.example.org", ""},
      {{{"DirListing", "Yes"}}, "InternetURL", "",
       "You must specify a valid Internet IP address to use the Directory Listing option"},
      {{{"DirListing", "Yes"}}, "InternetURL", "Error",
       "You must specify a valid Internet IP address to use the Directory Listing option"},
      {{}, "InternetURL", "", ""},
      {{}, "InternetURL", " 127.0.0.1 ", "Cannot use a 127.0.0.1 localhost address for Internet IP"},
      {{}, "InternetURL", "10.1.2.3", "Cannot use a local area network address for Internet IP"},
      {{}, "InternetURL", "192.168.0.9", "Cannot use a local area network address for Internet IP"},
      {{}, "InternetURL", "172.15.0.1", ""},
      {{}, "DirListing", "yes", "You must specify a valid Internet IP address to use the Directory Listing option"},
      {{{"InternetURL", "203.0.113.7"}}, "DirListing", "Yes", ""},
      {{}, "DirListing", "No", ""},
      {{}, "FontFamily", " ", "Default font settings cannot be blank"},
      {{}, "FontSizeSmall", "", "Default font settings cannot be blank"},
      {{}, "FormatSecondary", "$", "Missing %1% place holder in Secondary currency format"},
      {{}, "FormatPrimary", "$%1%", ""},
      {{}, "LobbyChatPermission", "-", "Invalid Lobby Chat Permission token"},
      {{}, "LobbyChatPermission", "ABCDEFGHIJKLMNOP", "Invalid Lobby Chat Permission token"},
      {{}, "LobbyChatPermission", "-VIP", ""},
      {{}, "LobbyChatPermission", "", ""},
      {{}, "LocalIP", "", "No Local IP address specified"},
      {{}, "SiteName", "   ", "Site name must be from 1 to 50 characters"},
      {{}, "SiteName", std::string(51, 'x'), "Site name must be from 1 to 50 characters"},
      {{}, "SiteNewsShow", "new", "Site News Show must be set to New, Yes, or No"},
      {{}, "SiteNewsShow", "No", ""},
      {{}, "TableTextColorOn", "FFFFFFF", "Table text color values must in HTML color format: #RRGGBB"},
      {{}, "TableTextColorOff", "#FFF", "Table text color values must in HTML color format: #RRGGBB"},
      {{}, "TableTextColorOff", "#00FF00", ""},
      {{}, "ClientColorBackground", "#c9bba1", ""},
      {{}, "ChatColorObserver", "#00800G", "Observer chat color must be in HTML color format: #RRGGBB"},
      {{}, "ClientColorButton", "", "Button color must be in HTML color format: #RRGGBB"},
      {{}, "ChatColorAdmin", "red", "Admin chat color must be in HTML color format: #RRGGBB"},
      {{}, "ClientColorListDisabled", "#836E5B;x", "List disabled text color must be in HTML color format: #RRGGBB"},
      {{}, "WebSite", "www.example.org", "http prefix missing from Support web site address"},
      {{}, "WebSite", "https://example.org", ""},
      {{}, "SiteDescription", "anything at all", ""},
  };
  for (const Case& c : cases) {
    // All rows share the one check below, so a failure would otherwise not say which key and value
    // it belongs to.
    SCOPED_TRACE(c.key + " = \"" + c.value + "\"");
    // Each row must start from the defaults. The row that gives EnableAPI "Yes" expects an error
    // for an empty APIHash, and the next row expects the same empty value to pass; without this
    // reset EnableAPI would still be on and the second row would fail.
    CreateSystemSettings();
    // Applied in the order listed and before the rule runs, because the cross-setting rules read
    // these stored values.
    for (const auto& [key, value] : c.given) SettingByKey(key).SetsValue(value);
    // The rule has to judge the value passed in, not the stored one: with resets allowed,
    // BalanceStarting is refused for "0" and accepted for "5" although its stored value is the
    // default in both rows.
    EXPECT_EQ(ValidateSetting(SettingByKey(c.key), c.value), c.error);
  }
}

// Covers the upper limit of 50 from the accepted side; the table above covers 51 characters from
// the refused side.
TEST_F(ValidationTest, SiteNameCountsCharactersNotBytes) {
  std::string fifty;
  // Each "é" is two bytes in UTF-8, so the name is 50 characters but 100 bytes, and a rule that
  // counted bytes would refuse it.
  for (int i = 0; i < 50; ++i) fifty += "é";
  EXPECT_EQ(ValidateSetting(Setting::SiteName, fifty), "");
}

// The counterpart of the missing-file rows. The file is empty, so passing shows that the rule asks
// whether the file exists and not whether it holds a picture.
TEST_F(ValidationTest, ExistingGraphicPasses) {
  // A writable array, because mkstemp replaces the six X characters in place with the name it
  // chose; a string literal could not be changed.
  char path[] = "/tmp/dv-graphic-XXXXXX";
  int fd = mkstemp(path);
  // Stops here if no file was made, since the descriptor and the path would be useless to the
  // steps below.
  ASSERT_GE(fd, 0);
  // Only the name is needed from here on; closing the descriptor leaves the file in place.
  close(fd);
  // A non-fatal check, so the file is still removed below when it fails.
  EXPECT_EQ(ValidateSetting(Setting::ChipGraphic, path), "");
  std::remove(path);
}

// Each default is judged while the other settings hold their defaults too, so a new default can
// fail here through a cross-setting rule as well as through its own range.
TEST_F(ValidationTest, EveryDefaultButTheSiteNamePassesItsOwnRule) {
  // A new installation can start its game server once the site has a name.
  for (TSysVar* s : AllSystemSettings()) {
    // Comparing addresses works because the list holds pointers to the same objects that the
    // Setting names refer to. The default site name gets the length message, so it is the one
    // value an installer has to supply.
    std::string expected = s == &Setting::SiteName ? "Site name must be from 1 to 50 characters" : "";
    // Validates the declared default rather than the current value, and names the key because the
    // loop shares one check.
    EXPECT_EQ(ValidateSetting(*s, s->Default()), expected) << s->Key();
  }
}

}  // namespace

// Proves System.db and the settings built on it, looked at from outside with
// the sqlite3 tool: a fresh data folder gets Meta with only Version 7.00 and
// one Settings row per setting holding its default; stored values win; rows of
// unknown keys survive; a write through a setting is in the file at once; a
// System.db of another version or format is refused and left byte-identical;
// the console's list has its 14 headers with their settings; the readers
// read text the way every caller expects.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "support/store_test_support.h"

namespace {

// These tests run the global SystemDB and Setting objects against a System.db in a temporary
// folder and compare what the settings answer in memory with what the file holds.
// InitSystemSettings opens the store and loads the settings, so each test calls it before using
// them. Query reads and edits the file from outside, which is how a test tells a stored value from
// one kept only in memory. Because the globals outlive a test, SetUp points them at the new folder
// and TearDown puts them back.
class SystemDBTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalVar.SetDataFolder(dir_.Path()); }
  // The order matters: the fault goes first so it can't reach the close or a later test, and the
  // store closes before the settings are rebuilt, so the defaults are not written to this test's
  // file.
  void TearDown() override {
    ClearSQLiteFault();
    SystemDB.Close();
    CreateSystemSettings();  // with the store closed: every setting back to its default
  }
  std::string DBPath() const { return dir_.File("System.db"); }
  // Rows come back one per line with columns joined by a bar, so an empty value reads as a bare
  // newline. Edits go through here as well.
  std::string Query(const std::string& sql) const { return SQLiteTool(DBPath(), sql); }
  TTempDataFolder dir_;
  TStoreErrorCapture errors_;
};

TEST_F(SystemDBTest, FreshFolderGetsEveryDefault) {
  // An empty text means success and anything else is the error message. ASSERT stops the test
  // here, as the later checks mean nothing without an open store.
  ASSERT_EQ(InitSystemSettings(), "");
  EXPECT_EQ(Query("SELECT Name, Value FROM Meta;"), "Version|7.00\n");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Settings;"), "262\n");
  EXPECT_EQ(kSystemSettingCount, 262);
  struct Row {
    const char* key;
    const char* value;
  } rows[] = {
      {"SiteName", ""},         {"SitePasswordPOST", "No"},      {"SiteNewsShow", "New"},
      {"AppendPort", "Yes"},    {"AdminPath", "admin"},          {"HTTPPort", "80"},
      {"WSSPort", "8443"},      {"LocalIP", "All"},              {"MaxSessions", "500"},
      {"SameOriginPolicy", "Yes"}, {"APIPath", "api"},           {"FormatPrimary", "%1%"},
      {"BalanceStarting", "0"}, {"PlayerNameMin", "3"},          {"FontFamily", "Arial, sans-serif"},
      {"FontSizeLarge", "1.05em"}, {"ButtonRadius", "0px"},      {"SeatEmptyOpacity", "0.15"},
      {"SeatOpacity", "0.50"},  {"ClientColorBackground", "#C9BBA1"}, {"ChatColorSystem", "#C000C0"},
      {"PSPreFlopButton4", "Pot"}, {"PSPostFlopButton3", "67%"}, {"SMTPPort", "25"},
      {"LogMaxItems", "10000"}, {"TrafficInterval", "600"},      {"WebMinWidth", "800"},
      {"CallbackEnable", "No"}, {"CallbackLobbyChatRegEx", ""},  {"SiteNewsDate", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(Query(std::string("SELECT Value FROM Settings WHERE Property = '") + r.key + "';"),
              std::string(r.value) + "\n");
  }
  // Compared in hex so that every byte of the value counts, line ends included.
  EXPECT_EQ(Query("SELECT hex(Value) FROM Settings WHERE Property = 'ChatEmoticons';"),
            "323633393D3A280D0A31463630343D3A440D0A31463630393D3B290D0A3146363041"
            "3D3A290D0A31463630453D38290D0A31463631303D3A7C0D0A3146363136"
            "3D3A3F0D0A3146363144"
            "3D3A500D0A3146363230"
            "3D3A780D0A3146363332"
            "3D3A6F0D0A\n");
  EXPECT_EQ(Setting::MaxSessions.iValue(), 500);
  // Money values count ten-thousandths, so the stored 0.50 reads as 5000.
  EXPECT_EQ(Setting::SeatOpacity.cValue(), 5000);
  EXPECT_TRUE(Setting::SameOriginPolicy.bValue());
  EXPECT_EQ(Setting::ChopSeconds.Desc(), "Player chop seconds");
  EXPECT_EQ(Setting::WebSite.Desc(), "Support web site");
  EXPECT_EQ(Setting::AdminHash.EditType(), etHash);
  EXPECT_EQ(Setting::InternetURL.EditType(), etLookup);
  EXPECT_EQ(Setting::PSPreFlopButton1.EditType(), etPick);
  EXPECT_TRUE(errors_.Lines().empty());
}

TEST_F(SystemDBTest, StoredValuesWinAndUnknownRowsSurvive) {
  ASSERT_EQ(InitSystemSettings(), "");
  // Closed first so that the next InitSystemSettings has to take its values from the edited file.
  SystemDB.Close();
  // Four cases in one edit: a value in other letter case, a changed text, a missing row and a key
  // that no setting owns.
  Query("UPDATE Settings SET Value = 'yes' WHERE Property = 'AutoStart';"
        "UPDATE Settings SET Value = 'Mine' WHERE Property = 'SiteName';"
        "DELETE FROM Settings WHERE Property = 'MaxSessions';"
        "INSERT INTO Settings VALUES('RetiredSetting', 'kept');");
  ASSERT_EQ(InitSystemSettings(), "");
  EXPECT_TRUE(Setting::AutoStart.bValue());
  EXPECT_EQ(Setting::AutoStart.sValue(), "yes");
  EXPECT_EQ(Setting::SiteName.sValue(), "Mine");
  // The row was deleted, so the default 500 takes its place.
  EXPECT_EQ(Setting::MaxSessions.sValue(), "500");
  SystemDB.Close();
  ASSERT_EQ(InitSystemSettings(), "");
  EXPECT_EQ(Query("SELECT Value FROM Settings WHERE Property IN ('RetiredSetting', 'MaxSessions') "
                  "ORDER BY Property;"),
            "500\nkept\n");
  // The 262 settings, with the deleted MaxSessions row back in place, plus the RetiredSetting row
  // make 263.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Settings;"), "263\n");
}

TEST_F(SystemDBTest, WriteIsSeenByAnotherConnectionAtOnce) {
  ASSERT_EQ(InitSystemSettings(), "");
  Setting::AutoStart.SetbValue(true);
  EXPECT_EQ(Query("SELECT Value FROM Settings WHERE Property = 'AutoStart';"), "Yes\n");
  // 125000 ten-thousandths are 12.5, written with two decimals as 12.50.
  Setting::BalanceStarting.SetcValue(125000);
  EXPECT_EQ(Query("SELECT Value FROM Settings WHERE Property = 'BalanceStarting';"), "12.50\n");
  // A negative number is stored as given, neither refused nor raised to zero.
  Setting::MaxSessions.SetiValue(-7);
  EXPECT_EQ(Query("SELECT Value FROM Settings WHERE Property = 'MaxSessions';"), "-7\n");
  Setting::SiteName.SetsValue("Dorvik");
  EXPECT_EQ(Query("SELECT Value FROM Settings WHERE Property = 'SiteName';"), "Dorvik\n");
  EXPECT_EQ(Setting::MaxSessions.iValue(), -7);
  EXPECT_EQ(Setting::BalanceStarting.cValue(), 125000);
}

TEST_F(SystemDBTest, OtherVersionsAreRefusedAndLeftAlone) {
  struct Case {
    std::string meta, error;
  } cases[] = {
      {"INSERT INTO Meta VALUES('Version','6.00');", "Unexpected System.db version found: 6.00"},
      {"", "Unknown System.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case builds its own file, so the one left by the case before has to go, or CREATE TABLE
    // would fail.
    std::filesystem::remove(DBPath());
    // With no Version row in Meta the format counts as unknown; with 6.00 the message names the
    // version found.
    Query("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);" + c.meta +
          "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);"
          "INSERT INTO Settings VALUES('SiteName', 'Old');");
    // Taken before the refused start, so the later comparison covers the start, the write and the
    // Vacuum together.
    std::string before = FileChecksum(DBPath());
    EXPECT_EQ(InitSystemSettings(), c.error);
    EXPECT_FALSE(SystemDB.Ready());
    Setting::SiteName.SetsValue("New");  // refused by the store: nothing lands
    EXPECT_EQ(SystemDB.Vacuum(), "System.db not open");
    EXPECT_EQ(FileChecksum(DBPath()), before);
    SystemDB.Close();
  }
}

TEST_F(SystemDBTest, ConsoleListHasFourteenCategories) {
  ASSERT_EQ(InitSystemSettings(), "");
  struct Category {
    const char* caption;
    int count;
  } expected[] = {
      {"Site Information", 13}, {"Manager Settings", 15}, {"Server Settings", 18}, {"API Settings", 4},
      {"Chip Settings", 13},    {"Account Settings", 19}, {"Client Settings", 38}, {"Client Media", 46},
      {"Player Settings", 20},  {"SMTP Server", 6},       {"Database Settings", 3}, {"Log Settings", 27},
      {"Web Settings", 11},     {"Callback Events", 28},
  };
  std::vector<std::pair<std::string, int>> seen;
  for (TSysVar* item : SettingsList) {
    // An empty key marks a header; the settings after it belong to it until the next header.
    if (item->Key().empty()) {
      EXPECT_EQ(item->VarType(), vtHeader);
      EXPECT_EQ(item->EditType(), etNone);
      EXPECT_EQ(item->sValue(), "");
      seen.emplace_back(item->Desc(), 0);
    } else {
      // The list must open with a header, since back() on an empty vector is undefined.
      ASSERT_FALSE(seen.empty());
      // SiteNewsDate has a row in the file but no place in the list, hence 261 listed settings
      // against 262 stored.
      EXPECT_NE(item->Key(), "SiteNewsDate");
      EXPECT_FALSE(item->Help().empty()) << item->Key();
      ++seen.back().second;
    }
  }
  // ASSERT, because the loop below indexes expected by position and must not run past its 14
  // entries.
  ASSERT_EQ(seen.size(), 14u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].caption);
    EXPECT_EQ(seen[i].second, expected[i].count) << expected[i].caption;
  }
  EXPECT_EQ(SettingsList.Count(), 14u + 261u);
  EXPECT_EQ(SettingsList[0]->Help(), "These settings are used to identify your Poker Site.");
  EXPECT_EQ(SettingsList[1]->Key(), "SiteName");
  EXPECT_EQ(SettingsList[SettingsList.Count() - 1]->Key(), "CallbackLobbyChatRegEx");
  // Building the list again does not double it.
  OrderSystemSettings();
  // Still 14 headers plus 261 settings.
  EXPECT_EQ(SettingsList.Count(), 275u);
}

TEST_F(SystemDBTest, ReadersParseTextAsCallersExpect) {
  ASSERT_EQ(InitSystemSettings(), "");
  // bValue takes only yes, in any letter case, so 1 and true are false. iValue needs the whole
  // text to be an integer that fits 32 bits: 12abc, 2.5 and 99999999999 give 0. cValue has more
  // room and takes decimals, so 2.5 gives 25000 and 99999999999 gives 999999999990000.
  struct Case {
    const char* text;
    bool b;
    int32_t i;
    TMoney c;
  } cases[] = {
      {"yes", true, 0, 0},   {"Yes", true, 0, 0},     {"YES", true, 0, 0},     {"yEs", true, 0, 0},
      {"1", false, 1, 10000}, {"true", false, 0, 0},  {"12abc", false, 0, 0},  {"12", false, 12, 120000},
      {"-5", false, -5, -50000}, {"2.5", false, 0, 25000}, {"", false, 0, 0}, {"abc", false, 0, 0},
      {"99999999999", false, 0, 999999999990000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One text setting carries every case, as all the readers work on the same stored text.
    Setting::SiteName.SetsValue(c.text);
    EXPECT_EQ(Setting::SiteName.bValue(), c.b);
    EXPECT_EQ(Setting::SiteName.iValue(), c.i);
    EXPECT_EQ(Setting::SiteName.cValue(), c.c);
    EXPECT_EQ(Setting::SiteName.sValue(), c.text);
  }
}

TEST_F(SystemDBTest, FailedWriteIsLoggedAndKeptInMemory) {
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_EQ(InitSystemSettings(), "");
  {
    // The fault lasts only for this block, so just the one write meets the full disk.
    TSQLiteFaultScope scope(TSQLiteFault::DiskFull);
    Setting::SiteName.SetsValue("Unsaved");
  }
  EXPECT_EQ(errors_.Lines(), std::vector<std::string>{"System.db step error, code " + std::to_string(SQLITE_FULL)});
  EXPECT_EQ(Setting::SiteName.sValue(), "Unsaved");
  // The file is still sound and holds the empty default: ok from the check, then an empty line for
  // the value.
  EXPECT_EQ(Query("PRAGMA integrity_check; SELECT Value FROM Settings WHERE Property = 'SiteName';"), "ok\n\n");
}

}  // namespace

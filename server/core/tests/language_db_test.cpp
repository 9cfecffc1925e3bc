// Language.db keeps the custom translations across restarts and never the
// defaults: a first start writes one row per text (1029) in one transaction
// and Meta says Version 7.00; a stored translation comes back after a
// restart, "%blank%" and blanks are stored as written, a row whose key no
// text has is left alone, a new text gets its row at the next start, and a
// file of another version yields the version error, keeps the defaults in
// use, takes no writes and stays byte for byte as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/language_db.h"
#include "server/core/language_table.h"
#include "server/core/tests/support/store_test_support.h"

namespace {

// Every test starts and ends with no translation in memory.
class LanguageDBTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearAllSlots(); }
  void TearDown() override { ClearAllSlots(); }
  static void ClearAllSlots() {
    const TLanguageList& list = LanguageList();
    for (size_t i = 0; i < list.Count(); ++i)
      for (int s = 1; s < kLanguageSlots; ++s) list.Items(i).SetValue(s, "");
  }
  // A restart: a fresh store object over the same folder, memory cleared.
  void Restart(std::string& error) {
    ClearAllSlots();
    db_ = std::make_unique<TLanguageDB>();
    InitLanguageSettings(*db_, folder_.Path(), error);
  }
  std::string Path() const { return folder_.File("Language.db"); }

  TTempDataFolder folder_;
  TStoreErrorCapture errors_;
  std::unique_ptr<TLanguageDB> db_ = std::make_unique<TLanguageDB>();
};

TEST_F(LanguageDBTest, FirstStartWritesEveryRow) {
  std::string error = "x";
  InitLanguageSettings(*db_, folder_.Path(), error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(db_->DBReady());
  EXPECT_EQ(SQLiteTool(Path(), "SELECT COUNT(*) FROM Language;"), "1029\n");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT * FROM Meta;"), "Version|7.00\n");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT COUNT(*) FROM Language WHERE Lang1 = '' AND Lang5 = '';"),
            "1029\n");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT Property FROM Language WHERE Property = 'DealerNewStakessAnte';"),
            "DealerNewStakessAnte\n");
  EXPECT_TRUE(errors_.Lines().empty());
}

TEST_F(LanguageDBTest, TranslationSurvivesRestart) {
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  TLangVar& bad = LangVar(lkAccountBadPW);
  bad.SetValue(2, "Falsches Passwort");
  bad.SetValue(4, "  %blank%  ");
  db_->SaveSettings(bad);
  TLangVar& title = LangVar(lkLoginTitle);
  title.SetValue(1, "   ");
  db_->SaveSettingsList({&title});

  Restart(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(bad.Value(2), "Falsches Passwort");
  EXPECT_EQ(bad.Value(4, true), "  %blank%  ");
  EXPECT_EQ(bad.Value(4), "");
  EXPECT_EQ(bad.Value(1), "Invalid password");
  EXPECT_EQ(title.Value(1, true), "   ");
  EXPECT_EQ(title.Value(1), "Login");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT COUNT(*) FROM Language;"), "1029\n");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT Lang2 FROM Language WHERE Property = 'AccountBadPW';"),
            "Falsches Passwort\n");
}

TEST_F(LanguageDBTest, UnknownAndMissingRows) {
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  db_->CloseStore();
  // A key no text has (an older server's) stays; a text whose row is gone (a
  // newer server's) gets its row back with empty translations; keys are found
  // without regard to case.
  SQLiteTool(Path(),
             "INSERT INTO Language VALUES('RetiredText', 'a', 'b', 'c', 'd', 'e');"
             "DELETE FROM Language WHERE Property = 'HHSummary';"
             "DELETE FROM Language WHERE Property = 'DialogOK';"
             "INSERT INTO Language VALUES('dialogok', 'Jawohl', '', '', '', '');");
  Restart(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT * FROM Language WHERE Property = 'RetiredText';"),
            "RetiredText|a|b|c|d|e\n");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT * FROM Language WHERE Property = 'HHSummary';"),
            "HHSummary|||||\n");
  EXPECT_EQ(LangVar(lkDialogOK).Value(1), "Jawohl");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT COUNT(*) FROM Language;"), "1030\n");
}

TEST_F(LanguageDBTest, OtherVersionLeavesFileAndDefaults) {
  SQLiteTool(Path(),
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
             "INSERT INTO Meta VALUES('Version', '6.00');"
             "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
             "Lang4 TEXT, Lang5 TEXT);"
             "INSERT INTO Language VALUES('AccountBadPW', 'Mauvais', '', '', '', '');");
  const std::string before = FileChecksum(Path());
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  EXPECT_EQ(error, "Unexpected Language.db version found: 6.00");
  EXPECT_FALSE(db_->DBReady());
  EXPECT_EQ(LangVar(lkAccountBadPW).Value(1), "Invalid password");
  // Console edits change memory only.
  LangVar(lkAccountBadPW).SetValue(1, "Mauvais mot");
  db_->SaveSettings(LangVar(lkAccountBadPW));
  db_->SaveSettingsList({&LangVar(lkAccountBadPW)});
  EXPECT_EQ(LangVar(lkAccountBadPW).Value(1), "Mauvais mot");
  EXPECT_EQ(db_->Vacuum(), "Langauge.db not open");
  EXPECT_EQ(FileChecksum(Path()), before);
}

TEST_F(LanguageDBTest, NoVersionRow) {
  SQLiteTool(Path(), "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);");
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  EXPECT_EQ(error, "Unknown Language.db format found");
  EXPECT_FALSE(db_->DBReady());
}

TEST_F(LanguageDBTest, VacuumOfReadyStore) {
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  EXPECT_EQ(db_->Vacuum(), "");
  EXPECT_EQ(SQLiteTool(Path(), "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(LanguageDBTest, FailedWriteIsLoggedAndMemoryKept) {
  ASSERT_TRUE(InstallSQLiteFaults());
  std::string error;
  InitLanguageSettings(*db_, folder_.Path(), error);
  errors_.Clear();
  TLangVar& v = LangVar(lkDialogSave);
  v.SetValue(3, "Speichern");
  {
    TSQLiteFaultScope fault(TSQLiteFault::DiskFull);
    db_->SaveSettingsList({&v});
  }
  EXPECT_FALSE(errors_.Lines().empty());
  EXPECT_EQ(v.Value(3), "Speichern");
  EXPECT_EQ(SQLiteTool(Path(), "SELECT Lang3 FROM Language WHERE Property = 'DialogSave';"), "\n");
  // The store still works afterwards.
  db_->SaveSettings(v);
  EXPECT_EQ(SQLiteTool(Path(), "SELECT Lang3 FROM Language WHERE Property = 'DialogSave';"),
            "Speichern\n");
}

}  // namespace

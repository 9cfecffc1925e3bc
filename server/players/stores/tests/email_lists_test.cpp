// EMailLists.db: a missing file is created with its table and version; lists
// are stored as compact JSON arrays of strings and load back line for line,
// an empty list as [] and addresses with quotes and backslashes unchanged;
// names differing only in letter case cannot both be listed (also when the
// file holds both); a refused save answers "Error updating EMailLists.db" and
// leaves the old rows.
#include <gtest/gtest.h>

#include "server/players/stores/email_lists.h"
#include "server/players/stores/tests/support/store_file_test.h"

namespace {

constexpr const char* kFile = "EMailLists.db";

class EMailListsDb : public dvtest::StoreFolderTest {
 protected:
  void TearDown() override {
    CloseEMailLists();
    StoreFolderTest::TearDown();
  }
  std::string Sql(const std::string& sql) const { return StoreFolderTest::Sql(kFile, sql); }
};

TEST_F(EMailListsDb, SaveAndReloadAsJSONArrays) {
  std::string error;
  LoadEMailLists(folder_, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Sql("SELECT Name, Value FROM Meta"), "Version|7.00\n");
  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name = 'Emails'"),
            "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)\n");

  ASSERT_TRUE(EMailLists.AddKeyObject("Regulars", new TEMailData("Regulars", "a@x.org\r\nb@y.org")));
  ASSERT_TRUE(EMailLists.AddKeyObject("Empty", new TEMailData("Empty", "")));
  ASSERT_TRUE(EMailLists.AddKeyObject("odd", new TEMailData("odd", "\"Q\" <q@x.org>\r\nback\\slash@x.org")));
  auto dup = new TEMailData("REGULARS", "c@z.org");
  EXPECT_FALSE(EMailLists.AddKeyObject("REGULARS", dup));
  delete dup;

  SaveEMailLists(error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Sql("SELECT Name || ' ' || List FROM Emails ORDER BY Name"),
            "Empty []\nRegulars [\"a@x.org\",\"b@y.org\"]\nodd [\"\\\"Q\\\" <q@x.org>\",\"back\\\\slash@x.org\"]\n");

  CloseEMailLists();
  LoadEMailLists(folder_, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(EMailLists.Count(), 3);
  EXPECT_EQ(EMailLists.GetKeyObject<TEMailData>("empty")->EList(), "");
  EXPECT_EQ(EMailLists.GetKeyObject<TEMailData>("regulars")->EList(), "a@x.org\r\nb@y.org\r\n");
  auto odd = EMailLists.GetKeyObject<TEMailData>("ODD");
  ASSERT_TRUE(odd);
  TStringList a = odd->Addresses();
  ASSERT_EQ(a.Count(), 2u);
  EXPECT_EQ(a[0], "\"Q\" <q@x.org>");
  EXPECT_EQ(a[1], "back\\slash@x.org");
}

TEST_F(EMailListsDb, CaseTwinsInTheFileLoadOnce) {
  Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', '7.00');"
      "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT);"
      "INSERT INTO Emails VALUES('News', '[\"a@x.org\"]'); INSERT INTO Emails VALUES('NEWS', '[\"b@x.org\"]')");
  std::string error;
  LoadEMailLists(folder_, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(EMailLists.Count(), 1);
}

TEST_F(EMailListsDb, ARefusedSaveKeepsTheOldRows) {
  std::string error;
  LoadEMailLists(folder_, error);
  ASSERT_TRUE(EMailLists.AddKeyObject("One", new TEMailData("One", "a@x.org")));
  SaveEMailLists(error);
  ASSERT_EQ(error, "");
  Sql("CREATE TRIGGER Keep BEFORE DELETE ON Emails BEGIN SELECT RAISE(ABORT, 'no'); END");
  EMailLists.GetKeyObject<TEMailData>("One")->SetEList("changed@x.org");
  SaveEMailLists(error);
  EXPECT_EQ(error, "Error updating EMailLists.db");
  EXPECT_EQ(Sql("SELECT List FROM Emails"), "[\"a@x.org\"]\n");
  std::string v;
  VacuumEMailListsDB(v);
  EXPECT_EQ(v, "");
}

TEST_F(EMailListsDb, AnotherVersionLoadsNothing) {
  Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  std::string error;
  LoadEMailLists(folder_, error);
  EXPECT_EQ(error, "Unknown EMailLists.db format found");
  EXPECT_EQ(EMailLists.Count(), 0);
}

}  // namespace

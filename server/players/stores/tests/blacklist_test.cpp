// Blacklist.db and the blacklist match: a missing file is created empty with
// its table and version; a save writes the whole list and a load gives every
// row a new ID (duplicates kept); a save the file refuses answers "Error
// updating Blacklist.db" and leaves the old rows; a file of another version
// loads nothing. The match is proved on a table of entries and checks: names
// without regard to case (any letter), address patterns with "*" groups,
// computer IDs exactly, "All" against "Any" (in any case), empty criteria,
// another Match text read as "All".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/players/stores/blacklist.h"
#include "server/players/stores/tests/support/store_file_test.h"

namespace {

constexpr const char* kFile = "Blacklist.db";

class BlacklistDb : public dvtest::StoreFolderTest {
 protected:
  void TearDown() override {
    CloseBlacklist();
    StoreFolderTest::TearDown();
  }
  static void Add(const std::string& id, const std::string& player, const std::string& ip, const std::string& pc,
                  const std::string& match, const std::string& note = "") {
    auto* e = new TBlacklistData(id, "2026-12-12 10:00", player, ip, pc, match, note);
    ASSERT_TRUE(BlacklistEntries.AddKeyObject(id, e));
  }
  std::string Sql(const std::string& sql) const { return StoreFolderTest::Sql(kFile, sql); }
};

TEST_F(BlacklistDb, FreshFileSaveAndReload) {
  std::string error;
  LoadBlacklist(folder_, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(BlacklistEntries.Count(), 0);
  EXPECT_EQ(Sql("SELECT Name, Value FROM Meta"), "Version|7.00\n");
  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name = 'Blacklist'"),
            "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)\n");

  Add("00000001", "Bob", "", "PC1", "All", "same");
  Add("00000002", "Bob", "", "PC1", "All", "same");
  Add("00000003", "", "10.0.*.*", "", "Any", "a \"quoted\" | note");
  SaveBlacklist(error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Sql("SELECT Date, Player, IP, PC, Match, Note FROM Blacklist"),
            "2026-12-12 10:00|Bob||PC1|All|same\n2026-12-12 10:00|Bob||PC1|All|same\n"
            "2026-12-12 10:00||10.0.*.*||Any|a \"quoted\" | note\n");

  CloseBlacklist();
  LoadBlacklist(folder_, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(BlacklistEntries.Count(), 3);
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto e = BlacklistEntries.GetIndexObject<TBlacklistData>(i);
    ASSERT_TRUE(e);
    ids.push_back(e->ID());
    EXPECT_EQ(e->ID().size(), 8u);
  }
  EXPECT_NE(ids[0], ids[1]);
  auto last = BlacklistEntries.GetIndexObject<TBlacklistData>(2);
  EXPECT_EQ(last->Note(), "a \"quoted\" | note");
  EXPECT_EQ(last->IP(), "10.0.*.*");
}

TEST_F(BlacklistDb, ARefusedSaveKeepsTheOldRows) {
  std::string error;
  LoadBlacklist(folder_, error);
  Add("00000001", "Old", "", "", "All");
  SaveBlacklist(error);
  ASSERT_EQ(error, "");
  Sql("CREATE TRIGGER Keep BEFORE DELETE ON Blacklist BEGIN SELECT RAISE(ABORT, 'no'); END");
  Add("00000002", "New", "", "", "All");
  SaveBlacklist(error);
  EXPECT_EQ(error, "Error updating Blacklist.db");
  EXPECT_EQ(Sql("SELECT Player FROM Blacklist"), "Old\n");
  EXPECT_EQ(BlacklistEntries.Count(), 2);  // memory keeps the change
}

TEST_F(BlacklistDb, AnotherVersionLoadsNothing) {
  Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', '8.00');"
      "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT);"
      "INSERT INTO Blacklist VALUES('', 'X', '', '', 'All', '')");
  std::string error;
  LoadBlacklist(folder_, error);
  EXPECT_EQ(error, "Unexpected Blacklist.db version found: 8.00");
  EXPECT_EQ(BlacklistEntries.Count(), 0);
  SaveBlacklist(error);
  EXPECT_EQ(error, "Error updating Blacklist.db");
  EXPECT_EQ(Sql("SELECT Player FROM Blacklist"), "X\n");
}

TEST_F(BlacklistDb, MatchingTable) {
  struct Entry {
    const char *player, *ip, *pc, *match;
  };
  struct Check {
    const char *player, *ip, *pc;
    bool barred;
  };
  struct Case {
    const char* what;
    Entry entry;
    std::vector<Check> checks;
  } cases[] = {
      {"network, All", {"", "192.168.1.*", "", "All"},
       {{"", "192.168.1.77", "", true}, {"Ann", "192.168.1.1", "Z", true}, {"", "192.168.2.1", "", false}}},
      {"network, Any", {"", "192.168.1.*", "", "Any"},
       {{"", "192.168.1.77", "", true}, {"", "192.168.2.1", "", false}}},
      {"wildcard groups", {"", "10.*.*.9", "", "All"},
       {{"", "10.20.30.9", "", true}, {"", "10.20.30.90", "", false}, {"", "11.20.30.9", "", false}}},
      {"mapped IPv4", {"", "10.1.2.3", "", "All"}, {{"", "::ffff:10.1.2.3", "", true}}},
      {"Bob on X1, All", {"Bob", "", "X1", "All"},
       {{"Bob", "1.2.3.4", "X1", true},
        {"bOB", "1.2.3.4", "X1", true},
        {"Bob", "1.2.3.4", "X2", false},
        {"Ann", "1.2.3.4", "X1", false},
        {"", "1.2.3.4", "X1", false}}},  // session start: no player yet
      {"Bob or X1, Any", {"Bob", "", "X1", "Any"},
       {{"Bob", "1.2.3.4", "X9", true}, {"Ann", "1.2.3.4", "X1", true}, {"Ann", "1.2.3.4", "X9", false}}},
      {"PC exactly", {"", "", "ab12", "All"}, {{"", "1.2.3.4", "ab12", true}, {"", "1.2.3.4", "AB12", false}}},
      {"Unicode name", {"\xC3\x89mile", "", "", "All"},
       {{"\xC3\xA9MILE", "1.2.3.4", "", true}, {"Emile", "1.2.3.4", "", false}}},
      {"no criteria, All", {"", "", "", "All"}, {{"Ann", "1.2.3.4", "X", true}, {"", "", "", true}}},
      {"no criteria, Any", {"", "", "", "Any"}, {{"Ann", "1.2.3.4", "X", false}}},
      // Match as the API may store it: "any" in any case is Any, every
      // other text All (an entry is never silently switched off).
      {"Match any, lower case", {"Bob", "", "X1", "any"},
       {{"Ann", "1.2.3.4", "X1", true}, {"Ann", "1.2.3.4", "X9", false}}},
      {"Match other text", {"Bob", "", "X1", "whatever"},
       {{"Bob", "1.2.3.4", "X1", true}, {"Bob", "1.2.3.4", "X9", false}}},
      {"all three, All", {"Bob", "10.0.0.*", "X1", "All"},
       {{"Bob", "10.0.0.5", "X1", true}, {"Bob", "10.0.1.5", "X1", false}}},
  };
  for (const auto& c : cases) {
    CloseBlacklist();
    Add("00000001", c.entry.player, c.entry.ip, c.entry.pc, c.entry.match);
    for (const auto& k : c.checks)
      EXPECT_EQ(IsBlacklisted(k.player, k.ip, k.pc), k.barred)
          << c.what << ": " << k.player << " / " << k.ip << " / " << k.pc;
  }
  // Several entries: any one that matches bars.
  CloseBlacklist();
  Add("00000001", "Bob", "", "", "All");
  Add("00000002", "", "", "X1", "All");
  EXPECT_TRUE(IsBlacklisted("Ann", "1.2.3.4", "X1"));
  EXPECT_TRUE(IsBlacklisted("bob", "1.2.3.4", ""));
  EXPECT_FALSE(IsBlacklisted("Ann", "1.2.3.4", "X2"));
  CloseBlacklist();
  EXPECT_FALSE(IsBlacklisted("Bob", "1.2.3.4", "X1"));
}

}  // namespace

// PlayerData.db as the sqlite3 tool sees it and as the readers answer: a
// fresh file holds the three tables, the index and the version; a note, a
// client setting and a transaction written through the store reach the file
// (the note scrambled); neutral notes are removed; transactions expire after
// their set number of days and are not logged while logging is off; a player
// is found in the ledger whatever the case, Unicode letters included; the
// labels note reads back unscrambled for the console as for the player. The
// shared writer's failure rules hold here too: a file of another version is
// never written, an outside lock only delays a pass, and a real database
// error stops the writer with the fatal line, the record still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/write_behind.h"
#include "server/players/stores/player_data_db.h"
#include "server/players/stores/tests/support/store_file_test.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kFile = "PlayerData.db";

class PlayerDataDb : public dvtest::StoreFolderTest {
 protected:
  void SetUp() override {
    StoreFolderTest::SetUp();
    Setting::DBTransLog.SetbValue(true);
    Setting::DBTransDays.SetiValue(0);
  }
  void TearDown() override {
    PlayerData.CloseDB();
    StoreFolderTest::TearDown();
  }
  // Waits (bounded) until the writer has emptied the queue.
  bool Written(int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (PlayerData.WriteStore().QueueCount() != 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  std::string Sql(const std::string& sql) const { return StoreFolderTest::Sql(kFile, sql); }
};

TEST(NoteScrambling, KnownValuesAndRoundTrips) {
  EXPECT_EQ(NoteEncrypt(""), "");
  EXPECT_EQ(NoteDecrypt(""), "");
  EXPECT_EQ(NoteEncrypt("abc"), "YGBg");
  EXPECT_EQ(NoteDecrypt("YGBg"), "abc");
  // 57 bytes make exactly 76 characters, and the line break after them.
  std::string n57(57, 'q');
  std::string e57 = NoteEncrypt(n57);
  ASSERT_EQ(e57.size(), 78u);
  EXPECT_EQ(e57.substr(76), "\r\n");
  EXPECT_EQ(NoteDecrypt(e57), n57);
  // Longer texts, UTF-8 and bytes beyond position 255 (XOR key wraps to 0).
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 7 ? "a" : "\xC3\xA9";
  std::string enc = NoteEncrypt(text);
  EXPECT_EQ(enc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
            std::string::npos);
  EXPECT_EQ(NoteDecrypt(enc), text);
  // Anything outside the alphabet is skipped when unscrambling.
  EXPECT_EQ(NoteDecrypt("Y G\nB\tg"), "abc");
}

TEST_F(PlayerDataDb, FreshFileAsTheToolSeesIt) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  EXPECT_EQ(Sql("SELECT Name, Value FROM Meta"), "Version|7.00\n");
  EXPECT_EQ(Sql("SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%' "
                "ORDER BY name"),
            "Date_Player\nMeta\nNotes\nSettings\nTransactions\n");
  EXPECT_EQ(Sql("SELECT group_concat(name || ':' || type || ':' || pk, ' ') FROM pragma_table_info('Notes')"),
            "Author:TEXT:1 Subject:TEXT:2 Color:TEXT:0 Chat:TEXT:0 Note:TEXT:0\n");
  EXPECT_EQ(Sql("SELECT group_concat(name || ':' || pk, ' ') FROM pragma_table_info('Settings')"),
            "Player:1 Value:0\n");
  EXPECT_EQ(Sql("SELECT group_concat(name, ' ') FROM pragma_table_info('Transactions')"),
            "Date Player Currency Change Balance Source\n");
  EXPECT_EQ(Sql("SELECT group_concat(name, ',') FROM pragma_index_info('Date_Player')"), "Date,Player\n");
  EXPECT_TRUE(PlayerData.WriteStore().WriterRunning());
}

TEST_F(PlayerDataDb, NoteSettingAndTransactionReachTheFile) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  PlayerData.SaveNote("Ann", "Bob", "3", "No", "bluffs a lot", true);
  PlayerData.SaveSettings("Ann", "{\"sound\":false}");
  PlayerData.AddTransaction("Ann", "Primary", "-5.00", "95.00", "Ring game Table 1");
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Author, Subject, Color, Chat, Note FROM Notes"),
            "Ann|Bob|3|No|" + NoteEncrypt("bluffs a lot") + "\n");
  EXPECT_EQ(Sql("SELECT Player, Value FROM Settings"), "Ann|{\"sound\":false}\n");
  std::string row = Sql("SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions");
  ASSERT_EQ(row.size(), 19u + std::string("|Ann|Primary|-5.00|95.00|Ring game Table 1\n").size()) << row;
  EXPECT_EQ(row.substr(19), "|Ann|Primary|-5.00|95.00|Ring game Table 1\n");
  EXPECT_TRUE(ValidDateTimeText(row.substr(0, 16)));

  std::string s, c, ch, n;
  EXPECT_EQ(PlayerData.GetNotes("Ann", s, c, ch, n), 1);
  EXPECT_EQ(s, "[\"Bob\"]");
  EXPECT_EQ(c, "[\"3\"]");
  EXPECT_EQ(ch, "[\"No\"]");
  EXPECT_EQ(n, "[\"bluffs a lot\"]");
  EXPECT_EQ(PlayerData.GetSettings("Ann"), "{\"sound\":false}");
}

TEST_F(PlayerDataDb, EmptyFormsAndNeutralNotes) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  EXPECT_EQ(PlayerData.GetSettings("Nobody"), "{}");
  std::string s, c, ch, n;
  EXPECT_EQ(PlayerData.GetNotes("Nobody", s, c, ch, n), 0);
  EXPECT_EQ(s + c + ch + n, "[][][][]");

  PlayerData.SaveNote("Ann", "Bob", "2", "Yes", "x", true);
  PlayerData.SaveNote("Ann", "Cy", "0", "No", "", true);  // chat muted: kept with no text
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Subject || ':' || Note FROM Notes ORDER BY Subject"), "Bob:" + NoteEncrypt("x") + "\nCy:\n");
  PlayerData.SaveNote("Ann", "Bob", "0", "Yes", "", true);  // neutral: removed
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Subject FROM Notes"), "Cy\n");

  // Deleting an account's data: its notes, the notes about it, its settings.
  PlayerData.SaveNote("Dee", "Ann", "1", "Yes", "about Ann", true);
  PlayerData.SaveNote("Dee", "Eve", "1", "Yes", "about Eve", true);
  PlayerData.SaveSettings("Ann", "{}");
  ASSERT_TRUE(Written());
  PlayerData.DeleteNotes("Ann", true);
  PlayerData.DeleteSettings("Ann");
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Author || '>' || Subject FROM Notes"), "Dee>Eve\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM Settings"), "0\n");
}

TEST_F(PlayerDataDb, LabelsReadBackTheSameForConsoleAndPlayer) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  std::string labels = "[\"\",\"Fish\",\"R\xC3\xA9gulier\",\"\"]";
  PlayerData.SaveNote("Ann", "*labels*", "0", "Yes", labels, true);
  PlayerData.SaveNote("Ann", "Bob", "1", "Yes", "tight", true);
  ASSERT_TRUE(Written());
  std::string s, c, ch, n;
  EXPECT_EQ(PlayerData.GetNotes("Ann", s, c, ch, n), 2);
  EXPECT_NE(n.find("Fish"), std::string::npos);  // the player's own view: unscrambled

  TStringList subj, col, chat, note, lab;
  EXPECT_EQ(PlayerData.GetNotesAPI("Ann", subj, col, chat, note, lab), 1);
  ASSERT_EQ(subj.Count(), 1u);
  EXPECT_EQ(subj[0], "Bob");
  EXPECT_EQ(note[0], NoteEncrypt("tight"));  // notes as stored, for export and import
  ASSERT_EQ(lab.Count(), 4u);
  EXPECT_EQ(lab[0], "");
  EXPECT_EQ(lab[1], "Fish");
  EXPECT_EQ(lab[2], "R\xC3\xA9gulier");
  EXPECT_EQ(lab[3], "");
}

TEST_F(PlayerDataDb, TransactionsExpireAfterTheirDays) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  auto ago = [](int days, int minutes) {
    return DateTimeText(19, Now() - std::chrono::hours(24) * days - std::chrono::minutes(minutes));
  };
  std::vector<std::string> dates;
  for (auto [d, m] : {std::pair{40, 0}, {30, 5}, {29, 0}, {0, 1}}) {
    dates.push_back(ago(d, m));
    Sql("INSERT INTO Transactions VALUES('" + dates.back() + "', 'Ann', 'Primary', '+1', '1', 'test')");
  }
  ASSERT_EQ(Sql("SELECT count(*) FROM Transactions"), "4\n");

  Setting::DBTransDays.SetiValue(0);  // 0 keeps everything: nothing is queued
  PlayerData.ExpireTransactions();
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 0u);

  Setting::DBTransDays.SetiValue(30);
  PlayerData.ExpireTransactions();
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Date FROM Transactions ORDER BY Date"), dates[2] + "\n" + dates[3] + "\n");
}

TEST_F(PlayerDataDb, NoLedgerWhileLoggingIsOff) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  Setting::DBTransLog.SetbValue(false);
  PlayerData.AddTransaction("Ann", "Primary", "+1.00", "1.00", "test");
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 0u);
  Setting::DBTransLog.SetbValue(true);
}

TEST_F(PlayerDataDb, LedgerLookUpIgnoresCaseOfAnyLetter) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  Sql("INSERT INTO Transactions VALUES('2026-07-01 12:00:00', '\xC3\x89mile', 'Primary', '+1', '1', 'a')");
  Sql("INSERT INTO Transactions VALUES('2026-07-01 13:00:00', 'Ann', 'Ticket', '+T1', '', 'b')");
  Sql("INSERT INTO Transactions VALUES('2026-08-01 13:00:00', '\xC3\xA9MILE', 'Secondary', '-1', '0', 'c')");
  std::string d, p, cur, ch, bal, src;
  // Capitals of a non-ASCII name, with blanks around it.
  EXPECT_EQ(PlayerData.GetTransactions("2026-07-01", "2026-07-31", " \xC3\x89MILE ", false, d, p, cur, ch, bal, src), 1);
  EXPECT_EQ(d, "[\"2026-07-01 12:00:00\"]");
  EXPECT_EQ(p, "[\"\xC3\x89mile\"]");
  EXPECT_EQ(PlayerData.GetTransactions("2026-01-01", "2026-12-31", "\xC3\xA9mile", true, d, p, cur, ch, bal, src), 2);
  EXPECT_EQ(d, "[\"2026-07-01 10:00:00\",\"2026-08-01 11:00:00\"]");  // UTC in summer time
  EXPECT_EQ(src, "[\"a\",\"c\"]");
  EXPECT_EQ(PlayerData.GetTransactions("2026-01-01", "2026-12-31", "", false, d, p, cur, ch, bal, src), 3);
  EXPECT_EQ(cur, "[\"Primary\",\"Ticket\",\"Secondary\"]");
  EXPECT_EQ(bal, "[\"1\",\"\",\"0\"]");
  unsetenv("TZ");
  tzset();
}

TEST_F(PlayerDataDb, AnotherVersionIsNeverWritten) {
  Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version', '6.00')");
  std::string before = Sql(".dump");
  EXPECT_FALSE(PlayerData.OpenDB(folder_));
  EXPECT_TRUE(dvtest::HasError("Unexpected PlayerData.db version found: 6.00"));
  EXPECT_FALSE(PlayerData.DBReady());
  PlayerData.SaveNote("Ann", "Bob", "1", "Yes", "x", true);
  PlayerData.AddTransaction("Ann", "Primary", "+1", "1", "x");
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 0u);
  EXPECT_EQ(PlayerData.GetSettings("Ann"), "{}");
  std::string s, c, ch, n, d, p, cur, chg, bal, src;
  EXPECT_EQ(PlayerData.GetNotes("Ann", s, c, ch, n), 0);
  EXPECT_EQ(n, "[]");
  EXPECT_EQ(PlayerData.GetTransactions("0", "9", "", false, d, p, cur, chg, bal, src), 0);
  EXPECT_EQ(d, "[]");
  EXPECT_EQ(PlayerData.Vacuum(), "PlayerData.db not open");
  EXPECT_EQ(Sql(".dump"), before);
}

TEST_F(PlayerDataDb, AnOutsideLockOnlyDelaysTheWriter) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  TSQLite3Database other;
  other.Open(Path(kFile), false);
  other.Execute("BEGIN EXCLUSIVE");
  PlayerData.SaveSettings("Ann", "{\"a\":1}");
  std::this_thread::sleep_for(600ms);  // several passes meet the lock
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 1u);
  EXPECT_TRUE(PlayerData.WriteStore().WriterRunning());
  other.Execute("COMMIT");
  other.Close();
  ASSERT_TRUE(Written());
  EXPECT_EQ(Sql("SELECT Value FROM Settings"), "{\"a\":1}\n");
  EXPECT_FALSE(dvtest::HasError("FATAL"));
}

TEST_F(PlayerDataDb, ARealErrorStopsTheWriterKeepsTheRecordsAndTakesNoMore) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  Sql("CREATE TRIGGER NoSettings BEFORE INSERT ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  PlayerData.SaveNote("Ann", "Bob", "1", "Yes", "kept", true);
  PlayerData.SaveSettings("Ann", "{}");
  auto until = std::chrono::steady_clock::now() + 5s;
  while (PlayerData.WriteStore().WriterRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(PlayerData.WriteStore().WriterRunning());
  EXPECT_TRUE(dvtest::HasError("FATAL DATABASE ERROR - Restart Server: PlayerData.db write error"));
  // Rolled back: not even the note before it is in the file; both stay queued.
  EXPECT_EQ(Sql("SELECT count(*) FROM Notes"), "0\n");
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 2u);
  EXPECT_NE(StoreFatalError().find("PlayerData.db write error"), std::string::npos);
  PlayerData.SaveSettings("Cy", "{}");  // the store is dead: nothing more is queued
  EXPECT_EQ(PlayerData.WriteStore().QueueCount(), 2u);
  ClearStoreFatalError();
}

TEST_F(PlayerDataDb, StopWritesWhatIsQueued) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_));
  for (int i = 0; i < 50; ++i) PlayerData.SaveSettings("P" + std::to_string(i), "{}");
  PlayerData.StopWriter();
  EXPECT_EQ(Sql("SELECT count(*) FROM Settings"), "50\n");
  EXPECT_EQ(PlayerData.Vacuum(), "");
}

}  // namespace

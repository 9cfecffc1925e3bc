// The Language tab commands in process: their refusals in order, copy and
// delete over named keys and ["*"], the pushes to the consoles that may read
// the column, the XML file's bytes and its way back, and a failed Language.db
// write answered to the console while the change is still pushed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "server/core/language_db.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/store_test_support.h"
#include "shared/string_list.h"

namespace {

// An AdminMessage packet; Text is its JSON array's inside ('/' written "\/").
std::string Message(std::string Text) {
  // Each insert moves the slash one place right, so the search resumes two past the old position
  // and does not find the same slash again: in "a/b" the slash at 1 moves to 2 and the search goes
  // on from 3.
  for (size_t at = Text.find('/'); at != std::string::npos; at = Text.find('/', at + 2)) Text.insert(at, "\\");
  return R"({"Command":"AdminMessage","Message":[)" + Text + "]}";
}

// The tests share one process-wide language table and one Language.db, so each test starts with
// the server marked offline and TearDown blanks the texts it may have left. Sessions made with Add
// are listed in AdminSessions, which is how pushes reach them, and are taken out again afterwards.
class Languages : public ::testing::Test {
 protected:
  // The process's one Language.db stays open for the whole suite.
  static void SetUpTestSuite() {
    folder_ = new TTempDataFolder;
    // The error text is not read here; SetUp asserts DBReady before each test body instead.
    std::string error;
    InitLanguageSettings(folder_->Path(), error);
  }
  static void TearDownTestSuite() { delete folder_; }
  void SetUp() override {
    ASSERT_TRUE(LanguageDB().DBReady());
    GlobalVar.SetDataFolder(folder_->Path());
    std::filesystem::create_directories(folder_->File("Export"));
    // A column counts as active when the server runs and its Setting is on. Both are reset here,
    // because the refusal test turns them on and copy, delete and import refuse an active column.
    GlobalVar.SetRunning(false);
    for (auto* s : {&Setting::Language1, &Setting::Language2, &Setting::Language3}) s->SetbValue(false);
    // Steps over rows without a key. With rows keyed A, none, B, C it takes A at 0, nothing at 1,
    // B at 2 and stops at 3, so keys_ ends with two entries. It needs a keyed row after the second
    // one to stop at.
    for (int i = 0; LanguageList().Keys(static_cast<size_t>(i)).empty() || keys_.size() < 2; ++i)
      if (!LanguageList().Keys(static_cast<size_t>(i)).empty()) keys_.push_back(LanguageList().Keys(static_cast<size_t>(i)));
  }
  void TearDown() override {
    // The handles are dropped first, so no handle of the fixture still refers to a session when
    // its key is removed.
    held_.clear();
    for (const auto& id : ids_) AdminSessions().RemoveKey(id);
    GlobalVar.SetRunning(false);
    // Starts at slot 1: slot 0 holds the default texts, which the copy and export tests read and
    // which must survive from test to test.
    for (size_t i = 0; i < LanguageList().Count(); ++i)
      for (int slot = 1; slot < kLanguageSlots; ++slot) LanguageList().Items(i).SetValue(slot, "");
  }
  // Lists a session under id, which must be unused in the test, and logs it in as user. Without
  // rights SetRights is not called, which is enough for "Administrator". The reference stays good
  // until TearDown: held_ may grow and move its handles, but the session itself does not move.
  TAdminSession& Add(const std::string& id, const std::string& user, const std::string& rights = "") {
    AdminSessions().AddKeyObject(id, new TAdminSession(nullptr, id, "127.0.0.1", ""));
    ids_.push_back(id);
    held_.push_back(AdminSessions().GetKeyObject<TAdminSession>(id));
    held_.back()->SetUserName(user);
    if (!rights.empty()) held_.back()->SetRights(TStringList(rights));
    return *held_.back();
  }
  // Empties the queue as it reads, so the next call returns just the packets queued since this
  // one.
  static std::vector<std::string> Drain(TAdminSession& s) {
    std::vector<std::string> out;
    while (s.QueueCount() > 0) out.push_back(*s.ReleasePacket());
    return out;
  }
  // With true an empty column reads as "", which is how the tests tell a deleted text from one
  // that is still there. The key must exist, as the result of Find is used unchecked.
  static std::string Raw(const std::string& key, int slot) { return LanguageList().Find(key)->Value(slot, true); }
  // Opened in binary so that the BOM and each \r\n arrive unchanged; a file that cannot be opened
  // gives "".
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static inline TTempDataFolder* folder_ = nullptr;
  std::vector<std::string> keys_;  // the first two keyed rows
  std::vector<std::string> ids_;
  std::vector<DVHandle<TAdminSession>> held_;
};

// Each row of the table gets past the checks before the one it is meant for, so the text of the
// answer also shows the order of the checks.
TEST_F(Languages, RefusalsInTheirOrder) {
  // The clerk reads 1, writes 2 and 3, and has neither file button.
  TAdminSession& clerk = Add("A-00000011", "Clerk", "lang1=ReadOnly\nlang2=ReadWrite\nlang3=ReadWrite\nsysDataFolder=ReadOnly");
  // Running with Language 2 on makes column 2 the active one, so the clerk's write right to it no
  // longer suffices for copy or delete.
  GlobalVar.SetRunning(true);
  Setting::Language2.SetbValue(true);
  using Command = void (TAdminSession::*)(const TStringList&);
  // Source=4 with Destination=1 would fail on both columns; the answer names column 4, so the
  // right to read the source is checked before the right to write the destination. Source=1 with
  // Destination=0 passes the first check through lang1=ReadOnly and fails the second. The edit of
  // an unknown key gets no packet at all.
  const struct {
    Command Run;
    const char* Packet;
    const char* Answer;  // "" for no answer
  } cases[] = {
      {&TAdminSession::LanguageCopy, "Destination=2", "Only items in the Default or Language columns can be copied"},
      {&TAdminSession::LanguageCopy, "Source=6\nDestination=2", "Only items in the Default or Language columns can be copied"},
      {&TAdminSession::LanguageCopy, "Source=3\nDestination=3", "Destination column must be different than source column"},
      {&TAdminSession::LanguageCopy, "Source=4\nDestination=1", "You do not have access rights to Language 4 column"},
      {&TAdminSession::LanguageCopy, "Source=1\nDestination=0", "You do not have write access to Language 0 column"},
      {&TAdminSession::LanguageCopy, "Source=1\nDestination=2", "You must take the server offline before copying over active language settings"},
      {&TAdminSession::LanguageDelete, "Language=x", "Only items in the Language columns can be deleted"},
      {&TAdminSession::LanguageDelete, "Language=0", "Only items in the Language columns can be deleted"},
      {&TAdminSession::LanguageDelete, "Language=1", "You do not have write access to Language 1 column"},
      {&TAdminSession::LanguageDelete, "Language=2", "You must take the server offline before deleting active language settings"},
      {&TAdminSession::LanguageEdit, "Key=NoSuchKey\nLanguage=4", ""},
      {&TAdminSession::LanguageExport, "File=x.xml\nLanguage=1", "You do not have write access to Export function"},
      {&TAdminSession::LanguageImport, "File=x.xml\nLanguage=2", "You do not have write access to Import function"},
  };
  for (const auto& c : cases) {
    (clerk.*c.Run)(TStringList(c.Packet));
    // Drained for each row, so an answer cannot be credited to a later command.
    const std::vector<std::string> sent = Drain(clerk);
    if (*c.Answer == 0)
      EXPECT_TRUE(sent.empty()) << c.Packet;
    else
      EXPECT_EQ(sent, std::vector<std::string>{Message("\"" + std::string(c.Answer) + "\"")}) << c.Packet;
  }
  TAdminSession& admin = Add("A-00000012", "Administrator");
  // An edit of column 4 goes through while the server runs, unlike the import into active column 2
  // below.
  admin.LanguageEdit(TStringList("Key=" + keys_[0] + "\nLanguage=4\nValue=x"));
  EXPECT_EQ(Raw(keys_[0], 4), "x");
  admin.LanguageImport(TStringList("File=x.xml"));  // column 0 is never imported
  admin.LanguageImport(TStringList("File=x.xml\nLanguage=2"));
  const std::vector<std::string> sent = Drain(admin);
  ASSERT_EQ(sent.size(), 2u);  // the edit's push, then the refusal
  EXPECT_EQ(sent[1], Message(R"("Cannot import into active language column while server is online")"));
}

// The administrator may read all the columns and the clerk just column 3, so a push for column 2
// must reach one queue and a push for column 3 both.
TEST_F(Languages, CopyDeleteAndEditArePushedToTheColumnsReaders) {
  TAdminSession& admin = Add("A-00000021", "Administrator");
  TAdminSession& clerk = Add("A-00000022", "Clerk", "lang3=ReadWrite");

  // The raw string's own line breaks separate the packet's three lines. Keys=["*"] stands for the
  // whole table.
  admin.LanguageCopy(TStringList(R"(Source=0
Destination=2
Keys=["*"])"));
  // A row without a key has nothing to copy and must stay empty in column 2; the others must equal
  // their default text.
  for (size_t i = 0; i < LanguageList().Count(); ++i)
    EXPECT_EQ(LanguageList().Items(i).Value(2, true), LanguageList().Keys(i).empty() ? "" : LanguageList().Items(i).Value(0, true));
  std::vector<std::string> sent = Drain(admin);
  ASSERT_EQ(sent.size(), 1u);  // one push, no answer
  // The keys come in table order, so the push opens with the two that SetUp found first.
  EXPECT_TRUE(sent[0].starts_with(R"({"Command":"LanguageUpdate","Keys":[")" + keys_[0] + "\",\"" + keys_[1] + "\""));
  EXPECT_TRUE(sent[0].ends_with(R"(,"Language":2})"));
  EXPECT_TRUE(Drain(clerk).empty());  // no "lang2"
  // Read back from the file itself, which shows that the copy was stored and not just changed in
  // memory. The tool ends each row with a newline, hence the added "\n".
  EXPECT_EQ(SQLiteTool(folder_->File("Language.db"), "SELECT Lang2 FROM Language WHERE Property = '" + keys_[1] + "'"),
            Raw(keys_[1], 0) + "\n");

  // One key exists and one does not. The push lists just the row that was found, while the count
  // in the answer covers both keys that were named: 2.
  admin.LanguageDelete(TStringList(R"(Language=2
Keys=[")" + keys_[1] + R"(","NoSuchKey"])"));
  EXPECT_EQ(Raw(keys_[1], 2), "");
  EXPECT_EQ(Drain(admin), (std::vector<std::string>{
                              R"({"Command":"LanguageUpdate","Keys":[")" + keys_[1] + R"("],"Values":[""],"Language":2})",
                              Message(R"("Items deleted: 2")")}));

  // The clerk's own edit comes back to it as a push, with no separate answer, so each queue holds
  // exactly one packet.
  clerk.LanguageEdit(TStringList("Key=" + keys_[0] + "\nLanguage=3\nValue=Drei"));
  EXPECT_TRUE(Drain(admin).size() == 1 && Drain(clerk).size() == 1);
  EXPECT_EQ(SQLiteTool(folder_->File("Language.db"), "SELECT Lang3 FROM Language WHERE Property = '" + keys_[0] + "'"), "Drei\n");
  // For ["*"] the answer counts all the rows of the table, with or without a key. The answer
  // follows the push, so it is the last packet.
  admin.LanguageDelete(TStringList("Language=3\nKeys=[\"*\"]"));
  EXPECT_EQ(Drain(admin).back(), Message("\"Items deleted: " + std::to_string(LanguageList().Count()) + "\""));
  EXPECT_EQ(Raw(keys_[0], 3), "");
}

// Exports column 1, checks the bytes, imports a handwritten file into column 2, then brings the
// export back into column 3 and compares it with the text it started from.
TEST_F(Languages, TheFileKeepsEveryTextAndItsBytes) {
  TAdminSession& admin = Add("A-00000031", "Administrator");
  // Holds both kinds of quote, the three XML markup characters and a line break, so that each
  // escape of the writer is used.
  const std::string text = "a 'quoted' <b> & \"c\"\nline two";
  LanguageList().Find(keys_[0])->SetValue(1, text);
  admin.LanguageExport(TStringList("File=" + folder_->File("Export/lang.xml") + "\nLanguage=1"));
  // The same path again without a permission to overwrite: refused, so the bytes read below are
  // those of the first export.
  admin.LanguageExport(TStringList("File=" + folder_->File("Export/lang.xml") + "\nLanguage=1"));
  // Without a Language line the default column is exported, and the answer says "Default" instead
  // of a column number.
  admin.LanguageExport(TStringList("File=" + folder_->File("Export/default.xml")));
  EXPECT_EQ(Drain(admin), (std::vector<std::string>{
                              Message("\"Language 1 settings saved to " + folder_->File("Export/lang.xml") + "\""),
                              Message(R"("You did not give permission to overwrite existing file")"),
                              Message("\"Default settings saved to " + folder_->File("Export/default.xml") + "\"")}));
  const std::string bytes = Bytes(folder_->File("Export/lang.xml"));
  // The file opens with a UTF-8 BOM and uses \r\n between elements. The line break inside the text
  // is written as &#10;, so it cannot be mistaken for the layout, and the apostrophe stays as it
  // is.
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Dorvik_Language_Settings>\r\n  <Version>7.19</Version>\r\n  <" +
                                keys_[0] + ">a 'quoted' &lt;b&gt; &amp; &quot;c&quot;&#10;line two</" + keys_[0] + ">\r\n"));
  EXPECT_TRUE(bytes.ends_with("</Dorvik_Language_Settings>\r\n"));

  // Back into column 2, the paths matched without case; a missing row keeps its text.
  LanguageList().Find(keys_[1])->SetValue(2, "kept");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // import opens it. Root and version differ in case from an export, the version is older, and one
  // key is unknown.
  std::ofstream(folder_->File("Export/in.xml"), std::ios::binary)
      << "<?xml version=\"1.0\"?>\r\n<dorvik_language_settings>\r\n  <VERSION>7.00</VERSION>\r\n  <" << keys_[0]
      << ">a &lt;b&gt;&#10;c</" << keys_[0] << ">\r\n  <NoSuchKey>x</NoSuchKey>\r\n</dorvik_language_settings>\r\n";
  admin.LanguageImport(TStringList("File=" + folder_->File("Export/in.xml") + "\nLanguage=2"));
  EXPECT_EQ(Raw(keys_[0], 2), "a <b>\nc");
  EXPECT_EQ(Raw(keys_[1], 2), "kept");
  // The push names just the row that was changed; NoSuchKey is skipped without a word. The version
  // warning is a second line of the same answer, not a packet of its own.
  EXPECT_EQ(Drain(admin), (std::vector<std::string>{
                              R"({"Command":"LanguageUpdate","Keys":[")" + keys_[0] + R"("],"Values":["a <b>\nc"],"Language":2})",
                              Message(R"("Language 2 settings imported","Warning: version 7.00 file was imported")")}));

  // The file exported above carries the server's own version, so this time the answer has no
  // warning line.
  admin.LanguageImport(TStringList("File=" + folder_->File("Export/lang.xml") + "\nLanguage=3"));
  EXPECT_EQ(Raw(keys_[0], 3), text);
  EXPECT_EQ(Drain(admin).back(), Message(R"("Language 3 settings imported")"));

  // The root name is right, but there is no Version element and no known key.
  std::ofstream(folder_->File("Export/bad.xml")) << "<Dorvik_Language_Settings><Other>1</Other></Dorvik_Language_Settings>";
  admin.LanguageImport(TStringList("File=" + folder_->File("Export/bad.xml") + "\nLanguage=3"));
  admin.LanguageImport(TStringList("File=" + folder_->File("Export/none.xml") + "\nLanguage=3"));
  admin.LanguageImport(TStringList("File=\nLanguage=3"));
  // Three failures give three answers and no push. A missing file and an empty name share one
  // text, which ends in the name as it was given.
  EXPECT_EQ(Drain(admin), (std::vector<std::string>{Message(R"("Selected file is not a valid Dorvik language settings file")"),
                                                    Message("\"Error loading: " + folder_->File("Export/none.xml") + "\""),
                                                    Message(R"("Error loading: ")")}));
}

TEST_F(Languages, AFailedStoreWriteIsAnsweredAndStillPushed) {
  TAdminSession& admin = Add("A-00000041", "Administrator");
  // Dropping the table behind the server's open database makes its next write fail.
  SQLiteTool(folder_->File("Language.db"), "DROP TABLE Language");
  TStoreErrorCapture errors;
  admin.LanguageDelete(TStringList("Language=1\nKeys=[\"" + keys_[0] + "\"]"));
  const std::vector<std::string> sent = Drain(admin);
  // The push comes first and the answer second: the change in memory stands although it could not
  // be stored, so the consoles must still hear of it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with(R"({"Command":"LanguageUpdate")"));
  // Just the start is compared, since the rest is the database's own error text.
  EXPECT_TRUE(sent[1].starts_with(R"({"Command":"AdminMessage","Message":["Items deleted: 1","Error saving language settings: )")) << sent[1];
  // Later tests in this process use the same open database, so the table is put back with its key
  // and five language columns.
  SQLiteTool(folder_->File("Language.db"),
             "CREATE TABLE Language(Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)");
}

}  // namespace

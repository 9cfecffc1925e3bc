// The console's account files on a real Accounts.db and PlayerData.db: the
// settings export's exact bytes and its round trip through a delete (the
// importer owns the new account, the balances come out of the house masters,
// players plus house stay constant), the refusals in their order, the notes
// round trip that leaves the stored rows as they were, the malformed lines,
// the e-mail lists, and what a profile may read and import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/admin/admin_session.h"
#include "server/admin/tests/support/admin_command_run.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/money.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// A hash of the shape an import accepts: eight characters, a dash and 64 more, 73 in all. The
// malformed-lines test uses 72 letters without a dash and is refused.
const std::string kHash = "0123abcd-" + std::string(64, 'e');

// Tests send a console command as JSON through Run and compare its joined answer, then look at the
// files, the house books, the grid queue or the databases. The account list, house books, grid
// queue and PlayerData are globals, so what one test leaves in them would reach the next.
class AdminAccountFiles : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    // Both folder strings end in a slash, so tests append file names directly. The export folder
    // lies inside the data folder, where the limited profiles below are allowed to work.
    data_ = folder_ + "/";
    ex_ = data_ + "Export/";
    std::filesystem::create_directories(ex_);
    GlobalVar.SetDataFolder(data_);
    ASSERT_TRUE(PlayerData.OpenDB(data_));
    session_ = std::make_unique<TAdminSession>(nullptr, "A-00000001", "127.0.0.1", "");
    session_->SetUserName("Administrator");
    // Empties what the setup itself queued, so a test that compares the queue sees only its own
    // entries.
    DrainGrid();
  }
  void TearDown() override {
    session_.reset();
    PlayerData.CloseDB();
    DrainGrid();
    AccountList.Clear(true);
    AccountsFixture::TearDown();
  }
  // Takes everything out of the accounts grid queue and returns it in order, each entry as
  // command=key, for example "Add=Ann". Reading is destructive: a second call returns only what
  // was queued since.
  static std::vector<std::string> DrainGrid() {
    std::vector<std::string> out;
    std::string c, k;
    while (AccountsGUIUpdate.QueueCount() > 0) {
      AccountsGUIUpdate.QueueNext(c, k);
      out.push_back(c + "=" + k);
    }
    return out;
  }
  // An account funded from Master, with the fields an import checks.
  static void Account(const std::string& Name, int Balance, const std::string& Creator = "Administrator") {
    // The pointer goes into the list first and the fields are filled afterwards through it. A
    // failed ASSERT here leaves only this helper, not the calling test, which then runs on without
    // the account.
    auto* a = new TAccountData(Name);
    ASSERT_TRUE(AccountList.AddKeyObject(Name, a));
    a->SetCreator(Creator);
    a->SetEmail(Name + "@example.com");
    a->SetPasswordHash(kHash);
    a->SetAvatar(1);
    a->SetGender("Unspecified");  // as an account saved through its form
    a->SetLastReset("0000-00-00 00:00");
    a->SetLastReset2("0000-00-00 00:00");
    a->SetFirstLogin("0000-00-00 00:00");  // an import checks every field as the editor does
    a->SetLastLogin("0000-00-00 00:00");
    a->SetSuspend("0000-00-00 00:00");
    // The starting balance is booked against Master instead of being set alone, which keeps Total
    // at 0: a balance of 10 puts Master at -10 and the house's player row at 10.
    SetBalanceAgainst(*a, false, WholeMoney(Balance), hbMaster, "start", "start");
    a->SaveAccount();
  }
  static TMoney Master() {
    // The first value is Master's; x is overwritten five times and only soaks up the other rows.
    TMoney m, x;
    HouseAccounts.GetAll(m, x, x, x, x, x);
    return m;
  }
  static TMoney Master2() {
    TMoney m, x;
    HouseAccounts.GetAll2(m, x, x, x, x, x);
    return m;
  }
  // Players plus house: the house books mirror every player balance.
  static TMoney Total() {
    // The last value, p, mirrors the players' balances, so the six add up to 0 as long as chips
    // come only out of Master. With Ann at 10 and Bob at 5, Master is -15 and p is 15.
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  static TMoney Total2() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll2(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  // Without a session the command runs as the fixture's Administrator. The answer's lines come
  // back joined by "|", in the order they were sent.
  std::string Run(const std::string& Json, TAdminSession* S = nullptr) {
    return RunConsoleCommand(S ? *S : *session_, Json);
  }
  // Binary mode keeps the byte order mark and the CRLF line ends as they are on disk. A file that
  // cannot be opened reads as an empty string, so compare with expected content and not just with
  // another file.
  static std::string Bytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& Path, const std::string& Bytes) {
    // The temporary stream closes at the end of this statement, so the content is complete on disk
    // before the next command reads it. An existing file is replaced.
    std::ofstream(Path, std::ios::binary) << Bytes;
  }
  std::string NotesSql(const std::string& Sql) {
    // Notes are written behind the caller's back, so the queue must be flushed before a separate
    // sqlite3 process looks at the file; otherwise it could miss the latest rows. The query is
    // passed inside double quotes, so its own literals must use single quotes.
    EXPECT_TRUE(PlayerData.WriteStore().FlushAndWait(5000));
    return dvtest::Shell("sqlite3 '" + data_ + "PlayerData.db' \"" + Sql + "\"");
  }
  std::string data_, ex_;  // ex_: the folder of the console's files
  std::unique_ptr<TAdminSession> session_;
};

TEST_F(AdminAccountFiles, SettingsExportIsExactAndReimportRestoresTheAccountFromTheHouse) {
  Account("Ann", 10);
  Account("Bob", 5);
  const std::string file = ex_ + "acc.txt";
  // The list mixes a name in the wrong case, an unknown one and a plain one: "ann" still finds
  // Ann, and Ghost gets its own line without stopping the rest.
  EXPECT_EQ(Run(R"({"Command":"AccountsExport","File":")" + file + R"(","Accounts":["ann","Ghost","Bob"]})"),
            "Player account not found: Ghost|Accounts exported: 2");
  const std::string bytes = Bytes(file);
  const std::string header = "\xEF\xBB\xBF{\"FileType\":\"AccountSettings\",\"Version\":\"7.19\"}\r\n";
  ASSERT_EQ(bytes.rfind(header, 0), 0u);
  // Cuts out Ann's record: from the end of the header up to the next CRLF, without the line end.
  const std::string ann = bytes.substr(header.size(), bytes.find("\r\n", header.size()) - header.size());
  // The 42 stored fields in their order, every value a string.
  TAcctSettings p;
  // With true the values keep their JSON quotes, which is how the loop can tell a string from a
  // bare number; with false, as below, the balance reads as plain 10.
  const TStringList fields = JSONToList(ann, true);
  ASSERT_EQ(fields.Count(), p.DBList.Count());
  ASSERT_EQ(fields.Count(), 42u);
  for (size_t i = 0; i < fields.Count(); ++i) {
    EXPECT_EQ(fields.Names(i), p.DBList.Names(i));
    EXPECT_EQ(fields.ValueFromIndex(i).front(), '"') << fields.Names(i);
  }
  EXPECT_EQ(JSONToList(ann, false).Values("Balance"), "10");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  // Ann goes (her 10 back to Master) and comes back from the file, owned by
  // whoever imports her, her 10 taken from Master again.
  EXPECT_EQ(Run(R"({"Command":"AccountsDelete","Accounts":["Ann"]})"), "Account deleted: 1");
  // Taken after the deletion has returned Ann's 10, so the difference measured later is the
  // import's booking alone: Master goes from -5 to -15.
  const TMoney master = Master();
  DrainGrid();
  auto clerk = std::make_unique<TAdminSession>(nullptr, "A-00000002", "127.0.0.1", "");
  clerk->SetUserName("Administrator");
  // Bob was never deleted, so his line is refused while Ann's goes through: one bad record does
  // not undo or stop the others.
  EXPECT_EQ(Run(R"({"Command":"AccountsImport","File":")" + file + R"("})"),
            "Error importing \"Bob\": Account already exists|Accounts imported: 1");
  auto a = AccountList.GetKeyObject<TAccountData>("Ann");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(), WholeMoney(10));
  EXPECT_EQ(a->PasswordHash(), kHash);
  a.Release();
  EXPECT_EQ(Master() - master, WholeMoney(-10));
  EXPECT_EQ(Total(), 0);
  std::vector<std::string> grid;
  // Refresh entries for Ann are left out because their number is not what is tested. What remains
  // must be exactly one add between a pause and a resume of the grid.
  for (const std::string& g : DrainGrid())
    if (g != "Ref=Ann") grid.push_back(g);
  EXPECT_EQ(grid, (std::vector<std::string>{"Pause=*", "Add=Ann", "Resume=*"}));
  // Accounts.db is written in the background, so the row can be read with SQL only after the
  // pending writes are done.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Creator, Balance FROM Players WHERE Player = 'Ann'"), "Administrator|10\n");
  // A second export of the same account gives the same line.
  const std::string again = ex_ + "again.txt";
  Run(R"({"Command":"AccountsExport","File":")" + again + R"(","Accounts":["Ann"]})");
  EXPECT_EQ(Bytes(again), header + ann + "\r\n");
}

TEST_F(AdminAccountFiles, ImportRefusesMalformedLinesAndKeepsTheOthers) {
  const std::string file = ex_ + "in.txt";
  // The valid remainder of a record, with a balance in each currency so that both Masters have
  // something to pay.
  const std::string rec = R"("Email":"x@y.z","PasswordHash":")" + kHash + R"(","Balance":"3","Balance2":"2")";
  Put(file, "\xEF\xBB\xBF{\"FileType\":\"AccountSettings\",\"Version\":\"1\"}\r\n"
            "{\"Player\":\"Long\",\"Email\":\"x@y.z\",\"PasswordHash\":\"" + std::string(72, 'a') + "\"}\r\n"
            "{\"Player\":\"Mail\",\"PasswordHash\":\"" + kHash + "\"}\r\n"
            "{\"Player\":\"Dee\"," + rec + ",\"Creator\":\"Someone\"}\r\n"
            "\r\n"
            "not json at all\r\n");
  // The file was written above but not yet imported, so these are the balances before Dee's 3 and
  // 2 are taken out. Of its lines, Long has a bad hash, Mail has no address, Dee is good, and the
  // blank one gives no error. The text that is not JSON lacks both hash and address yet reports
  // only the hash, which shows the hash is checked first.
  const TMoney master = Master(), master2 = Master2();
  EXPECT_EQ(Run(R"({"Command":"AccountsImport","File":")" + file + R"("})"),
            "Error importing \"Long\": Invalid password hash|"
            "Error importing \"Mail\": Email address is invalid or incomplete|"
            "Error importing \"\": Invalid password hash|Accounts imported: 1");
  auto d = AccountList.GetKeyObject<TAccountData>("Dee");
  ASSERT_TRUE(d);
  // The file names Someone as creator, but the importing user takes the account over.
  EXPECT_EQ(d->Creator(), "Administrator");
  d.Release();
  EXPECT_EQ(Master() - master, WholeMoney(-3));
  EXPECT_EQ(Master2() - master2, WholeMoney(-2));
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(Total2(), 0);
  // Only the FileType is tested.
  for (const std::string& bad : {std::string(""), std::string("{\"FileType\":\"AccountNotes\"}\r\n")}) {
    Put(file, bad);
    EXPECT_EQ(Run(R"({"Command":"AccountsImport","File":")" + file + R"("})"), "Invalid account settings import file");
  }
  // A file that cannot be read gets a different answer from one that was read but has the wrong
  // type.
  EXPECT_EQ(Run(R"({"Command":"AccountsImport","File":")" + ex_ + R"(none.txt"})"),
            "Error loading " + ex_ + "none.txt");
}

TEST_F(AdminAccountFiles, FileRefusalsComeInTheirOrder) {
  Account("Ann", 0);
  Put(ex_ + "old.txt", "old");
  Put(ex_ + "x.db", "db");
  std::filesystem::create_directories(ex_ + "dir");
  auto clerk = std::make_unique<TAdminSession>(nullptr, "A-00000002", "127.0.0.1", "");
  clerk->SetUserName("Clerk");
  TStringList rights;
  for (const char* r : {"acctExportButton=ReadWrite", "acctImportButton=ReadOnly", "sysDataFolder=ReadOnly",
                        "acctNonCreator=ReadOnly"})
    rights.Add(r);
  clerk->SetRights(rights);
  // Pairs of rows fix the order of the checks. For x.db, "No" gives the overwrite refusal and
  // "Yes" the database one, so permission is asked first. The absent new.db meets neither and is
  // denied by name; the clerk's imports of it stop at the missing right before the file matters.
  // The "../escape.txt" path begins with the data folder's text, so a plain prefix comparison
  // would wrongly let it pass.
  struct Case {
    const char* command;
    std::string file, overwrite;
    bool clerk;
    std::string answer;
  } cases[] = {
      {"AccountsExport", ex_ + "old.txt", "No", false, "You did not give permission to overwrite existing file"},
      {"AccountsExport", ex_ + "x.db", "Yes", false, "Cannot overwrite database (.db) files"},
      {"AccountsExport", ex_ + "x.db", "No", false, "You did not give permission to overwrite existing file"},
      {"AccountsExportNotes", ex_ + "dir", "Yes", false, "Error saving " + ex_ + "dir"},
      {"AccountsExport", ex_ + "new.db", "No", false, "Access denied"},  // a store's name
      {"AccountsExportEmails", "/tmp/outside.txt", "Yes", true, "You do not have folder browse rights on the server"},
      {"AccountsExport", data_ + "../escape.txt", "Yes", true, "You do not have folder browse rights on the server"},
      {"AccountsImport", ex_ + "new.db", "", true, "You do not have write access to the Import feature"},
      {"AccountsImportNotes", ex_ + "new.db", "", true, "You do not have write access to the Import feature"},
  };
  for (const Case& c : cases) {
    const std::string json = std::string(R"({"Command":")") + c.command + R"(","File":")" + c.file +
                             R"(","Overwrite":")" + c.overwrite + R"(","Accounts":["Ann"]})";
    EXPECT_EQ(Run(json, c.clerk ? clerk.get() : nullptr), c.answer) << c.command << " " << c.file;
  }
  // A refusal must come before the file is opened for writing, or the old content would already be
  // gone.
  EXPECT_EQ(Bytes(ex_ + "old.txt"), "old");
  EXPECT_EQ(Bytes(ex_ + "x.db"), "db");
  EXPECT_FALSE(std::filesystem::exists("/tmp/outside.txt.never"));
  // The clerk reads Ann (acctNonCreator read) and may write inside the data folder.
  EXPECT_EQ(Run(R"({"Command":"AccountsExportEmails","File":")" + ex_ + R"(m.txt","Accounts":["Ann"]})", clerk.get()),
            "Emails exported: 1");
}

TEST_F(AdminAccountFiles, AProfileExportsOnlyWhatItReadsAndImportsOnlyWhatItMayWrite) {
  // The third argument sets the creator. The clerk below holds no acctNonCreator right, so only
  // the account he created himself is visible to him.
  Account("Mine", 4, "Clerk");
  Account("Theirs", 6, "Boss");
  auto clerk = std::make_unique<TAdminSession>(nullptr, "A-00000002", "127.0.0.1", "");
  clerk->SetUserName("Clerk");
  TStringList rights;
  // Nothing here covers a balance or an admin profile; the import below has to ignore both fields
  // of its file although the line itself is accepted.
  for (const char* r : {"acctExportButton=ReadWrite", "acctImportButton=ReadWrite", "sysDataFolder=ReadOnly",
                        "acctPlayer=ReadWrite", "acctEmail=ReadWrite", "acctPasswordHash=ReadWrite"})
    rights.Add(r);
  clerk->SetRights(rights);
  const std::string file = ex_ + "mine.txt";
  // Another creator's account is skipped without a line.
  EXPECT_EQ(Run(R"({"Command":"AccountsExport","File":")" + file + R"(","Accounts":["Mine","Theirs"]})", clerk.get()),
            "Accounts exported: 1");
  // A file cannot hand out what the clerk could not set in the editor: an
  // admin profile, a balance above the starting one.
  Put(file, "{\"FileType\":\"AccountSettings\"}\r\n{\"Player\":\"New\",\"Email\":\"n@x.y\",\"PasswordHash\":\"" + kHash +
                "\",\"AdminProfile\":\"Root\",\"Balance\":\"500\"}\r\n");
  const TMoney master = Master();
  EXPECT_EQ(Run(R"({"Command":"AccountsImport","File":")" + file + R"("})", clerk.get()), "Accounts imported: 1");
  auto a = AccountList.GetKeyObject<TAccountData>("New");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->AdminProfile(), "");
  EXPECT_EQ(a->Creator(), "Clerk");
  // The starting balance is not spelled out here, so the check is relative: whatever New received
  // must have left Master.
  EXPECT_EQ(Master() - master, -a->Balance());
  EXPECT_NE(a->Balance(), WholeMoney(500));
  EXPECT_EQ(Total(), 0);
}

TEST_F(AdminAccountFiles, NotesRoundTripLeavesTheStoredRowsAsTheyWere) {
  Account("Ann", 0);
  Account("Bob", 0, "Boss");
  // Labels as the client stores them: a JSON array, colour 0's label first.
  PlayerData.SaveNote("Ann", "*labels*", "0", "Yes", "[\"\",\"caf\xC3\xA9\",\"a\\u0001b\",\"q\\\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]", true);
  // A long note with a line break inside, so the round trip covers more than short one-line text.
  PlayerData.SaveNote("Ann", "Bob", "3", "No", "long note\r\nwith lines " + std::string(100, 'z'), true);
  PlayerData.SaveNote("Ann", "Cy", "1", "Yes", "short", true);
  // The fixed order makes two dumps comparable as whole strings.
  const std::string rows = "SELECT Author, Subject, Color, Chat, Note FROM Notes ORDER BY Author, Subject";
  const std::string before = NotesSql(rows);
  const std::string file = ex_ + "notes.txt";
  EXPECT_EQ(Run(R"({"Command":"AccountsExportNotes","File":")" + file + R"(","Accounts":["ann"]})"),
            "Accounts exported: 1");
  const std::string bytes = Bytes(file);
  // Only the start of the file is compared. Count is 2 because the "*labels*" row is not a note
  // but travels as Label, and the stored array's empty first entry, colour 0, is left out there.
  // The name is written as the command gave it, "ann".
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF{\"FileType\":\"AccountNotes\",\"Version\":\"7.19\",\"Encrypted\":\"Yes\"}\r\n"
                        "{\"Player\":\"ann\",\"Count\":2,\"Label\":[\"caf\xC3\xA9\",\"a\\u0001b\",\"q\\\"\",",
                        0),
            0u)
      << bytes;
  EXPECT_EQ(Run(R"({"Command":"AccountsImportNotes","File":")" + file + R"(","Replace":"Yes"})"),
            "Accounts affected: 1");
  // The rows match in full, author's spelling included, although the file says "ann": the import
  // stores under the account's own name and puts colour 0's label back.
  EXPECT_EQ(NotesSql(rows), before);
  EXPECT_NE(before.find("Ann|Cy|1|Yes|"), std::string::npos) << before;

  // Malformed lines: each gives its error and the others proceed.
  Put(file, "{\"FileType\":\"AccountNotes\",\"Encrypted\":\"No\"}\r\n"
            "{\"Player\":\"Ann\",\"Count\":1,\"Label\":[],\"Subject\":[\"Bob\",\"Cy\"],\"Color\":[\"1\"],"
            "\"Chat\":[\"Yes\"],\"Note\":[\"x\"]}\r\n"
            "{\"Player\":\"Nobody\",\"Count\":0}\r\n"
            "{\"Player\":\"bob\",\"Count\":1,\"Label\":[],\"Subject\":[\"Ann\"],\"Color\":[\"2\"],"
            "\"Chat\":[\"Yes\"],\"Note\":[\"plain\"]}\r\n");
  // Ann's line claims one note but lists two subjects, so it is refused as a whole. The line for
  // "bob" finds Bob, and the Administrator may write it although Boss created the account.
  EXPECT_EQ(Run(R"({"Command":"AccountsImportNotes","File":")" + file + R"("})"),
            "Error importing notes for \"Ann\": Array count mismatch|"
            "Error importing notes for \"Nobody\": Account not found|Accounts affected: 1");
  // Not encrypted in the file: scrambled on the way in.
  EXPECT_EQ(NotesSql("SELECT Note FROM Notes WHERE Author = 'Bob'"), NoteEncrypt("plain") + "\n");
  // Rows sort by author, so Bob's new row lands after Ann's and her old one keeps its position.
  // Had the refused line changed its colour to 1, the search would find nothing.
  EXPECT_EQ(NotesSql(rows).find("Ann|Bob|3|No|"), before.find("Ann|Bob|3|No|"));
  // A profile limited to its own accounts cannot replace another's notes.
  auto clerk = std::make_unique<TAdminSession>(nullptr, "A-00000002", "127.0.0.1", "");
  clerk->SetUserName("Clerk");
  TStringList rights;
  // Without acctNonCreator the clerk may touch neither account. Ann's line has the same count
  // mismatch as before but now reports the access refusal, so access is checked before the arrays.
  for (const char* r : {"acctImportButton=ReadWrite", "sysDataFolder=ReadOnly"}) rights.Add(r);
  clerk->SetRights(rights);
  EXPECT_EQ(Run(R"({"Command":"AccountsImportNotes","File":")" + file + R"(","Replace":"Yes"})", clerk.get()),
            "Error importing notes for \"Ann\": NonCreator write access denied for: Ann|"
            "Error importing notes for \"Nobody\": Account not found|"
            "Error importing notes for \"Bob\": NonCreator write access denied for: Bob|Accounts affected: 0");
  Put(file, "{\"FileType\":\"AccountSettings\"}\r\n");
  EXPECT_EQ(Run(R"({"Command":"AccountsImportNotes","File":")" + file + R"("})"), "Invalid player notes import file");
}

TEST_F(AdminAccountFiles, EmailListsWithAndWithoutNames) {
  Account("Ann", 0);
  Account("Bob", 0);
  // The byte order mark is a separate literal because a hex escape takes in every hex digit that
  // follows, and the A of Ann or the B of Bob would become part of it. These lists carry no
  // FileType header, just the mark and the addresses.
  struct Case {
    const char* names;
    std::string bytes;
  } cases[] = {
      {"No", "\xEF\xBB\xBF" "Ann@example.com\r\nBob@example.com\r\n"},
      {"Yes", "\xEF\xBB\xBF" "Ann <Ann@example.com>\r\nBob <Bob@example.com>\r\n"},
  };
  for (const Case& c : cases) {
    const std::string file = ex_ + "mail" + c.names + ".txt";
    // Zed does not exist: he gets a line in the answer, none in the file, and is not counted.
    EXPECT_EQ(Run(R"({"Command":"AccountsExportEmails","File":")" + file + R"(","Names":")" + c.names +
                  R"(","Accounts":["Ann","Bob","Zed"]})"),
              "Player account not found: Zed|Emails exported: 2");
    EXPECT_EQ(Bytes(file), c.bytes);
  }
}

}  // namespace

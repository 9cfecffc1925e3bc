// The console's game files on real lists and stores: the ring-game and
// tournament settings round trips (every property back, the importer owning
// imported ring tables, tournaments keeping their creator, the rows in
// RingGames.db and Tournaments.db), malformed files and lines, the blinds and
// payout files' bytes and their rights, and the registration files: a round
// trip that registers each player once, charges each buy-in once and keeps
// players plus house constant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "server/admin/admin_session.h"
#include "server/admin/tests/support/admin_command_run.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// Binary mode keeps the \r\n pairs that the tests compare byte for byte. A file that cannot be
// opened gives an empty string, not an error, so a failed export shows up as a mismatch at the
// caller.
std::string Bytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ASCII text as UTF-16LE with its BOM.
std::string Utf16LE(const std::string& Text) {
  std::string out = "\xFF\xFE";
  for (char c : Text) {
    out += c;
    // Each ASCII character becomes its own byte followed by a zero, so 'A' turns into 41 00. This
    // holds for ASCII input only, since a multi-byte UTF-8 character would be split into separate
    // wrong code units.
    out += '\0';
  }
  return out;
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next command reads them. An existing file is replaced, and binary mode leaves \r\n and the zero
// bytes of UTF-16 text as given.
void Put(const std::string& Path, const std::string& Bytes) { std::ofstream(Path, std::ios::binary) << Bytes; }

std::string Run(TAdminSession& S, const std::string& Json) { return RunConsoleCommand(S, Json); }

// Builds a logged-in console session with rights written as "name=level". The session id ends in
// the number of rights, so two sessions with equally long lists share an id.
std::unique_ptr<TAdminSession> Session(const std::string& User, std::initializer_list<const char*> Rights = {}) {
  auto s = std::make_unique<TAdminSession>(nullptr, "A-0000000" + std::to_string(Rights.size()), "127.0.0.1", "");
  s->SetUserName(User);
  TStringList rights;
  for (const char* r : Rights) rights.Add(r);
  // With no rights given SetRights is not called at all, and the session stays as the constructor
  // left it. The Administrator sessions are made this way.
  if (rights.Count()) s->SetRights(rights);
  return s;
}

// Gives each test freshly loaded ring-game and tournament stores in the fixture's folder, plus an
// Administrator session that runs the commands.
class AdminGameFiles : public RingFixture {
 protected:
  void SetUp() override {
    // The base goes first because the lines below use folder_. If a load fails, the ASSERT leaves
    // SetUp early and gtest skips the test body but still runs TearDown, where resetting a null
    // admin_ does no harm.
    RingFixture::SetUp();
    std::string error;
    LoadRingGames(folder_, error);
    ASSERT_EQ(error, "");
    LoadTournaments(folder_, error);
    ASSERT_EQ(error, "");
    ex_ = folder_ + "Export/";
    std::filesystem::create_directories(ex_);
    admin_ = Session("Administrator");
  }
  void TearDown() override {
    admin_.reset();
    // The tournament list is shared by the whole process, not owned by the fixture, so tournaments
    // left in it would be seen by the next test.
    TournamentList().Clear(true);
    RingFixture::TearDown();
  }
  // Runs the sqlite3 command-line tool, so the answer comes from the database file itself and not
  // from the lists in memory. Each row ends in a newline. The query stands inside double quotes
  // for the shell and so must not contain any itself.
  std::string Sql(const std::string& Db, const std::string& Query) const {
    return dvtest::Shell("sqlite3 '" + folder_ + Db + "' \"" + Query + "\"");
  }
  // Hides the free Run inside the tests, which is why a test acting as another session has to
  // write ::Run and pass that session.
  std::string Run(const std::string& Json) { return ::Run(*admin_, Json); }
  std::unique_ptr<TAdminSession> admin_;
  std::string ex_;  // the folder of the console's files
};

TEST_F(AdminGameFiles, RingExportAndImportBringBackEveryPropertyOwnedByTheImporter) {
  // Keys and Values are matched by position, six of each, with the id spliced in as the first
  // value.
  for (const char* id : {"R1", "R2"})
    ASSERT_EQ(Run(std::string(R"({"Command":"RingGamesEdit","Action":"Add","Keys":["GameID","Description","Seats",)"
                              R"("SmallBlind","BigBlind","Note"],"Values":[")") +
                  id + R"(","Desc","6","5","10","Note"]})"),
              R"({"Command":"RingGamesEditOk"})");
  // R1 belongs to the Administrator who added it. Giving R2 another creator makes the change of
  // owner on import visible.
  RingGameList().GetKeyObject<TRingGame>("R2")->SetCreator("Other");
  // Texts the file must escape and bring back byte for byte.
  RingGameList().GetKeyObject<TRingGame>("R1")->SetDescription("Caf\xC3\xA9 \"one\"");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x01b" would
  // be read as one character, since b is a hex digit.
  RingGameList().GetKeyObject<TRingGame>("R1")->SetNote("a\x01" "b\\");
  const std::string file = ex_ + "ring.txt";
  // "r1" finds R1, so ids are matched without regard to case. An unknown id is reported ahead of
  // the count and does not stop the others from being exported.
  EXPECT_EQ(Run(R"({"Command":"RingGamesExport","File":")" + file + R"(","Tables":["r1","Gone","R2"]})"),
            "Ring game not found: Gone|Ring games exported: 2");
  const std::string exported = Bytes(file);
  // rfind with position 0 can match only at the start, so this checks that the file begins with
  // the UTF-8 BOM and the header line.
  ASSERT_EQ(exported.rfind("\xEF\xBB\xBF{\"FileType\":\"RingGameSettings\",\"Version\":\"7.19\"}\r\n", 0), 0u);
  TRingSettings r;
  // Skips the three BOM bytes. Three lines remain, the header and one for each table; the final
  // \r\n does not add an empty fourth.
  TStringList lines = TStringList(exported.substr(3));
  ASSERT_EQ(lines.Count(), 3u);
  const TStringList first = JSONToList(lines[1], false);
  ASSERT_EQ(first.Count(), 49u);
  // The names must also come in the order of the settings' own PropertyList, so a property added,
  // dropped or moved there shows up here or in the count above.
  for (size_t i = 0; i < first.Count(); ++i) EXPECT_EQ(first.Names(i), r.PropertyList.Names(i));

  // A fresh folder's worth: both gone, then back from the file.
  EXPECT_EQ(Run(R"({"Command":"RingGamesDelete","Tables":["R1","R2"]})"), "Ring games deleted: 2");
  EXPECT_EQ(Run(R"({"Command":"RingGamesImport","File":")" + file + R"("})"), "Ring Games imported: 2");
  auto g = RingGameList().GetKeyObject<TRingGame>("R2");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Creator(), "Administrator");
  EXPECT_EQ(g->GameStatus(), rsClosed);
  g.Release();
  // Every property as it was (R2 now the importer's, like R1 always was).
  const std::string again = ex_ + "again.txt";
  EXPECT_EQ(Run(R"({"Command":"RingGamesExport","File":")" + again + R"(","Tables":["R1","R2"]})"),
            "Ring games exported: 2");
  std::string want = exported;
  // 17 is the length of "Creator":"Other" with its quotes (9 + 1 + 7). Only R2's line holds that
  // text, and the rest of the second export must equal the first byte for byte.
  want.replace(want.find(R"("Creator":"Other")"), 17, R"("Creator":"Administrator")");
  EXPECT_EQ(Bytes(again), want);
  EXPECT_NE(Bytes(again).find("\"Note\":\"a\\u0001b\\\\\""), std::string::npos) << Bytes(again);
  EXPECT_EQ(RingGameList().GetKeyObject<TRingGame>("R1")->Description(), "Caf\xC3\xA9 \"one\"");
  // The import has to write the tables to the store as well as to the list.
  EXPECT_EQ(Sql("RingGames.db", "SELECT GameID FROM Games ORDER BY GameID"), "R1\nR2\n");

  // A second import: each line's own error, the count without them; the
  // refused records log no creation.
  const int created = EventsWith(" created (Administrator)");
  EXPECT_EQ(Run(R"({"Command":"RingGamesImport","File":")" + file + R"("})"),
            "Error importing \"R1\": Ring game already exists|Error importing \"R2\": Ring game already exists|"
            "Ring Games imported: 0");
  EXPECT_EQ(EventsWith(" created (Administrator)"), created);
}

TEST_F(AdminGameFiles, MalformedSettingsFilesAndLines) {
  const std::string file = ex_ + "in.txt";
  struct Case {
    const char* command;
    // A std::string, because the UTF-16 case contains zero bytes at which a plain C string would
    // end.
    std::string bytes, answer;
  } cases[] = {
      {"RingGamesImport", "{\"FileType\":\"TournamentSettings\",\"Version\":\"7.19\"}\r\n",
       "Invalid ring game import file"},
      {"RingGamesImport", "", "Invalid ring game import file"},
      {"TournamentsImport", "\xEF\xBB\xBF{\"FileType\":\"RingGameSettings\"}\r\n", "Invalid Tournament import file"},
      {"RingGamesImport", "{\"FileType\":\"RingGameSettings\",\"Version\":\"1\"}\r\n{\"GameID\":\"S\",\"Seats\":\"x\"}\r\n",
       "Error importing \"S\": "},
      {"RingGamesImport", "{\"FileType\":\"RingGameSettings\"}\nnot json\n", "Error importing \"\": "},
      // UTF-16 with its BOM reads as well.
      {"RingGamesImport",
       Utf16LE("{\"FileType\":\"RingGameSettings\"}\r\n{\"GameID\":\"U\"}"),
       "Ring Games imported: 1"},
  };
  // The cases share one file, overwritten each time, and one ring-game list. The answer is
  // compared only as far as the expected text goes, which leaves the parser's own wording after
  // "Error importing" open. The headers without a Version, or with "1", get past the header check.
  // The line that is not JSON yields no GameID, hence the empty quotes in its error.
  for (const Case& c : cases) {
    Put(file, c.bytes);
    const std::string answer = Run(std::string(R"({"Command":")") + c.command + R"(","File":")" + file + R"("})");
    EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer) << answer;
  }
  EXPECT_TRUE(RingGameList().IsObject("U"));
  // A line with one bad value creates nothing: "Seats":"x" leaves no table S behind.
  EXPECT_FALSE(RingGameList().IsObject("S"));
  EXPECT_EQ(Run(R"({"Command":"TournamentsImport","File":")" + ex_ + R"(none.txt"})"),
            "Error loading " + ex_ + "none.txt");
  // A store that fails keeps the imported tables and says so.
  std::filesystem::remove(folder_ + "RingGames.db");
  // A directory in place of the database file makes SQLite fail to open it. The file has to be
  // removed first, or the directory could not be created under that name.
  std::filesystem::create_directory(folder_ + "RingGames.db");
  Put(file, "{\"FileType\":\"RingGameSettings\"}\r\n{\"GameID\":\"V\"}\r\n");
  // The count covers tables created in the list, so V counts as 1 although its row could not be
  // saved.
  EXPECT_EQ(Run(R"({"Command":"RingGamesImport","File":")" + file + R"("})"),
            "Error saving ring game V: Error opening RingGames.db: unable to open database file|"
            "Ring Games imported: 1");
  EXPECT_TRUE(RingGameList().IsObject("V"));
}

TEST_F(AdminGameFiles, TournamentsRoundTripOwnedByTheImporter) {
  for (const char* id : {"T1", "T2"}) {
    // Builds the tournaments directly from settings. SaveTo copies the settings onto the new
    // object, including the creator, so Ann and Bob replace the Administrator given to the
    // constructor.
    TTrnySettings r;
    r.GameID.Value = id;
    r.Creator.Value = std::string(id) == "T1" ? "Ann" : "Bob";
    r.Description.Value = "a\x01\xC3\xA9";
    auto* t = new TTournament(id, "Administrator");
    r.SaveTo(*t);
    ASSERT_TRUE(TournamentList().AddKeyObject(id, t));
  }
  const std::string file = ex_ + "trny.txt";
  EXPECT_EQ(Run(R"({"Command":"TournamentsExport","File":")" + file + R"(","Tables":["T1","T2","T3"]})"),
            "Tournament not found: T3|Tournaments exported: 2");
  const std::string exported = Bytes(file);
  ASSERT_EQ(exported.rfind("\xEF\xBB\xBF{\"FileType\":\"TournamentSettings\",\"Version\":\"7.19\"}\r\n", 0), 0u);
  EXPECT_EQ(JSONToList(TStringList(exported.substr(3))[1], false).Count(), 74u);
  // The import refuses ids that are already listed, as the repeat further down shows, so the list
  // is emptied first.
  TournamentList().Clear(true);
  EXPECT_EQ(Run(R"({"Command":"TournamentsImport","File":")" + file + R"("})"), "Tournaments imported: 2");
  ASSERT_TRUE(TournamentList().IsObject("T1") && TournamentList().IsObject("T2"));
  EXPECT_EQ(TournamentList().GetKeyObject<TTournament>("T1")->Creator(), "Administrator");
  EXPECT_EQ(TournamentList().GetKeyObject<TTournament>("T2")->Creator(), "Administrator");
  EXPECT_EQ(Sql("Tournaments.db", "SELECT GameID FROM Games ORDER BY GameID"), "T1\nT2\n");
  const std::string again = ex_ + "again.txt";
  Run(R"({"Command":"TournamentsExport","File":")" + again + R"(","Tables":["T1","T2"]})");
  std::string want = exported;
  // Each creator occurs once in the file. The search runs afresh for each replacement because the
  // longer name shifts the text behind it.
  for (const char* was : {R"("Creator":"Ann")", R"("Creator":"Bob")"})
    want.replace(want.find(was), std::string(was).size(), R"("Creator":"Administrator")");
  EXPECT_EQ(Bytes(again), want);
  EXPECT_EQ(Run(R"({"Command":"TournamentsImport","File":")" + file + R"("})"),
            "Error importing \"T1\": Tournament already exists|Error importing \"T2\": Tournament already exists|"
            "Tournaments imported: 0");
  // A profile without the creator right exports only its own.
  TournamentList().GetKeyObject<TTournament>("T1")->SetCreator("Ann");
  auto clerk = Session("Ann", {"trnyExportButton=ReadWrite", "sysDataFolder=ReadOnly"});
  EXPECT_EQ(::Run(*clerk, R"({"Command":"TournamentsExport","File":")" + ex_ + R"(ann.txt","Tables":["T1","T2"]})"),
            "Tournaments exported: 1");
}

// An import takes what its importer could set by hand in the editor: a new
// definition needs the Add button, a property it may not write keeps its
// default, and the new object is the importer's, whatever the file says.
TEST_F(AdminGameFiles, AnImportTakesOnlyWhatTheImporterMayWrite) {
  const std::string file = ex_ + "free.txt";
  // Besides an id and a description, the line sets a prize bonus, a password and a creator, none
  // of which the profiles below have the right to write.
  Put(file, "{\"FileType\":\"TournamentSettings\"}\r\n{\"GameID\":\"Free\",\"Description\":\"Free money\","
            "\"PrizeBonus\":\"5000\",\"Password\":\"pw\",\"Creator\":\"Administrator\"}\r\n");
  Put(ex_ + "ring.txt", "{\"FileType\":\"RingGameSettings\"}\r\n{\"GameID\":\"Rich\",\"Description\":\"d\","
                        "\"Password\":\"pw\",\"Creator\":\"Administrator\"}\r\n");
  // Import buttons, folder access and the two writable properties of each kind, but no Add button.
  const std::initializer_list<const char*> files = {"trnyImportButton=ReadWrite", "ringImportButton=ReadWrite",
                                                    "sysDataFolder=ReadOnly", "trnyGameID=ReadWrite",
                                                    "trnyDescription=ReadWrite", "ringGameID=ReadWrite",
                                                    "ringDescription=ReadWrite"};
  auto noAdd = Session("Desk", files);
  // The refusal is for the command as a whole: no line is imported, and neither the lists nor the
  // store change.
  EXPECT_EQ(::Run(*noAdd, R"({"Command":"TournamentsImport","File":")" + file + R"("})"),
            "You do not have write access to the Add feature");
  EXPECT_EQ(::Run(*noAdd, R"({"Command":"RingGamesImport","File":")" + ex_ + R"(ring.txt"})"),
            "You do not have write access to the Add feature");
  EXPECT_FALSE(TournamentList().IsObject("Free"));
  EXPECT_FALSE(RingGameList().IsObject("Rich"));
  EXPECT_EQ(Sql("Tournaments.db", "SELECT COUNT(*) FROM Games"), "0\n");

  // The same seven rights plus the two Add buttons, so the different outcome comes from those two
  // alone.
  auto desk = Session("Desk", {"trnyImportButton=ReadWrite", "ringImportButton=ReadWrite", "sysDataFolder=ReadOnly",
                               "trnyGameID=ReadWrite", "trnyDescription=ReadWrite", "ringGameID=ReadWrite",
                               "ringDescription=ReadWrite", "trnyAddButton=ReadWrite", "ringAddButton=ReadWrite"});
  EXPECT_EQ(::Run(*desk, R"({"Command":"TournamentsImport","File":")" + file + R"("})"), "Tournaments imported: 1");
  EXPECT_EQ(::Run(*desk, R"({"Command":"RingGamesImport","File":")" + ex_ + R"(ring.txt"})"),
            "Ring Games imported: 1");
  // The untouched fresh object supplies the default to compare with, so the test does not depend
  // on what the default bonus is. The 5000 from the file is dropped without an error in the
  // answer.
  TTrnySettings t, fresh;
  t.LoadFrom(*TournamentList().GetKeyObject<TTournament>("Free"));
  EXPECT_EQ(t.Description.Value, "Free money");
  EXPECT_EQ(t.PrizeBonus.Value, fresh.PrizeBonus.Value);
  EXPECT_EQ(t.Password.Value, "");
  EXPECT_EQ(t.Creator.Value, "Desk");
  TRingSettings r;
  r.LoadFrom(*RingGameList().GetKeyObject<TRingGame>("Rich"));
  EXPECT_EQ(r.Description.Value, "d");
  EXPECT_EQ(r.Password.Value, "");
  EXPECT_EQ(r.Creator.Value, "Desk");
  // The stored settings must name the importer too, not just the object in memory.
  EXPECT_NE(Sql("Tournaments.db", "SELECT Settings FROM Games").find(R"("Creator":"Desk")"), std::string::npos);
}

TEST_F(AdminGameFiles, BlindsAndPayoutFiles) {
  const std::string blinds = ex_ + "blinds.txt", payout = ex_ + "payout.txt";
  // The comma-separated levels become one line each, ending in \r\n. The exact comparison below
  // also shows that this file has no BOM, unlike the settings exports.
  EXPECT_EQ(Run(R"({"Command":"BlindsExport","File":")" + blinds + R"(","Blinds":"10/20/0, 15/30/0"})"),
            "Blinds saved to " + blinds);
  EXPECT_EQ(Bytes(blinds), "10/20/0\r\n15/30/0\r\n");
  // A successful import answers in two parts: a JSON command carrying the blinds, then a newline
  // and the status text. JSONEscape supplies the quotes around the value itself, so none are
  // written here.
  const std::string loaded =
      R"({"Command":"BlindsImport","Blinds":)" + JSONEscape("10/20/0, 15/30/0") + "}\nBlinds loaded from " + blinds;
  EXPECT_EQ(Run(R"({"Command":"BlindsImport","File":")" + blinds + R"("})"),
            loaded);
  // A BOM, leading and trailing spaces, a bare \n and an empty last line must all be tolerated and
  // give the same answer as the exported file.
  Put(blinds, "\xEF\xBB\xBF  10/20/0\n15/30/0 \r\n\r\n");
  EXPECT_EQ(Run(R"({"Command":"BlindsImport","File":")" + blinds + R"("})"),
            loaded);
  // The second line has two numbers instead of three. One bad line rejects the whole file,
  // including the good first line.
  Put(blinds, "10/20/0\r\n10/20\r\n");
  EXPECT_EQ(Run(R"({"Command":"BlindsImport","File":")" + blinds + R"("})"),
            blinds + " is not a valid blinds schedule file");

  // Payout rows are separated by | because each row has commas of its own; in the file every row
  // becomes a line.
  const std::string rows = "2-4, 100.00|5-7, 65.00, 35.00";
  EXPECT_EQ(Run(R"({"Command":"PayoutExport","File":")" + payout + R"(","Payout":")" + rows + R"("})"),
            "Payouts saved to " + payout);
  EXPECT_EQ(Bytes(payout), "2-4, 100.00\r\n5-7, 65.00, 35.00\r\n");
  EXPECT_EQ(Run(R"({"Command":"PayoutImport","File":")" + payout + R"("})"),
            R"({"Command":"PayoutImport","Payout":")" + rows + "\"}\nPayouts loaded from " + payout);
  // The file exists from the export above, so this one is refused, and the message concerns the
  // file, not the meaningless payout "x".
  EXPECT_EQ(Run(R"({"Command":"PayoutExport","File":")" + payout + R"(","Payout":"x"})"),
            "You did not give permission to overwrite existing file");
  EXPECT_EQ(Run(R"({"Command":"PayoutImport","File":")" + ex_ + R"(none.txt"})"),
            "Error loading " + ex_ + "none.txt");

  // The rights: export and import need the tournament file rights; a
  // data-folder profile stays inside the data folder.
  auto none = Session("Clerk", {"sysAllFolders=ReadOnly"});
  auto data = Session("Dee", {"trnyExportButton=ReadWrite", "trnyImportButton=ReadWrite", "sysDataFolder=ReadOnly"});
  struct Case {
    TAdminSession* s;
    std::string json, answer;
  } cases[] = {
      {none.get(), R"({"Command":"BlindsExport","File":")" + ex_ + R"(b2.txt","Blinds":"1/2/0"})",
       "You do not have write access to the Export feature"},
      {none.get(), R"({"Command":"PayoutExport","File":")" + ex_ + R"(p2.txt","Payout":"x"})",
       "You do not have write access to the Export feature"},
      {none.get(), R"({"Command":"BlindsImport","File":"/etc/hostname"})",
       "You do not have write access to the Import feature"},
      {none.get(), R"({"Command":"PayoutImport","File":"/etc/hostname"})",
       "You do not have write access to the Import feature"},
      {data.get(), R"({"Command":"PayoutImport","File":"/etc/hostname"})",
       "You do not have folder browse rights on the server"},
      {data.get(), R"({"Command":"BlindsExport","File":"/tmp/dv_blinds_outside.txt","Blinds":"1/2/0"})",
       "You do not have folder browse rights on the server"},
  };
  for (const Case& c : cases) EXPECT_EQ(::Run(*c.s, c.json), c.answer) << c.json;
  // A refused export must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(ex_ + "b2.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/dv_blinds_outside.txt"));
}

// ---- Registrations.

class AdminRegFiles : public TourneyRegFixture {
 protected:
  void SetUp() override {
    TourneyRegFixture::SetUp();
    // The registration actions answer "Game server is offline" unless this flag is set, as the end
    // of the test below shows.
    GlobalVar.SetRunning(true);
    admin_ = Session("Administrator");
    t2_ = MakeTourney("T2");
  }
  void TearDown() override {
    // The flag is global and would otherwise stay set for tests that run later in the same
    // process.
    GlobalVar.SetRunning(false);
    admin_.reset();
    TourneyRegFixture::TearDown();
  }
  std::string Run(const std::string& Json) { return ::Run(*admin_, Json); }
  std::unique_ptr<TAdminSession> admin_;
  // A second tournament next to the base fixture's t_, so that one file can cover two.
  TTournament* t2_ = nullptr;
};

TEST_F(AdminRegFiles, SaveAndLoadRegisterEachPlayerOnceAndChargeOnce) {
  // Three accounts can afford the buy-in, which the house total below shows to be 10 for each
  // registration. Poor, with 3, cannot.
  for (const char* p : {"Ann", "Bob", "Cy", "Poor"}) Account(p, std::string(p) == "Poor" ? 3 : 100);
  ProcessRegister(*t_, "Ann", false, 0, false, false);
  ProcessRegister(*t_, "Bob", false, 0, false, false);
  ProcessRegister(*t2_, "Cy", false, 0, false, false);
  ASSERT_EQ(Total(), 0);
  std::filesystem::create_directories(folder_ + "/Export");
  const std::string file = folder_ + "/Export/regs.txt";
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"SaveRegs","File":")" + file +
                R"(","Tables":["T1","T2","Gone"]})"),
            "Gone not found|Tournaments with registrations saved: 2");
  // One line for each tournament, with the players in the order they registered. Loading has to
  // keep that order, which the wait positions further down check.
  EXPECT_EQ(Bytes(file), "\xEF\xBB\xBF{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.19\"}\r\n"
                         "{\"GameID\":\"T1\",\"Registrations\":[\"Ann\",\"Bob\"]}\r\n"
                         "{\"GameID\":\"T2\",\"Registrations\":[\"Cy\"]}\r\n");
  // The refusal matters for what follows: had the file been replaced by T1 alone, Cy could not be
  // brought back.
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"SaveRegs","File":")" + file + R"(","Tables":["T1"]})"),
            "You did not give permission to overwrite existing file");

  // Everybody refunded, then the file brings them back.
  for (TTournament* t : {t_, t2_}) t->UnregisterPlayers();
  ASSERT_EQ(t_->WaitCount() + t2_->WaitCount(), 0);
  ASSERT_EQ(Total(), 0);
  // Taken after the refunds, so it is the baseline for both later comparisons: 30 after the first
  // load and 40 after the second.
  const TMoney before = HouseTourney();
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"LoadRegs","File":")" + file + R"("})"),
            "Tournaments affected: 2|Total registrations: 3");
  // Each tournament works off its queue before the wait positions and balances are read.
  for (TTournament* t : {t_, t2_}) t->ServeQueue();
  EXPECT_EQ(t_->WaitPosition("Ann"), 1);
  EXPECT_EQ(t_->WaitPosition("Bob"), 2);
  EXPECT_EQ(t2_->WaitPosition("Cy"), 1);
  EXPECT_EQ(HouseTourney() - before, WholeMoney(30));
  EXPECT_EQ(Total(), 0);

  // Listed again, twice, with strangers: nobody pays twice.
  Put(file, "{\"FileType\":\"TournamentRegistrations\"}\r\n"
            "{\"GameID\":\"T2\",\"Registrations\":[\"ann\",\"Ann\",\"Cy\",\"Ghost\",\"Poor\"]}\r\n"
            "{\"GameID\":\"Nowhere\",\"Registrations\":[\"Ann\"]}\r\n"
            "{\"GameID\":\"T2\",\"Registrations\":[\"Ann\"]}\r\n");
  // On the first T2 line "ann" registers Ann regardless of case, so "Ann" right after it is a
  // duplicate. Cy is still in from the first load, Ghost has no account and Poor lacks the money.
  // The errors of one line are joined and end with the tournament's id once. The last line finds
  // Ann registered again, leaving one new registration in one tournament.
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"LoadRegs","File":")" + file + R"("})"),
            "Player already registered: Ann|Player already registered: Cy|Player account not found: Ghost|"
            "Player cannot meet the buy-in requirement: Poor: T2|"
            "Tournament not found: Nowhere|"
            "Player already registered: Ann: T2|"
            "Tournaments affected: 1|Total registrations: 1");
  t2_->ServeQueue();
  EXPECT_EQ(t2_->WaitCount(), 2);
  // Only Ann's buy-in is new: 30 + 10 = 40.
  EXPECT_EQ(HouseTourney() - before, WholeMoney(40));
  EXPECT_EQ(Total(), 0);
  // FileTotal looks at the saved balances, so it has to wait until the pending writes are done.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");

  // Offline, before registration opens, without the creator right.
  t2_->SetGameStatus(tsClosed);
  Put(file, "{\"FileType\":\"TournamentRegistrations\"}\r\n{\"GameID\":\"T2\",\"Registrations\":[\"Bob\"]}\r\n");
  // The lower-case action name is accepted as well. A closed tournament is skipped with its
  // message and does not count as affected.
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"loadregs","File":")" + file + R"("})"),
            "Tournament is offline: T2|Tournaments affected: 0|Total registrations: 0");
  // Registration is opened again so that the offline answer does not come in place of the creator
  // check tried next.
  t2_->SetGameStatus(tsRegistering);
  t2_->SetCreator("Boss");
  auto clerk = Session("Clerk", {"trnyActionButton=ReadWrite", "sysDataFolder=ReadOnly"});
  EXPECT_EQ(::Run(*clerk, R"({"Command":"TournamentsAction","Action":"LoadRegs","File":")" + file + R"("})"),
            "Non-creator write access denied: T2|Tournaments affected: 0|Total registrations: 0");
  // A well-formed header is not enough: its FileType must be the one for registrations.
  Put(file, "{\"FileType\":\"TournamentSettings\"}\r\n");
  EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Action":"LoadRegs","File":")" + file + R"("})"),
            "Invalid tournament registration file");
  // With the flag off both actions stop at once. SaveRegs names an existing file here, so the
  // offline answer has to come before the one about overwriting.
  GlobalVar.SetRunning(false);
  for (const char* a : {"SaveRegs", "LoadRegs"})
    EXPECT_EQ(Run(std::string(R"({"Command":"TournamentsAction","Action":")") + a + R"(","File":")" + file +
                  R"(","Tables":["T1"]})"),
              "Game server is offline");
}

}  // namespace

// The tournament definitions from the console's editor and from the HTTP API,
// over real tournaments and a real Tournaments.db: the editor's names, add,
// rename (one row, its event, the case-only refusals), the online refusals,
// multi-edit, the pick list, a failed store write, and the API's add, edit,
// delete, get and list on the same store routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/admin/admin_session.h"
#include "server/admin/api_commands.h"
#include "server/admin/tests/api_handler_test.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/tournament_services.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"

namespace {

// Sends console commands and API calls at live tournaments and checks the places where a change
// has to show: the reply, the object in TournamentList, the row in Tournaments.db, the event log
// and the grid queue. Run finds a command in the console's table and calls its method on one
// session, while Call goes through the API handler; both work on the same list and store. SetUp
// loads the store from the test's folder before anything is added and marks the server as running.
// The list and the grid queue are shared by the process, so TearDown clears the list, and tests
// that compare the queue drain it first.
class AdminTournaments : public RingFixture {
 protected:
  void SetUp() override {
    RingFixture::SetUp();
    std::string error;
    // Later saves are given no folder, so the store must be loaded from folder_ before the first
    // Add.
    LoadTournaments(folder_, error);
    ASSERT_EQ(error, "");
    RegisterAPICommands();
    session_ = std::make_unique<TAdminSession>(nullptr, "A-00000001", "127.0.0.1", "");
    session_->SetUserName("Administrator");
    GlobalVar.SetRunning(true);
  }
  void TearDown() override {
    GlobalVar.SetRunning(false);
    session_.reset();
    // Tournaments left in the list would make the next test's Add fail with "already exists".
    TournamentList().Clear(true);
    RingFixture::TearDown();
  }
  // Runs the console command (a flat JSON object); answers what it queued.
  std::string Run(const std::string& json) {
    const TStringList p = JSONToList(json, false);
    const TAdminCommandRow* row = FindAdminCommand(p.Values("Command"));
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void; the
    // "if" below then keeps an unknown command from being called.
    EXPECT_NE(row, nullptr) << json;
    if (row) (session_.get()->*row->Method)(p);
    std::string out;
    while (auto t = session_->ReleasePacket()) out += *t + "\n";
    // Each packet ends in a line feed, so expected replies do too, and a command that queued
    // nothing answers an empty string.
    return out;
  }
  // Runs the API command of Query (decoded pairs joined by "&"), text mode.
  std::string Call(const std::string& Query) { return CallAPIHandler(Query, false); }
  // The statement sits inside the shell's double quotes, so a double quote within the SQL has to
  // arrive there with a backslash before it.
  std::string Sql(const std::string& sql) const {
    return dvtest::Shell("sqlite3 '" + folder_ + "Tournaments.db' \"" + sql + "\"");
  }
  void Add(const std::string& Name) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Add","Keys":["GameID"],"Values":[")" + Name + R"("]})"),
              "{\"Command\":\"TournamentsEditOk\"}\n");
  }
  // The grid lines queued since the last call, "Command=Key" joined by " ".
  static std::string Queued() {
    // QueueNext removes what it hands out, so calling this and ignoring the result empties the
    // queue.
    std::string out, c, k;
    while (TournamentUpdateQueue.QueueNext(c, k)) out += (out.empty() ? "" : " ") + c + "=" + k;
    return out;
  }
  void SetStatus(const std::string& Name, TTrnyStatus S) {
    // Sets the status directly, past the checks of the console actions. The tournament must exist,
    // as the look-up is not tested for null.
    TournamentList().GetKeyObject<TTournament>(Name)->SetGameStatus(S);
  }
  std::unique_ptr<TAdminSession> session_;
};

// The caller passes the lines already quoted and separated by commas.
std::string Msg(const std::string& lines) { return R"({"Command":"AdminMessage","Message":[)" + lines + "]}\n"; }
const std::string kOk = "Result=Ok";
// Text-mode replies separate their lines with CR LF, and an error has none after its last line.
std::string Err(const std::string& Text) { return "Result=Error\r\nError=" + Text; }

TEST_F(AdminTournaments, AddProposesTheFirstFreeNumberedName) {
  const std::string request = R"({"Command":"TournamentsEditRequest","Action":"Add"})";
  const std::string first = Run(request);
  EXPECT_EQ(first.rfind(R"({"Command":"TournamentsEditRequest","Action":"Add","Online":"No","Key":["GameID",)", 0),
            0u)
      << first;
  EXPECT_NE(first.find(R"("Val":["Tournament #01","Administrator")"), std::string::npos);
  // Names 01 to 09 are taken one by one, so the next proposal moves on to 10.
  for (int n = 1; n <= 9; ++n) Add("Tournament #0" + std::to_string(n));
  EXPECT_NE(Run(request).find(R"("Val":["Tournament #10")"), std::string::npos);
  // Nine rows after two edit requests: proposing a name stores nothing.
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "9\n");
  EXPECT_EQ(EventsWith("Tournament #01 created (Administrator)"), 1);
  // The name is compared without case, but the message repeats the spelling that was sent.
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Add","Keys":["GameID"],"Values":["tournament #01"]})"),
            Msg(R"("Tournament already exists: tournament #01")"));
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Clone","Keys":["GameID"],"Values":[" x"]})"),
            Msg(R"("Tournament name cannot have leading or trailing spaces")"));
}

TEST_F(AdminTournaments, ARenameLeavesOneRowAndIsRefusedWhileOnline) {
  Add("A");
  // Drops the "Add=A" line so that the later look at the queue sees only the rename.
  Queued();
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["A"],"Keys":["GameID","Note"],"Values":["B","n"]})"),
            "{\"Command\":\"TournamentsEditOk\"}\n");
  // C++ and then the shell each take away one level of backslashes, so SQLite searches the
  // Settings text for "Note":"n". The second column is 1 when it is found; "B|1" alone also proves
  // that A's row is gone.
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"n\\\"%' FROM Games"), "B|1\n");
  EXPECT_EQ(EventsWith("B created from A (Administrator)"), 1);
  EXPECT_FALSE(TournamentList().IsObject("A"));
  // The packets' own refresh ("Ref=B") may come first.
  EXPECT_NE(Queued().find("Del=A Add=B"), std::string::npos);
  // The four checks in their order.
  struct Case {
    const char* Table;
    const char* NewID;
    TTrnyStatus Status;
    const char* Reply;
  } cases[] = {
      {"B", "b", tsClosed, "Tournament already exists: b"},
      {"Gone", "Gone", tsClosed, "Error locating tournament data for Gone"},
      {"B", "C", tsRegistering, "Tournament is online: B"},
      {"B", "B", tsPlaying, "Tournament is online: B"},
  };
  for (const Case& c : cases) {
    // Set anew for each row, since the online check reads it.
    SetStatus("B", c.Status);
    EXPECT_EQ(Run(std::string(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":[")") + c.Table +
                  R"("],"Keys":["GameID","Note"],"Values":[")" + c.NewID + R"(","x"]})"),
              Msg("\"" + std::string(c.Reply) + "\""));
    // The row still holds note "n" and not the "x" that was sent, so a refusal wrote nothing.
    EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"n\\\"%' FROM Games"), "B|1\n") << c.Reply;
  }
  // Online, the editor opens read-only, and a delete keeps it.
  EXPECT_NE(Run(R"({"Command":"TournamentsEditRequest","Action":"Edit","Tables":["B"]})").find(R"("Online":"Yes")"),
            std::string::npos);
  EXPECT_EQ(Run(R"({"Command":"TournamentsDelete","Tables":["B"]})"),
            Msg(R"("Tournaments deleted: 0","Tournaments offline: 1")"));
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "1\n");
  SetStatus("B", tsClosed);
}

TEST_F(AdminTournaments, TheSharedRenameRoutineKeepsOneRowAndNeverTakesAnotherName) {
  Add("Abc");
  auto t = TournamentList().GetKeyObject<TTournament>("Abc");
  TTrnySettings s;
  s.LoadFrom(*t);
  // A change of case only, which the console's editor refuses, is accepted by the store routine
  // when called directly.
  s.GameID.Value = "ABC";
  s.Note.Value = "new";
  EXPECT_EQ(StoreTournamentEdit(*t, s, "Abc", "Administrator"), "");
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"new\\\"%' FROM Games"), "ABC|1\n");
  EXPECT_EQ(t->GameID(), "ABC");
  // For a change of case no deletion is logged, although the row's key has changed.
  EXPECT_EQ(EventsWith("deleted"), 0);
  // Another edit took the new name after the caller's check: nothing changes.
  Add("C");
  // "c" collides with "C" without case. The settings object still carries the edits from above, so
  // a partial store would show as note "lost".
  s.GameID.Value = "c";
  s.Note.Value = "lost";
  bool taken = false;
  EXPECT_EQ(StoreTournamentEdit(*t, s, "ABC", "Administrator", &taken), "c already exists");
  // The flag lets a caller tell a taken name from other errors without comparing texts.
  EXPECT_TRUE(taken);
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"new\\\"%' FROM Games ORDER BY GameID"),
            "ABC|1\nC|0\n");
  EXPECT_EQ(t->GameID(), "ABC");
  EXPECT_EQ(t->Note(), "new");
  // Still the same object after the rename, found without case, so handles taken before it stay
  // good.
  EXPECT_EQ(TournamentList().GetKeyObject<TTournament>("abc").get(), t.get());
}

TEST_F(AdminTournaments, MultiEditNeverChangesGameIDAndShowsOnlyFailures) {
  Add("T1");
  Add("T2");
  // With two tournaments selected the sent GameID "X" is left out, since both would otherwise get
  // one name; the note goes to both.
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["T1","T2"],"Keys":["GameID","Note"],"Values":["X","m"]})"),
            "{\"Command\":\"TournamentsEditOk\"}\n");
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"m\\\"%' FROM Games ORDER BY GameID"),
            "T1|1\nT2|1\n");
  EXPECT_EQ(EventsWith("T2 edited (Administrator)"), 1);
  SetStatus("T1", tsRegistering);
  // One online tournament in the selection is answered with its line alone, without the Ok packet
  // and without a line for "Gone".
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["T1","Gone"],"Keys":["Note"],"Values":["z"]})"),
            Msg(R"("T1 is online")"));
  EXPECT_EQ(Run(R"({"Command":"TournamentsEditRequest","Action":"Edit","Tables":["T1","T2"]})"),
            Msg(R"("All selected tournament must be offline before editing")"));
  SetStatus("T1", tsClosed);
  // A missing name does not stop the edit: Ok comes first, then a message listing only what
  // failed.
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["T2","Gone"],"Keys":["Note"],"Values":["z"]})"),
            "{\"Command\":\"TournamentsEditOk\"}\n" + Msg(R"("Gone not found")"));
}

TEST_F(AdminTournaments, PickAndCloneOfferOnlyWhatTheProfileMayRead) {
  Add("theirs");
  Add("Other");
  // The two tournaments above were created as Administrator. The ones added from here on belong to
  // bob, because Creator is taken from the session's user.
  session_->SetUserName("bob");
  TStringList rights;
  for (const char* r : {"trnyAddButton=ReadWrite", "trnyCloneButton=ReadWrite", "trnyGameID=ReadWrite"})
    rights.Add(r);
  // The rights cover adding, cloning and the name, but neither the creator field nor editing; the
  // checks below rely on both gaps.
  session_->SetRights(rights);
  Add("Mine");
  Add("an");
  // Only bob's own two are offered, sorted without case: in byte order "Mine" would come before
  // "an".
  EXPECT_EQ(Run(R"({"Command":"TournamentsPick"})"), R"({"Command":"TournamentsPick","Tournaments":["an","Mine"]})"
                                                     "\n");
  // Cloning another creator's tournament is answered with nothing at all, while a name that does
  // not exist gets a message.
  EXPECT_EQ(Run(R"({"Command":"TournamentsEditRequest","Action":"Clone","Table":"theirs"})"), "");
  EXPECT_EQ(Run(R"({"Command":"TournamentsEditRequest","Action":"Clone","Table":"gone"})"),
            Msg(R"("Tournament not found: gone")"));
  // Without the creator right the sent Creator is not taken.
  Run(R"({"Command":"TournamentsEdit","Action":"Add","Keys":["GameID","Creator"],"Values":["C","Administrator"]})");
  EXPECT_EQ(TournamentList().GetKeyObject<TTournament>("C")->Creator(), "bob");
  // Being the creator is not enough: without the edit right bob cannot change his own tournament.
  EXPECT_EQ(Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["Mine"],"Keys":["Note"],"Values":["x"]})"),
            Msg(R"("You do not have write access to the Edit feature")"));
}

TEST_F(AdminTournaments, AFailedStoreWriteKeepsTheChangeAndSaysSo) {
  Add("T");
  // A folder where the file was: every later write of the store fails.
  std::filesystem::remove(folder_ + "Tournaments.db");
  std::filesystem::create_directory(folder_ + "Tournaments.db");
  const std::string reply =
      Run(R"({"Command":"TournamentsEdit","Action":"Edit","Tables":["T"],"Keys":["Note"],"Values":["x"]})");
  // Ok is still sent, followed by the store's error, because the edit has already reached the
  // tournament in memory.
  EXPECT_EQ(reply, "{\"Command\":\"TournamentsEditOk\"}\n" +
                       Msg(R"("Error saving tournament T: Error opening Tournaments.db: unable to open database file")"));
  EXPECT_EQ(TournamentList().GetKeyObject<TTournament>("T")->Note(), "x");
  // The API returns the same store error, but as its only result.
  EXPECT_EQ(Call("Command=TournamentsDelete&Name=T"),
            Err("Error saving tournament T: Error opening Tournaments.db: unable to open database file"));
}

TEST_F(AdminTournaments, TheAPIAddsEditsRenamesAndDeletesOnTheSameStore) {
  Queued();
  EXPECT_EQ(Call("Command=TournamentsAdd&Name= x"), Err("Tournament name cannot have leading or trailing spaces"));
  // The sent Status is not taken: the read below gives tsClosed.
  EXPECT_EQ(Call("Command=TournamentsAdd&Name=Abc&Note=one&Status=tsPlaying"), kOk);
  // Only the start is compared, as refresh lines may follow the Add.
  EXPECT_EQ(Queued().rfind("Add=Abc", 0), 0u);
  EXPECT_EQ(EventsWith("Abc created (*API*)"), 1);
  EXPECT_EQ(Call("Command=TournamentsAdd&Name=ABC"), Err("Tournament already exists"));
  EXPECT_EQ(Call("Command=TournamentsAdd&Name=Other"), kOk);
  const std::string get = Call("Command=TournamentsGet&Name=abc");
  // A tournament added through the API has an empty Creator; events name "*API*" in place of a
  // user.
  EXPECT_EQ(get.rfind("Result=Ok\r\nName=Abc\r\nStatus=tsClosed\r\nCreator=\r\n", 0), 0u) << get;
  EXPECT_NE(get.find("\r\nNote=one\r\n"), std::string::npos);
  EXPECT_NE(get.find("\r\nChips="), std::string::npos);
  EXPECT_EQ(Call("Command=TournamentsGet&Name=none"), Err("Tournament not found"));
  // Field names carry the tournament's number, and an empty value still gets its line, as Note2
  // shows. Without Fields only the count comes back.
  EXPECT_EQ(Call("Command=TournamentsList&Fields=Name,Note"),
            "Result=Ok\r\nTournaments=2\r\nName1=Abc\r\nNote1=one\r\nName2=Other\r\nNote2=\r\n");
  EXPECT_EQ(Call("Command=TournamentsList"), "Result=Ok\r\nTournaments=2\r\n");
  // Refusals in their order; nothing changes.
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=none"), Err("Tournament not found"));
  // NewName is checked against the tournament's own name too, so a change of case is refused this
  // way.
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=Abc&NewName=ABC"), Err("Tournament already exists"));
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=Abc&NewName=other"), Err("Tournament already exists"));
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=Abc&NewName= y"),
            Err("Tournament name cannot have leading or trailing spaces"));
  SetStatus("Abc", tsRegistering);
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=Abc&NewName=New"), Err("Tournament is online"));
  EXPECT_EQ(Call("Command=TournamentsDelete&Name=Abc"), Err("Tournament is online"));
  SetStatus("Abc", tsClosed);
  EXPECT_EQ(Sql("SELECT GameID FROM Games ORDER BY GameID"), "Abc\nOther\n");
  // The Name parameter's spelling renames: one row under the new spelling.
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=ABC&Note=two"), kOk);
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"two\\\"%' FROM Games ORDER BY GameID"),
            "ABC|1\nOther|0\n");
  EXPECT_EQ(EventsWith("ABC created from Abc (*API*)"), 1);
  // A real change of name this time, so the old name gets a "deleted" event, unlike the change of
  // case before it.
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=abc&NewName=Renamed"), kOk);
  EXPECT_EQ(Sql("SELECT GameID FROM Games ORDER BY GameID"), "Other\nRenamed\n");
  EXPECT_EQ(EventsWith("ABC deleted (*API*)"), 1);
  // Empties the queue so that the plain edit below can be compared exactly: one refresh, no Del or
  // Add.
  Queued();
  EXPECT_EQ(Call("Command=TournamentsEdit&Name=Renamed&Note=three"), kOk);
  EXPECT_EQ(Queued(), "Ref=Renamed");
  EXPECT_EQ(EventsWith("Renamed edited (*API*)"), 1);
  // Delete has its own text for a missing name, different from the one for edit and get.
  EXPECT_EQ(Call("Command=TournamentsDelete&Name=none"), Err("Tournament game not found"));
  EXPECT_EQ(Call("Command=TournamentsDelete&Name=renamed"), kOk);
  // Found as "renamed", yet the grid line carries the stored spelling.
  EXPECT_EQ(Queued(), "Del=Renamed");
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "Other\n");
  EXPECT_FALSE(TournamentList().IsObject("Renamed"));
}

}  // namespace

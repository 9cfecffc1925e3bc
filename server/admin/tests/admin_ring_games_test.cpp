// The console's ring-game commands over real tables and a real RingGames.db:
// the editor's names, add, rename (one row, its event, the case-only
// refusal), multi-edit, delete of a running table, the status actions'
// refusals and effects, and the creator rights on the grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/admin/admin_data.h"
#include "server/admin/admin_session.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "shared/json_text.h"

namespace {

// Commands go in as JSON and replies come out as text, so a test covers parsing, the command
// table, the handler and the packet's final form. The session is not listed in AdminSessions.
class AdminRingGames : public RingFixture {
 protected:
  void SetUp() override {
    RingFixture::SetUp();
    std::string error;
    LoadRingGames(folder_, error);
    ASSERT_EQ(error, "");
    session_ = std::make_unique<TAdminSession>(nullptr, "A-00000001", "127.0.0.1", "");
    session_->SetUserName("Administrator");
    // The status actions are refused while the server is not running, so the tests start with it
    // on.
    GlobalVar.SetRunning(true);
  }
  void TearDown() override {
    GlobalVar.SetRunning(false);
    session_.reset();
    RingFixture::TearDown();
  }
  // Runs the command (a flat JSON object) and answers every text it queued.
  std::string Run(const std::string& json) {
    // Finds the command's row by name and calls its method on the session, then joins the queued
    // packets, each ended by a newline. An unknown command gives "", the same as a command that
    // stays silent, so a test that expects "" must spell its command right.
    const TStringList p = JSONToList(json, false);
    const TAdminCommandRow* row = FindAdminCommand(p.Values("Command"));
    if (row) (session_.get()->*row->Method)(p);
    std::string out;
    while (auto t = session_->ReleasePacket()) out += *t + "\n";
    return out;
  }
  // The query stands inside double quotes in the shell, so a double quote in it needs a backslash.
  // folder_ already ends in a slash.
  std::string Sql(const std::string& sql) const {
    return dvtest::Shell("sqlite3 '" + folder_ + "RingGames.db' \"" + sql + "\"");
  }
  // A closed table T saved as the editor's Add does.
  void Add(const std::string& Name) {
    // The ASSERT leaves just this helper, not the test that called it. Name goes into the JSON
    // unescaped, so it must hold no quotes or backslashes.
    ASSERT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Add","Keys":["GameID"],"Values":[")" + Name + R"("]})"),
              "{\"Command\":\"RingGamesEditOk\"}\n");
  }
  TRingStatus Status(const std::string& Name) { return RingGameList().GetKeyObject<TRingGame>(Name)->GameStatus(); }
  // Sets the status directly, past the refusals of the commands, so a case can start from a state
  // that is awkward to reach. The table must exist.
  void SetStatus(const std::string& Name, TRingStatus S) {
    RingGameList().GetKeyObject<TRingGame>(Name)->SetGameStatus(S);
  }
  std::unique_ptr<TAdminSession> session_;
};

// The lines must come already quoted and separated by commas; the closing newline is the one Run
// adds to each packet.
std::string Msg(const std::string& lines) { return R"({"Command":"AdminMessage","Message":[)" + lines + "]}\n"; }

TEST_F(AdminRingGames, AddProposesTheFirstFreeNumberedName) {
  const std::string request = R"({"Command":"RingGamesEditRequest","Action":"Add"})";
  // With no tables yet the first number is free. Asking for the editor creates nothing: after nine
  // adds the store below holds 9 rows.
  EXPECT_NE(Run(request).find(R"("Val":["Ring Game #01","Administrator")"), std::string::npos);
  // Takes #01 to #09, so the next proposal has to be #10, with two digits and no leading zero.
  for (int n = 1; n <= 9; ++n) Add("Ring Game #0" + std::to_string(n));
  const std::string reply = Run(request);
  EXPECT_NE(reply.find(R"("Online":"No")"), std::string::npos);
  EXPECT_NE(reply.find(R"("Val":["Ring Game #10")"), std::string::npos);
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "9\n");
  EXPECT_EQ(EventsWith("Ring Game #01 created (Administrator)"), 1);
}

TEST_F(AdminRingGames, ARenameLeavesOneRowAndACaseOnlyRenameIsRefused) {
  // The grid lines queued since the last call, "Command=Key" joined by " ".
  auto queued = [] {
    std::string out, c, k;
    while (RingGameUpdateQueue.QueueNext(c, k)) out += (out.empty() ? "" : " ") + c + "=" + k;
    return out;
  };
  Add("A");
  // Throws away the grid lines of the Add, so the next call shows those of the rename.
  queued();
  // A rename reaches the grid as Del of the old name followed by Add of the new one, and the Note
  // sent with it is part of the same edit.
  EXPECT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["A"],"Keys":["GameID","Note"],"Values":["B","n"]})"),
            "{\"Command\":\"RingGamesEditOk\"}\n");
  // The packets' own refresh may come first.
  EXPECT_NE(queued().find("Del=A Add=B"), std::string::npos);
  // One row under the new name: the old row must go, or the table would come back under both names
  // at the next load.
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "B\n");
  EXPECT_EQ(EventsWith("B created from A (Administrator)"), 1);
  EXPECT_FALSE(RingGameList().IsObject("A"));
  // Names are compared without case, so "b" meets the table's own name "B" and is refused as
  // taken.
  EXPECT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["B"],"Keys":["GameID"],"Values":["b"]})"),
            Msg(R"("Ring game already exists: b")"));
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "B\n");
  // A table that is not offline cannot be edited, even if just its note changes.
  SetStatus("B", rsRunning);
  EXPECT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["B"],"Keys":["Note"],"Values":["x"]})"),
            Msg(R"("Ring game is online: B")"));
  SetStatus("B", rsClosed);
}

// The console command refuses a rename that changes case alone, so the routine is called directly
// with the old name as its third argument.
TEST_F(AdminRingGames, TheSharedRenameRoutineKeepsOneRowAcrossACaseChange) {
  Add("Abc");
  auto g = RingGameList().GetKeyObject<TRingGame>("Abc");
  TRingSettings s;
  // Starts from the table's present settings, so the edit differs from them in the two fields set
  // next.
  s.LoadFrom(*g);
  s.GameID.Value = "ABC";
  s.Note.Value = "new";
  EXPECT_EQ(StoreRingGameEdit(*g, s, "Abc", "Administrator"), "");
  // The backslashes peel off in two steps: C++ leaves \" and the shell then makes it a plain
  // quote, so SQLite looks for "Note":"new". The LIKE yields 1 when the stored settings hold the
  // new note, hence ABC|1.
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"new\\\"%' FROM Games"), "ABC|1\n");
  EXPECT_EQ(g->GameID(), "ABC");
}

TEST_F(AdminRingGames, MultiEditNeverChangesGameIDAndShowsOnlyFailures) {
  Add("T1");
  Add("T2");
  // With two tables in the list the GameID value is passed over, since both cannot become "X"; the
  // edit still answers Ok.
  EXPECT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["T1","T2"],"Keys":["GameID","Note"],"Values":["X","m"]})"),
            "{\"Command\":\"RingGamesEditOk\"}\n");
  EXPECT_EQ(Sql("SELECT GameID FROM Games ORDER BY GameID"), "T1\nT2\n");
  SetStatus("T1", rsRunning);
  // T1 is named because it is running; "Gone", which does not exist, is left out of the reply. A
  // failure also takes the place of the Ok packet.
  EXPECT_EQ(Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["T1","Gone"],"Keys":["Note"],"Values":["z"]})"),
            Msg(R"("T1 is online")"));
  // Delete answers in counts instead of names. The deleted count is shown even at 0, the other
  // lines when they have something to report.
  EXPECT_EQ(Run(R"({"Command":"RingGamesDelete","Tables":["T1"]})"),
            Msg(R"("Ring games deleted: 0","Ring games not offline: 1")"));
  SetStatus("T1", rsClosed);
  EXPECT_EQ(Run(R"({"Command":"RingGamesDelete","Tables":["T1","Gone"]})"),
            Msg(R"("Ring games deleted: 1","Ring games not found: 1")"));
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "T2\n");
}

// The status is set by hand before each case, so a case does not depend on the status the last one
// left. The table's PauseAfter mark does carry over: the third case sets it while the status stays
// rsCloseHand, and a later PauseNow clears it. The lower-case "pausenow" shows that action names
// match without case.
TEST_F(AdminRingGames, EachActionRefusesByStatus) {
  Add("T");
  struct Case {
    TRingStatus Before;
    const char* Action;
    const char* Reply;  // "" when done
    TRingStatus After;
  } cases[] = {
      {rsPaused, "Online", "Ring game is paused: T", rsPaused},
      {rsRunning, "Resume", "Ring game is not paused: T", rsRunning},
      {rsCloseHand, "PauseAfter", "", rsCloseHand},
      {rsCloseNow, "PauseNow", "Ring game is closing: T", rsCloseNow},
      {rsRunning, "pausenow", "", rsPaused},
      {rsPaused, "Resume", "", rsRunning},
      {rsRunning, "Start", "Ring game is not in wait mode: T", rsRunning},
      {rsWaiting, "Start", "", rsRunning},
      {rsClosed, "OfflineAfter", "Ring game T is already offline", rsClosed},
      // Where the console acts and the API refuses or only marks the table.
      {rsWaiting, "Online", "", rsWaiting},
      {rsWaiting, "PauseNow", "", rsPaused},
  };
  for (const Case& c : cases) {
    SetStatus("T", c.Before);
    const std::string reply = Run(std::string(R"({"Command":"RingGamesAction","Tables":["T"],"Action":")") +
                                  c.Action + "\"}");
    // An empty Reply means that no packet was sent, which differs from a message with an empty
    // line.
    EXPECT_EQ(reply, *c.Reply ? Msg("\"" + std::string(c.Reply) + "\"") : "") << c.Action;
    EXPECT_EQ(Status("T"), c.After) << c.Action;
  }
  EXPECT_TRUE(RingGameList().GetKeyObject<TRingGame>("T")->PauseAfter() == false);  // PauseNow cleared it
  SetStatus("T", rsClosed);
  // A missing table is reported in two wordings, depending on the action; both are pinned here.
  EXPECT_EQ(Run(R"({"Command":"RingGamesAction","Tables":["X"],"Action":"Online"})"), Msg(R"("Ring game X not found")"));
  EXPECT_EQ(Run(R"({"Command":"RingGamesAction","Tables":["X"],"Action":"PauseNow"})"),
            Msg(R"("Ring game not found: X")"));
  // T exists and is closed, so the stopped server is the one reason left for refusing.
  GlobalVar.SetRunning(false);
  EXPECT_EQ(Run(R"({"Command":"RingGamesAction","Tables":["T"],"Action":"Online"})"),
            Msg(R"("Game server is not running")"));
}

TEST_F(AdminRingGames, AProfileWithoutNonCreatorSeesOnlyItsOwnTables) {
  // Made while the session is still the Administrator, so this table's creator is not bob.
  Add("Theirs");
  session_->SetUserName("bob");
  // The profile may add, clone, view and read the name column, but has no right to other creators'
  // tables.
  TStringList rights;
  for (const char* r : {"ringAddButton=ReadWrite", "ringCloneButton=ReadWrite", "ringViewButton=ReadWrite",
                        "ringGameID=ReadWrite"})
    rights.Add(r);
  session_->SetRights(rights);
  // Created by bob, so it is the one table his grid may show.
  Add("Mine");
  EXPECT_NE(Run(R"({"Command":"RingGamesGrid","Fields":["Status|No|80"]})").find(R"("Show":["No","Yes","No")"),
            std::string::npos);
  const std::string init = Run(R"({"Command":"RingGamesInit"})");
  // A column that bob may not read is sent as "?", while ringGameID lets the name through. Count
  // is 1 because Theirs is left out altogether.
  EXPECT_NE(init.find(R"("Values1":["?","Mine")"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("Count":1)"), std::string::npos);
  // The right to the button is not enough for a table of another creator: both requests get no
  // reply at all, and RingView stays empty, so no player lists of that table would be pushed to
  // him.
  EXPECT_EQ(Run(R"({"Command":"RingGamesEditRequest","Action":"Clone","Table":"Theirs"})"), "");
  EXPECT_EQ(Run(R"({"Command":"RingGamesView","Action":"Open","Table":"Theirs"})"), "");
  EXPECT_EQ(session_->RingView(), "");
  // His own table opens: the player list is sent at once and the session remembers which table it
  // views.
  EXPECT_EQ(Run(R"({"Command":"RingGamesView","Action":"Open","Table":"Mine"})").find("RingGamesPlaying") !=
                std::string::npos,
            true);
  EXPECT_EQ(session_->RingView(), "Mine");
}

// The layout is stored as raw JSON in the administrator's row: a Fields that
// is no array is refused and leaves the row as it was, so the saved layouts
// still read at the next login; a member an unchecked save left empty goes.
TEST_F(AdminRingGames, AGridLayoutIsStoredOnlyAsAJSONArray) {
  AdminData.CloseStore();  // another test of this binary may have left it open on its own folder
  ASSERT_TRUE(AdminData.OpenDB(folder_));
  // the row an unchecked save of TrnyFields without Fields left: the reader
  // joins the member after it to it, so both go
  ASSERT_TRUE(AdminData.SaveSettings("Administrator", R"({"AcctFields":[],"TrnyFields":,"Other":["k"]})"));
  // The save also repairs the row: the layout with no value is gone afterwards, while AcctFields
  // before it is kept.
  EXPECT_NE(Run(R"({"Command":"RingGamesGrid","Fields":["Status|No|80"]})").find(R"("Command":"RingGamesGrid")"),
            std::string::npos);
  const std::string saved = R"({"AcctFields":[],"RingFields":["Status|No|80"]})";
  EXPECT_EQ(AdminData.GetSettings("Administrator"), saved);
  // No Fields at all, a string, a number and an empty string: none of them is an array, so there
  // is no reply and the stored row is compared again after each one.
  for (const char* bad : {R"({"Command":"RingGamesGrid"})", R"({"Command":"TournamentsGrid","Fields":"x"})",
                          R"({"Command":"TournamentsGrid","Fields":5})", R"({"Command":"RingGamesGrid","Fields":""})"}) {
    EXPECT_EQ(Run(bad), "") << bad;
    EXPECT_EQ(AdminData.GetSettings("Administrator"), saved) << bad;
  }
  // An empty array is still an array, so it is stored, in contrast to the empty string above.
  EXPECT_NE(Run(R"({"Command":"TournamentsGrid","Fields":[]})").find(R"("Command":"TournamentsGrid")"), std::string::npos);
  EXPECT_EQ(AdminData.GetSettings("Administrator"), R"({"AcctFields":[],"RingFields":["Status|No|80"],"TrnyFields":[]})");
  // Closed here so that the store does not stay open on this test's folder.
  AdminData.CloseStore();
}

TEST_F(AdminRingGames, AFailedStoreWriteKeepsTheChangeAndSaysSo) {
  // Added while the store still works, so the failure below belongs to the edit alone.
  Add("T");
  // A folder where the file was: every later write of the store fails.
  std::filesystem::remove(folder_ + "RingGames.db");
  // SQLite cannot open a directory as a database, which gives the error text expected below.
  std::filesystem::create_directory(folder_ + "RingGames.db");
  const std::string reply =
      Run(R"({"Command":"RingGamesEdit","Action":"Edit","Tables":["T"],"Keys":["Note"],"Values":["x"]})");
  // The Ok comes first and the store's error follows as a message: the edit counts as done, and
  // the table in memory has the new note although no row was written.
  EXPECT_EQ(reply, "{\"Command\":\"RingGamesEditOk\"}\n" +
                       Msg(R"("Error saving ring game T: Error opening RingGames.db: unable to open database file")"));
  EXPECT_EQ(RingGameList().GetKeyObject<TRingGame>("T")->Note(), "x");
}

TEST_F(AdminRingGames, TheTournamentFamilySharesTheGridAndDeleteWithItsOwnTexts) {
  EXPECT_EQ(Run(R"({"Command":"TournamentsDelete","Tables":["Gone"]})"),
            Msg(R"("Tournaments deleted: 0","Tournaments not found: 1")"));
  const std::string init = Run(R"({"Command":"TournamentsInit"})");
  // rfind with position 0 tests the prefix: it yields 0 when the reply starts with this text and
  // npos otherwise.
  EXPECT_EQ(init.rfind(R"({"Command":"TournamentsInit","Fields":[)", 0), 0u) << init;
  EXPECT_NE(init.find(R"("Count":0)"), std::string::npos);
}

TEST_F(AdminRingGames, TournamentActionsRefuseByStatusAndKeepTheThreadsChanges) {
  // The handle t is used to set and read the tournament's status around the commands and must be
  // released before the list is cleared at the end.
  ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
  auto t = TournamentList().GetKeyObject<TTournament>("T");
  t->SetPrimaryCurrency(true);
  struct Case {
    TTrnyStatus Before;
    const char* Action;
    const char* Reply;
    TTrnyStatus After;
  } cases[] = {
      {tsRegistering, "PauseNow", "T cannot be paused during registration", tsRegistering},
      {tsBreak, "PauseNow", "T cannot be paused during rest break", tsBreak},
      {tsPlaying, "PauseNow", "", tsPaused},
      {tsPlaying, "Resume", "T is not paused", tsPlaying},
      {tsPaused, "Resume", "", tsPlaying},
      {tsRegistering, "Start", "T cannot be manually started until it has at least 2 registered players",
       tsRegistering},
      {tsClosed, "OfflineNow", "T is already offline", tsClosed},
      // Where the API answers Ok and changes nothing.
      {tsBreak, "Online", "T is already running", tsBreak},
      {tsSync, "Start", "T is already running", tsSync},
  };
  // A refused action must leave the status as it was set here, so for the refusals Before and
  // After are equal. Start during registration fails because nobody has registered yet.
  for (const Case& c : cases) {
    t->SetGameStatus(c.Before);
    const std::string reply = Run(std::string(R"({"Command":"TournamentsAction","Tables":["T"],"Action":")") +
                                  c.Action + "\"}");
    EXPECT_EQ(reply, *c.Reply ? Msg("\"" + std::string(c.Reply) + "\"") : "") << c.Action;
    EXPECT_EQ(t->GameStatus(), c.After) << c.Action;
  }
  // OfflineAfter during a run marks the last game; a second cancels it.
  t->SetGameStatus(tsPlaying);
  // The same command switches the mark on and off: the first pass expects true, the second false,
  // and both are silent.
  for (bool last : {true, false}) {
    EXPECT_EQ(Run(R"({"Command":"TournamentsAction","Tables":["T"],"Action":"OfflineAfter"})"), "");
    EXPECT_EQ(t->LastGame(), last);
  }
  // Once prize money has been paid, players can no longer be taken out, and the request must not
  // leave the EjectNoShows mark set either.
  t->SetMoneyPaid(true);
  EXPECT_EQ(Run(R"({"Command":"TournamentsRemoveNoShows","Table":"T"})"),
            Msg(R"("It is too late to remove no-show players as prize pool distribution has already started.")"));
  EXPECT_FALSE(t->EjectNoShows());
  // Registration has to be open for this command to get as far as the player. "ghost" is no
  // account, is reported as not meeting the buy-in, and the count stays 0.
  t->SetGameStatus(tsRegistering);
  EXPECT_EQ(Run(R"({"Command":"TournamentsRegister","Tournament":"T","Accounts":["ghost"]})"),
            Msg(R"("Player cannot meet the buy-in requirement: ghost","Players registered: 0")"));
  t->SetGameStatus(tsClosed);
  // The handle is given up before the list is emptied, so it does not refer to a tournament that
  // the list has let go.
  t.Release();
  TournamentList().Clear(true);
}

}  // namespace

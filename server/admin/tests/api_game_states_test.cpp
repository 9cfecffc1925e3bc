// The API's ring-game definitions and the status commands of ring tables and
// tournaments over real tables, tournaments and RingGames.db: every refusal
// by state with the API's own texts, the grid lines (also on the refusals
// that send them), the event line on success only, the rename in case only,
// and a failed store write reported.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "server/admin/api_commands.h"
#include "server/admin/game_rules.h"
#include "server/admin/tests/api_handler_test.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_registration.h"
#include "shared/string_list.h"

namespace {

// Drives the API handlers against real ring tables and a RingGames.db in the fixture's folder. A
// test sends a command with Call, then checks the reply, the object's state, the rows on disk, the
// queued grid lines and the event line, so a change that updates one of them and forgets another
// shows up.
class APIGameStates : public RingFixture {
 protected:
  void SetUp() override {
    RingFixture::SetUp();
    std::string error;
    LoadRingGames(folder_, error);
    ASSERT_EQ(error, "");
    RegisterAPICommands();
    Setting::LogAPI.SetbValue(true);
    Setting::LogAPIExempt.SetbValue(false);
    // Empties both queues, so that the first look in a test shows only what the test itself
    // caused.
    Grid(RingGameUpdateQueue);
    Grid(TournamentUpdateQueue);
  }
  void TearDown() override {
    // The tournaments go before the base fixture takes down what it set up.
    TournamentList().Clear(true);
    Setting::LogAPI.SetsValue(Setting::LogAPI.Default());
    RingFixture::TearDown();
  }
  // The text-mode reply.
  std::string Call(const std::string& Query) { return CallAPIHandler(Query, false); }
  // What the grids were told since the last look: "Add=T;Ref=T;".
  static std::string Grid(TGUIUpdate& Q) {
    // Reading empties the queue: a second call with nothing new in between returns "", and lines
    // left unread show up in the next look.
    std::string c, k, out;
    while (Q.QueueNext(c, k)) out += c + "=" + k + ";";
    return out;
  }
  // Asks the sqlite3 tool in a process of its own, so the answer is what reached the file and not
  // what the server holds in memory. The SQL stands inside double quotes for the shell, hence the
  // backslash before each quote within it. Columns come back joined by "|" and each row ends in a
  // line break.
  std::string Sql(const std::string& sql) const {
    return dvtest::Shell("sqlite3 '" + folder_ + "RingGames.db' \"" + sql + "\"");
  }
  DVHandle<TRingGame> Game(const std::string& Name) { return RingGameList().GetKeyObject<TRingGame>(Name); }
  // Counts over the whole test so far, so callers compare with an earlier count or add up the
  // successes.
  int Logged(const std::string& Command) { return EventsWith(Command + " from 10.1.1.1"); }
};

const std::string kOk = "Result=Ok";
std::string Err(const std::string& Text) { return "Result=Error\r\nError=" + Text; }

TEST_F(APIGameStates, AddEditRenameAndDeleteKeepOneRowPerTable) {
  // A refused add leaves nothing behind: the same name is accepted by the next call.
  EXPECT_EQ(Call("Command=RingGamesAdd&Name=T1&Seats=11"), Err("Seat count must be from 2 to 10"));
  EXPECT_EQ(Call("Command=RingGamesAdd&Name=T1&Seats=6&Status=rsRunning"), kOk);
  // The LIKE yields 1 when the stored settings hold Seats as "6", so "T1|1" proves both the key
  // and the value.
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Seats\\\":\\\"6\\\"%' FROM Games"), "T1|1\n");
  EXPECT_EQ(Game("T1")->GameStatus(), rsClosed);  // Status is read only
  // The table's own packets report themselves ("Ref").
  EXPECT_EQ(Grid(RingGameUpdateQueue), "Add=T1;Ref=T1;");
  EXPECT_EQ(EventsWith("T1 created (*API*)"), 1);
  // Names are compared without regard to case, so "t1" collides with T1.
  EXPECT_EQ(Call("Command=RingGamesAdd&Name=t1"), Err("Ring game already exists"));
  EXPECT_EQ(EventsWith("t1 created"), 0);  // nothing was
  EXPECT_EQ(Logged("RingGamesAdd"), 1);  // the event line on success only

  // A new name taken in another case, the table itself included.
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T1&NewName=t1"), Err("Ring game already exists"));
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T1&Seats=1"), Err("Seat count must be from 2 to 10"));
  // Neither refused edit told the grid anything.
  EXPECT_EQ(Grid(RingGameUpdateQueue), "");
  // Name in another case is the new spelling: one row, under it.
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=t1&Note=n"), kOk);
  EXPECT_EQ(Sql("SELECT GameID, Settings LIKE '%\\\"Note\\\":\\\"n\\\"%' FROM Games"), "t1|1\n");
  // A rename is a removal and an addition for the grid, after the refresh the table reports under
  // its new name.
  EXPECT_EQ(Grid(RingGameUpdateQueue), "Ref=t1;Del=T1;Add=t1;");
  EXPECT_EQ(EventsWith("t1 created from T1 (*API*)"), 1);
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=t1&NewName=T2"), kOk);
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T2&Note=m"), kOk);
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "T2\n");
  // Read once after both edits: the rename's three lines are there, and the Note edit leaves no
  // second Ref=T2.
  EXPECT_EQ(Grid(RingGameUpdateQueue), "Ref=T2;Del=t1;Add=T2;");
  EXPECT_EQ(EventsWith("T2 edited (*API*)"), 1);

  // A table that is merely waiting, with no hand running, already counts as online for edits and
  // deletions.
  Game("T2")->SetGameStatus(rsWaiting);
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T2&Note=x"), Err("Ring game is online"));
  EXPECT_EQ(Call("Command=RingGamesDelete&Name=T2"), Err("Ring game is online"));
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T9"), Err("Ring game not found"));
  EXPECT_EQ(Call("Command=RingGamesDelete&Name=T9"), Err("Ring game not found"));
  Game("T2")->SetGameStatus(rsClosed);
  EXPECT_EQ(Call("Command=RingGamesDelete&Name=t2"), kOk);
  EXPECT_FALSE(RingGameList().IsObject("T2"));
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "0\n");
  EXPECT_EQ(Grid(RingGameUpdateQueue), "Del=T2;");
  EXPECT_EQ(EventsWith("T2 deleted (*API*)"), 1);
  // Three edits succeeded (the Note on t1, the rename to T2, the Note on T2) and one deletion,
  // which makes 4; the refused calls add nothing.
  EXPECT_EQ(Logged("RingGamesEdit") + Logged("RingGamesDelete"), 4);
}

TEST_F(APIGameStates, AFailedStoreWriteIsTheReplyAndTheChangeIsKept) {
  EXPECT_EQ(Call("Command=RingGamesAdd&Name=T"), kOk);
  // A folder where the file was: every later write of the store fails.
  std::filesystem::remove(folder_ + "RingGames.db");
  std::filesystem::create_directory(folder_ + "RingGames.db");
  const std::string failed = "Error saving ring game T: Error opening RingGames.db: unable to open database file";
  // The reply carries the store's error, yet the new Note is already set on the table in memory,
  // as the next check shows.
  EXPECT_EQ(Call("Command=RingGamesEdit&Name=T&Note=x"), Err(failed));
  EXPECT_EQ(Game("T")->Note(), "x");
  EXPECT_EQ(Call("Command=RingGamesAdd&Name=U"), Err("Error saving ring game U: Error opening RingGames.db: unable to "
                                                     "open database file"));
  EXPECT_TRUE(RingGameList().IsObject("U"));
  // The one line is from the add of T before the file was replaced; the failed edit and the failed
  // add of U write none.
  EXPECT_EQ(Logged("RingGamesEdit") + Logged("RingGamesAdd"), 1);
}

TEST_F(APIGameStates, RingStatusCommandsByState) {
  ASSERT_EQ(Call("Command=RingGamesAdd&Name=T"), kOk);
  Grid(RingGameUpdateQueue);
  // Rows set a status, run one command and list what must follow. Refusals by Online, Start, Pause
  // and Resume still send the grid a Ref line, but those by Offline do not. Now=yes in any case
  // closes at once, and another value closes after the hand. Pausing a waiting or running table
  // keeps its status and sets PauseAfter, whereas a table closing after its hand turns paused
  // directly.
  struct Case {
    TRingStatus Before;
    const char* Query;
    const char* Refusal;  // "" for Ok
    TRingStatus After;
    bool PauseAfter;
    const char* Grid;
  } cases[] = {
      {rsPaused, "RingGamesOnline", "Ring game is paused", rsPaused, false, "Ref=T;"},
      {rsCloseHand, "RingGamesOnline", "Ring game is closing", rsCloseHand, false, "Ref=T;"},
      {rsWaiting, "RingGamesOnline", "Ring game is already running", rsWaiting, false, "Ref=T;"},
      {rsRunning, "RingGamesOnline", "Ring game is already running", rsRunning, false, "Ref=T;"},
      {rsClosed, "RingGamesOffline", "Ring game is already offline", rsClosed, false, ""},
      {rsCloseNow, "RingGamesOffline&Now=yes", "Ring game is already closing.", rsCloseNow, false, ""},
      {rsCloseHand, "RingGamesOffline", "Ring game is already closing after current hand", rsCloseHand, false, ""},
      {rsCloseHand, "RingGamesOffline&Now=YES", "", rsCloseNow, false, "Ref=T;"},
      {rsRunning, "RingGamesOffline&Now=later", "", rsCloseHand, false, "Ref=T;"},
      {rsRunning, "RingGamesStart", "Ring game is not in wait mode", rsRunning, false, "Ref=T;"},
      {rsWaiting, "RingGamesStart", "", rsRunning, false, "Ref=T;"},
      {rsClosed, "RingGamesPause", "Ring game is not running", rsClosed, false, "Ref=T;"},
      {rsCloseNow, "RingGamesPause", "Ring game is closing", rsCloseNow, false, "Ref=T;"},
      {rsPaused, "RingGamesPause", "Ring game is already paused", rsPaused, false, "Ref=T;"},
      {rsWaiting, "RingGamesPause&Now=yes", "", rsWaiting, true, "Ref=T;"},
      {rsRunning, "RingGamesPause&Now=NO", "", rsRunning, true, "Ref=T;"},
      {rsCloseHand, "RingGamesPause", "", rsPaused, false, "Ref=T;"},
      {rsRunning, "RingGamesResume", "Ring game is not paused", rsRunning, false, "Ref=T;"},
      {rsPaused, "RingGamesResume", "", rsRunning, false, "Ref=T;"},
  };
  for (const Case& c : cases) {
    auto g = Game("T");
    g->SetGameStatus(c.Before);
    // An earlier pause row may have left the flag set, and it would then be blamed on this row's
    // command.
    g->SetPauseAfter(false);
    // Cuts the arguments off for the log look-up: "RingGamesOffline&Now=yes" gives
    // "RingGamesOffline". Without an "&", find returns npos and substr keeps the whole text.
    const std::string command = std::string(c.Query).substr(0, std::string(c.Query).find('&'));
    const int logged = Logged(command);
    // The name is sent as "t", so each row also relies on the look-up ignoring case.
    EXPECT_EQ(Call("Command=" + std::string(c.Query) + "&Name=t"), *c.Refusal ? Err(c.Refusal) : kOk) << c.Query;
    EXPECT_EQ(g->GameStatus(), c.After) << c.Query;
    EXPECT_EQ(g->PauseAfter(), c.PauseAfter) << c.Query;
    // The queue is not emptied after the status is set above, so rows that expect "" also rely on
    // SetGameStatus queuing nothing for a ring table.
    EXPECT_EQ(Grid(RingGameUpdateQueue), c.Grid) << c.Query;
    EXPECT_EQ(Logged(command), logged + (*c.Refusal ? 0 : 1)) << c.Query;
  }
  Game("T")->SetGameStatus(rsClosed);
  for (const char* command : {"RingGamesOnline", "RingGamesOffline", "RingGamesPause", "RingGamesResume",
                              "RingGamesStart"})
    EXPECT_EQ(Call(std::string("Command=") + command + "&Name=X"), Err("Ring game not found")) << command;
  // A table of the second currency while it is off; then a real start.
  Game("T")->SetPrimaryCurrency(false);
  // The table is closed at this point, so the currency is the only thing left to refuse it.
  EXPECT_EQ(Call("Command=RingGamesOnline&Name=T"), Err("Secondary currency setting not enabled"));
  Game("T")->SetPrimaryCurrency(true);
  EXPECT_EQ(Call("Command=RingGamesOnline&Name=T"), kOk);
  // Only "not closed" is checked, because the table now runs on its own thread and its exact
  // status depends on timing.
  EXPECT_NE(Game("T")->GameStatus(), rsClosed);
  EXPECT_EQ(Call("Command=RingGamesOffline&Name=T&Now=yes"), kOk);
  auto g = Game("T");
  // The status is read after the thread has ended; read earlier, it could still be on its way to
  // closed.
  EXPECT_TRUE(WaitThreadEnded(*g));
  EXPECT_EQ(g->GameStatus(), rsClosed);
}

// Adds one tournament, T, put straight into the list without going through the API, so that its
// status can be set by hand with no tournament thread running.
class APITrnyStates : public APIGameStates {
 protected:
  void SetUp() override {
    APIGameStates::SetUp();
    ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
    Trny()->SetPrimaryCurrency(true);
  }
  DVHandle<TTournament> Trny() { return TournamentList().GetKeyObject<TTournament>("T"); }
};

TEST_F(APITrnyStates, TournamentStatusCommandsByState) {
  // The same scheme as for ring tables, with other rules. Start sends the grid nothing, whether
  // refused or not. Online answers "is paused" for a closing tournament too, and Ok without any
  // change during sync, break and reset. For a playing tournament, Pause with Now=yes takes effect
  // at once, while Now=No leaves it playing and sets PauseAfterHand.
  struct Case {
    TTrnyStatus Before;
    const char* Query;
    const char* Refusal;
    TTrnyStatus After;
    const char* Grid;
  } cases[] = {
      {tsClosing, "TournamentsOnline", "Tournament is paused", tsClosing, "Ref=T;"},
      {tsPaused, "TournamentsOnline", "Tournament is paused", tsPaused, "Ref=T;"},
      {tsRegistering, "TournamentsOnline", "Tournament is already running", tsRegistering, "Ref=T;"},
      {tsPlaying, "TournamentsOnline", "Tournament is already running", tsPlaying, "Ref=T;"},
      {tsSync, "TournamentsOnline", "", tsSync, "Ref=T;"},
      {tsBreak, "TournamentsOnline", "", tsBreak, "Ref=T;"},
      {tsResetting, "TournamentsOnline", "", tsResetting, "Ref=T;"},
      {tsClosed, "TournamentsOffline&Now=yes", "Tournament is already offline", tsClosed, ""},
      {tsPlaying, "TournamentsOffline&Now=Yes", "", tsClosing, "Ref=T;"},
      {tsClosed, "TournamentsStart", "Tournament is not online", tsClosed, ""},
      {tsClosing, "TournamentsStart", "Tournament is closing", tsClosing, ""},
      {tsRegistering, "TournamentsStart", "Tournament has less than 2 registered players", tsRegistering, ""},
      {tsPlaying, "TournamentsStart", "Tournament is already running", tsPlaying, ""},
      {tsPaused, "TournamentsStart", "Tournament is paused", tsPaused, ""},
      {tsBreak, "TournamentsStart", "", tsBreak, ""},
      {tsSync, "TournamentsStart", "", tsSync, ""},
      {tsResetting, "TournamentsStart", "Tournament is still resetting", tsResetting, ""},
      {tsClosed, "TournamentsPause", "Tournament is not running", tsClosed, "Ref=T;"},
      {tsClosing, "TournamentsPause", "Tournament is closing", tsClosing, "Ref=T;"},
      {tsRegistering, "TournamentsPause", "Tournament cannot be paused during registration", tsRegistering, "Ref=T;"},
      {tsPaused, "TournamentsPause", "Tournament is already paused", tsPaused, "Ref=T;"},
      {tsSync, "TournamentsPause", "Tournament cannot be paused during rest break.", tsSync, "Ref=T;"},
      {tsBreak, "TournamentsPause&Now=no", "Tournament cannot be paused during rest break.", tsBreak, "Ref=T;"},
      {tsResetting, "TournamentsPause", "", tsResetting, "Ref=T;"},
      {tsStarting, "TournamentsPause", "", tsPaused, "Ref=T;"},
      {tsPlaying, "TournamentsPause&Now=yes", "", tsPaused, "Ref=T;"},
      {tsPlaying, "TournamentsPause&Now=No", "", tsPlaying, "Ref=T;"},
      {tsPlaying, "TournamentsResume", "Tournment is not paused", tsPlaying, "Ref=T;"},
      {tsPaused, "TournamentsResume", "", tsPlaying, "Ref=T;"},
  };
  auto t = Trny();
  for (const Case& c : cases) {
    t->SetGameStatus(c.Before);
    // Both flags outlast a row, so they are cleared before each command to show what that command
    // alone did.
    t->SetPauseAfterHand(false);
    t->SetStopReset(false);
    Grid(TournamentUpdateQueue);  // the set-up's own status changes refresh the row too
    const std::string command = std::string(c.Query).substr(0, std::string(c.Query).find('&'));
    const int logged = Logged(command);
    EXPECT_EQ(Call("Command=" + std::string(c.Query) + "&Name=t"), *c.Refusal ? Err(c.Refusal) : kOk) << c.Query;
    EXPECT_EQ(t->GameStatus(), c.After) << c.Query;
    EXPECT_EQ(Grid(TournamentUpdateQueue), c.Grid) << c.Query;
    EXPECT_EQ(Logged(command), logged + (*c.Refusal ? 0 : 1)) << c.Query;
    // Among the rows, only this one asks a playing tournament to pause later, so the flag must be
    // off after the others.
    const bool flagged = std::string(c.Query) == "TournamentsPause&Now=No";
    EXPECT_EQ(t->PauseAfterHand(), flagged) << c.Query;
    // A start during a reset asks for the reset to end. No thread is there to act on it, so the
    // request stays set and the reply is "still resetting".
    EXPECT_EQ(t->StopReset(), c.Before == tsResetting && command == "TournamentsStart") << c.Query;
  }
  // The starts during break and sync answered Ok but recorded no reason, so no row here has set
  // off a run.
  EXPECT_EQ(t->StartReason(), srNone);
  t->SetGameStatus(tsClosed);
  for (const char* command : {"TournamentsOnline", "TournamentsOffline", "TournamentsPause", "TournamentsResume",
                              "TournamentsStart"})
    EXPECT_EQ(Call(std::string("Command=") + command + "&Name=X"), Err("Tournament not found")) << command;
}

// An edit or a deletion takes the status hold before its offline check: one
// that waits for an administrator's status change in progress checks the
// status that change left, and is refused.
TEST_F(APITrnyStates, AnEditOrDeletionWaitingForAStatusChangeChecksItsOutcome) {
  // The edit and delete rows need a ring table; T from the fixture serves for the tournament rows.
  ASSERT_EQ(Call("Command=RingGamesAdd&Name=R"), kOk);
  struct Case {
    bool Ring;
    const char* Query;
    const char* Refusal;
  } cases[] = {
      {true, "Command=RingGamesEdit&Name=R&Note=x", "Ring game is online"},
      {true, "Command=RingGamesDelete&Name=R", "Ring game is online"},
      {false, "Command=TournamentsEdit&Name=T&Note=x", "Tournament is online"},
      {false, "Command=TournamentsDelete&Name=T", "Tournament is online"},
  };
  for (const Case& c : cases) {
    std::string reply;
    std::thread edit;
    {
      // Held only to the end of this inner block, whose closing lets the waiting command go on.
      TAdminStatusHold change;  // the status change in progress
      // The lambda refers to reply and c, which is sound because the thread is joined before
      // either goes out of scope.
      edit = std::thread([&] { reply = Call(c.Query); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Waits until the command is really queued for the hold; changing the status earlier would
      // not prove that it waited. The deadline of 60 seconds turns a command that never waits into
      // a failed check instead of an endless loop.
      while (TAdminStatusHold::Waiting() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(TAdminStatusHold::Waiting(), 1) << c.Query;
      // Changed while the hold is still in place. When the command made its call the object was
      // offline, so a check made before the hold would have let it through.
      if (c.Ring) Game("R")->SetGameStatus(rsWaiting);
      else Trny()->SetGameStatus(tsRegistering);
    }
    // Joined outside the block: joining while the hold is kept would deadlock, as the thread is
    // waiting for that same hold.
    edit.join();
    EXPECT_EQ(reply, Err(c.Refusal)) << c.Query;
    // Back to offline, so the next row starts from a state in which its command would be allowed.
    if (c.Ring) Game("R")->SetGameStatus(rsClosed);
    else Trny()->SetGameStatus(tsClosed);
  }
  // Both objects survived, so the refused deletions removed nothing.
  EXPECT_TRUE(RingGameList().IsObject("R"));
  EXPECT_TRUE(TournamentList().IsObject("T"));
}

TEST_F(APITrnyStates, StartEndsAResetAndReadsTheStateAgain) {
  auto t = Trny();
  // Set before the thread starts, so the command is sure to find either the reset or what follows
  // it.
  t->SetGameStatus(tsResetting);
  // The tournament's thread: leaves its reset wait once asked to.
  std::thread owner([&] {
    // Up to 5000 turns of about a millisecond, so the thread ends after some seconds even if
    // nobody asks the reset to stop.
    for (int i = 0; i < 5000 && !t->StopReset(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t->SetGameStatus(tsRegistering);
  });
  // The refusal is the one for a registering tournament without players, not "still resetting":
  // Start waited for the reset to end and then judged the new status.
  EXPECT_EQ(Call("Command=TournamentsStart&Name=T"), Err("Tournament has less than 2 registered players"));
  owner.join();
  // Ann and Bob bring the tournament to the two players Start asks for.
  WaitAdd(*t, "Ann", 0);
  WaitAdd(*t, "Bob", 0);
  EXPECT_EQ(Call("Command=TournamentsStart&Name=T"), kOk);
  // An accepted start shows as a recorded reason, left for the tournament's thread to pick up.
  EXPECT_EQ(t->StartReason(), srAPI);
  EXPECT_EQ(t->GameStatus(), tsRegistering);  // the thread starts the run
  t->SetGameStatus(tsClosed);
}

TEST_F(APITrnyStates, OfflineAfterTheRunTwiceLeavesTheLastRunFlagAsBefore) {
  auto t = Trny();
  t->SetGameStatus(tsPlaying);
  // Without Now, Offline lets the run finish and flips the last-run flag: the first call sets it
  // and the second clears it. Both answer Ok, refresh the grid row and leave the tournament
  // playing.
  for (bool last : {true, false}) {
    EXPECT_EQ(Call("Command=TournamentsOffline&Name=T"), kOk);
    EXPECT_EQ(t->LastGame(), last);
    EXPECT_EQ(t->GameStatus(), tsPlaying);
    EXPECT_EQ(Grid(TournamentUpdateQueue), "Ref=T;");
  }
  t->SetGameStatus(tsClosed);
}

}  // namespace

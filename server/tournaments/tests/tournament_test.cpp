// The tournament object: creation and its log line, the two writers that do
// more than store (the rotation and the payout tickets), the guards of the
// seat and field sizes, the status compare-and-set, the command queue and its
// bound, the registration questions, the table counts through a recording
// table, counted table handles that outlive their slot, the list's refusal
// of a name differing only in case, and re-entering the lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/time_text.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"

namespace {

// Both helpers search the whole text of the process-wide log for a substring, so a matching line
// left by an earlier test would satisfy them. They rely on the fixture emptying both logs before
// each test.
bool EventLogged(const std::string& text) { return LogData.GetAllEvents().find(text) != std::string::npos; }
bool ErrorLogged(const std::string& text) { return LogData.GetAllErrors().find(text) != std::string::npos; }

class Tournament : public ::testing::Test {
 protected:
  void SetUp() override {
    LogData.ClearEventLog();
    LogData.ClearErrorLog();
  }
  // Tournaments declared as locals die with their test body; those handed to TournamentList() live
  // on until this call, and a name left there would clash with a later test that adds it.
  void TearDown() override { CloseTournaments(); }
};

TEST_F(Tournament, CreationLogsOnlyWithASource) {
  TTournament a("Sunday", "Admin: bob");
  EXPECT_TRUE(EventLogged("|Table|Sunday created (Admin: bob)")) << LogData.GetAllEvents();
  // Emptied again so that the exact comparison below sees only what the second constructor logs.
  LogData.ClearEventLog();
  TTournament b("Monday", "");
  EXPECT_EQ(LogData.GetAllEvents(), "");
  EXPECT_EQ(b.GameID(), "Monday");
  EXPECT_EQ(b.GameStatus(), tsClosed);
  EXPECT_EQ(b.NextBreak(), -1);
  EXPECT_EQ(b.StartReason(), srNone);
  EXPECT_FALSE(b.PreRegPeriod());
  EXPECT_EQ(b.TourneyNumber(), 0);
}

// The rotation is derived from two settings: a filled mixed list is split at its commas into
// GameList, while an empty one leaves the single game type as the only entry.
TEST_F(Tournament, MixedListRefillsTheRotation) {
  TTournament t("T", "");
  t.SetGameType("Limit Omaha");
  t.SetMixedList("Limit Razz, No Limit Hold'em");
  {
    TReadGuard g(t.TrnyLock());
    ASSERT_EQ(t.GameList.Count(), 2u);
    EXPECT_EQ(t.GameList[0], "Limit Razz");
    EXPECT_EQ(t.GameList[1], "No Limit Hold'em");
    EXPECT_EQ(t.GameListIndex, 0);
  }
  {
    TWriteGuard g(t.TrnyLock());
    // Moved off zero so that the reset is visible: once the list shrinks to one entry, a kept
    // index of 1 would point past its end.
    t.GameListIndex = 1;
  }
  t.SetMixedList("");
  TReadGuard g(t.TrnyLock());
  ASSERT_EQ(t.GameList.Count(), 1u);
  EXPECT_EQ(t.GameList[0], "Limit Omaha");
  EXPECT_EQ(t.GameListIndex, 0);
  EXPECT_EQ(t.MixedList(), "");
}

// Names are trimmed around each comma and rejoined with a comma and one space, so text of blanks
// alone becomes empty.
TEST_F(Tournament, PayoutTicketsAreNormalised) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{" T1 ,T2,  T3", "T1, T2, T3"}, {"A,B", "A, B"}, {"", ""}, {"  ", ""}, {"Solo ", "Solo"}};
  TTournament t("T", "");
  for (const auto& c : cases) {
    t.SetPayoutTickets(c.in);
    EXPECT_EQ(t.PayoutTickets(), c.out) << c.in;
  }
}

// Out-of-range values are clamped to the nearest bound, not refused: seats to 2 to 10, entrants to
// 0 to 900. 901 is the first value above its bound.
TEST_F(Tournament, SeatsAndFieldSizeStayInsideTheArrays) {
  TTournament t("Big", "");
  t.SetSeatsPerTable(12);
  EXPECT_EQ(t.SeatsPerTable(), 10);
  EXPECT_TRUE(ErrorLogged("Tournament Big: Seats 12 is out of range 2 to 10, set to 10")) << LogData.GetAllErrors();
  t.SetSeatsPerTable(1);
  EXPECT_EQ(t.SeatsPerTable(), 2);
  t.SetSeatsPerTable(9);
  t.SetMaxEntrants(901);
  EXPECT_EQ(t.MaxEntrants(), 900);
  t.SetMaxEntrants(-9);
  EXPECT_EQ(t.MaxEntrants(), 0);
  t.SetMaxEntrants(18);
  EXPECT_EQ(t.MaxEntrants(), 18);
}

TEST_F(Tournament, StatusCompareAndSet) {
  TTournament t("T", "");
  // The first argument is the status expected now. A new tournament is tsClosed, so expecting
  // tsRegistering fails and must leave the status unchanged.
  EXPECT_FALSE(t.CompareSetGameStatus(tsRegistering, tsClosing));
  EXPECT_EQ(t.GameStatus(), tsClosed);
  EXPECT_TRUE(t.CompareSetGameStatus(tsClosed, tsRegistering));
  EXPECT_EQ(t.GameStatus(), tsRegistering);
}

TEST_F(Tournament, QueueIsFirstInFirstOutAndBounded) {
  TTournament t("Q", "");
  EXPECT_TRUE(t.QueueEmpty());
  // An empty queue answers at once with an empty string, which a draining loop can take as nothing
  // waiting.
  EXPECT_EQ(t.QueueNext(), "");
  t.QueueAdd("Command=Register|Player=a");
  t.QueueAdd("Command=Unregister|Player=a");
  EXPECT_FALSE(t.QueueEmpty());
  EXPECT_EQ(t.QueueNext(), "Command=Register|Player=a");
  EXPECT_EQ(t.QueueNext(), "Command=Unregister|Player=a");
  EXPECT_TRUE(t.QueueEmpty());

  // Five more than the bound: p0 to p9999 are kept and p10000 to p10004 are dropped, so the newest
  // commands are lost and the waiting ones keep their order.
  for (size_t i = 0; i < kMaxGameQueue + 5; ++i) t.QueueAdd("Command=StartNow|Player=p" + std::to_string(i));
  std::string errors = LogData.GetAllErrors();
  size_t first = errors.find("Tournament Q command queue is full (10000); commands dropped");
  ASSERT_NE(first, std::string::npos) << errors;
  // The phrase begins 13 characters into the message, so a search from 20 cannot find the first
  // line again; a hit would be a second line.
  EXPECT_EQ(errors.find("command queue is full", first + 20), std::string::npos) << "one line per overflow";
  size_t n = 0;
  std::string last;
  while (!t.QueueEmpty()) {
    last = t.QueueNext();
    ++n;
  }
  EXPECT_EQ(n, kMaxGameQueue);
  EXPECT_EQ(last, "Command=StartNow|Player=p9999");
}

TEST_F(Tournament, PreRegistration) {
  // The wall clock stands still at 12:00, so each answer below depends only on the settings. The
  // clock is declared before its scope object and therefore outlives it.
  TManualClock clock(0, TextToDateTime("2030-05-01 12:00"));
  TScopedClock use(&clock);
  TTournament t("P", "");
  EXPECT_FALSE(t.PreRegistration()) << "no start time";
  t.SetStartTime("2030-05-01 14:00");
  EXPECT_FALSE(t.PreRegistration()) << "RegMinutes 0: unlimited";
  t.SetRegMinutes(60);
  EXPECT_TRUE(t.PreRegistration()) << "opens at 13:00";
  // 14:00 less 120 minutes is exactly the current time, and the opening minute itself already
  // counts as open.
  t.SetRegMinutes(120);
  EXPECT_FALSE(t.PreRegistration()) << "opened at 12:00";
  t.SetRegMinutes(-1);
  EXPECT_TRUE(t.PreRegistration());
  // RegMinutes is still -1 here, so the status alone ends pre-registration.
  t.SetGameStatus(tsRegistering);
  EXPECT_FALSE(t.PreRegistration());
}

TEST_F(Tournament, RegistrationQuestions) {
  TTournament t("R", "");
  {
    // Waiting entries read name, Yes or No, then a number after the bar. WaitStarters counts the
    // Yes entries, Bob and Cy, and WaitLanguage returns the number.
    TWriteGuard g(t.TrnyLock());
    t.Waiting.Add("Ann=No|2");
    t.Waiting.Add("Bob=Yes|0");
    t.Waiting.Add("Cy=Yes|5");
    t.AddTicketPlayer("Dee");
    t.AddTicketPlayer("ann");
    // Differs from the entry before only in case, so it is ignored and the first spelling, "ann",
    // stays.
    t.AddTicketPlayer("Ann");
    t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("Eve", 0));
    t.FinishedList.push_back(std::make_unique<TTourneyPlayer>("Fay", 0));
    t.FinishedList.push_back(std::make_unique<TTourneyPlayer>("Fay", 0));
  }
  EXPECT_EQ(t.WaitCount(), 3);
  // Positions count from 1, which leaves 0 free to mean not on the list. Waiting names match in
  // any case, unlike the played and playing checks below.
  EXPECT_EQ(t.WaitPosition("bob"), 2);
  EXPECT_EQ(t.WaitPosition("Zed"), 0);
  EXPECT_EQ(t.WaitLanguage("CY"), 5);
  EXPECT_EQ(t.WaitLanguage("Zed"), 0);
  EXPECT_EQ(t.WaitStarters(), 2);
  {
    TReadGuard g(t.TrnyLock());
    ASSERT_EQ(t.TicketPlayers.Count(), 2u) << "sorted, duplicates ignored";
    EXPECT_EQ(t.TicketPlayers[0], "ann");
    EXPECT_EQ(t.TicketPlayers[1], "Dee");
  }
  // A ticket entry paid money only when the ticket is required and not funded.
  EXPECT_TRUE(t.PlayerPaid("Bob"));
  EXPECT_FALSE(t.PlayerPaid("Dee"));
  t.SetTicketRequired(true);
  EXPECT_TRUE(t.PlayerPaid("Dee"));
  t.SetTicketFunded(true);
  EXPECT_FALSE(t.PlayerPaid("Dee"));
  EXPECT_TRUE(t.AlreadyPlaying("Eve"));
  EXPECT_FALSE(t.AlreadyPlaying("eve")) << "exact names";
  EXPECT_EQ(t.AlreadyPlayed("Fay"), 2);
  EXPECT_EQ(t.AlreadyPlayed("fay"), 0);
  // Eve alone counts; the two finished entries of Fay do not.
  EXPECT_EQ(t.PlayersRemaining(), 1);
}

TEST_F(Tournament, TablesAndCounts) {
  TTournament t("Sun", "");
  auto ann = std::make_unique<TTourneyPlayer>("Ann", 0);
  auto bob = std::make_unique<TTourneyPlayer>("Bob", 0);
  auto cy = std::make_unique<TTourneyPlayer>("Cy", 0);
  auto t1 = std::make_shared<TFakeTourneyTable>("Sun", 1);
  auto t2 = std::make_shared<TFakeTourneyTable>("Sun", 2);
  // Tables receive raw pointers; the players stay owned by this test and are declared first, so
  // they outlive the tables.
  t1->AssignSeat(3, ann.get());
  t2->AssignSeat(1, bob.get());
  t2->AddNewPlayer(cy.get());
  {
    TWriteGuard g(t.TrnyLock());
    t.Table[1] = t1;
    t.Table[2] = t2;
    t.Tables = 2;
    // Only table 2 is active, so TablesRemaining gives 1 while GetTableCount still gives 2.
    t.ActiveTables = {t2.get()};
  }
  EXPECT_EQ(t.GetTableCount(), 2);
  EXPECT_EQ(t.TablesRemaining(), 1);
  // Table 2 counts Bob in his seat and Cy in the queue.
  EXPECT_EQ(t.PlayerCounts(), "[1,2]");
  // The second argument limits the search to one table, with 0 meaning all of them; the result is
  // the table number, or 0 when not found.
  EXPECT_EQ(t.IsSeated("ann", 0), 1);
  EXPECT_EQ(t.IsSeated("Bob", 0), 2);
  EXPECT_EQ(t.IsSeated("Bob", 1), 0);
  EXPECT_EQ(t.IsSeated("Bob", 2), 2);
  EXPECT_EQ(t.IsSeated("Bob", 3), 0);
  EXPECT_EQ(t.IsSeated("Cy", 0), 0) << "queued is not seated";
  EXPECT_EQ(t.SeatedTable("BOB"), "Sun - Table 2");
  EXPECT_EQ(t.SeatedTable("Zed"), "");
  EXPECT_FALSE(t.GetTable(0));
  EXPECT_FALSE(t.GetTable(3));

  // A held table outlives its slot being emptied at the close.
  std::shared_ptr<TTourneyTableIntf> held = t.GetTable(2);
  ASSERT_TRUE(held);
  {
    TWriteGuard g(t.TrnyLock());
    // ActiveTables holds raw pointers, so it is emptied before the slot gives up its handle.
    t.ActiveTables.clear();
    t.Table[2].reset();
    t.Tables = 1;
  }
  // Drops the test's own handle too, leaving the held one to keep the table alive.
  t2.reset();
  EXPECT_EQ(held->Players(false), 2);
  EXPECT_EQ(t.PlayerCounts(), "[1]");
}

TEST_F(Tournament, SitAndGoNeedsStartFull) {
  TTournament t("S", "");
  EXPECT_FALSE(t.IsSitnGo());
}

TEST_F(Tournament, ListRefusesANameDifferingOnlyInCase) {
  auto* a = new TTournament("Sunday", "");
  auto* b = new TTournament("sunday", "");
  ASSERT_TRUE(TournamentList().AddKeyObject("Sunday", a));
  EXPECT_FALSE(TournamentList().AddKeyObject("sunday", b));
  // A refused object is not taken over by the list, so the caller still has to free it; the
  // accepted one is freed through TearDown.
  delete b;
  auto h = TournamentList().GetKeyObject<TTournament>("SUNDAY");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->GameID(), "Sunday");
}

TEST_F(Tournament, AWriterReadsItsOwnProperties) {
  TTournament t("W", "");
  // Held to the end of the test, so the setter, the getter and LoadFrom all run inside it; a lock
  // that could not be re-entered would hang here.
  TWriteGuard g(t.TrnyLock());
  t.SetTurnClock(45);
  EXPECT_EQ(t.TurnClock(), 45);
  TTrnySettings s;
  s.LoadFrom(t);
  EXPECT_EQ(s.TurnClock.Value, "45");
}

}  // namespace

TEST_F(Tournament, PlayerSideReadsTheSettingsThroughTheInterface) {
  TTournament t("T", "");
  t.SetPermObserve("obs");
  t.SetPermRegister("reg");
  t.SetPermUnregister("unreg");
  t.SetPrivateGame(true);
  t.SetStartCode(12);
  t.SetRebuyLevels(3);
  t.SetAddOnPeriod(true);
  t.SetRebuyPeriod(true);
  t.SetTicket("Gold");
  t.SetTicketRequired(true);
  t.SetTicketFunded(true);
  t.SetUnregLogout(true);
  // Values are stored through the concrete class and read back through the base reference, so a
  // getter that failed to override would show up here.
  const TTournamentIntf& intf = t;
  EXPECT_EQ(intf.PermObserve(), "obs");
  EXPECT_EQ(intf.PermRegister(), "reg");
  EXPECT_EQ(intf.PermUnregister(), "unreg");
  EXPECT_TRUE(intf.PrivateGame());
  EXPECT_EQ(intf.StartCode(), 12);
  EXPECT_EQ(intf.RebuyLevels(), 3);
  EXPECT_TRUE(intf.AddOnPeriod());
  EXPECT_TRUE(intf.RebuyPeriod());
  EXPECT_EQ(intf.Ticket(), "Gold");
  EXPECT_TRUE(intf.TicketRequired());
  EXPECT_TRUE(intf.TicketFunded());
  EXPECT_TRUE(intf.UnregLogout());
  EXPECT_EQ(intf.PlayerCounts(), t.PlayerCounts());
  EXPECT_EQ(intf.PlayerCounts().front(), '[');
}

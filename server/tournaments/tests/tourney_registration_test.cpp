// Registration and unregistration on a real Accounts.db: the payment matrix
// (money, tickets, the house balances and their sources, PlayerPaid and what
// unregistering returns, read back with sqlite3), negative balances, the
// player messages and positions, account-name case, late entries (penalty,
// re-entry, the full field, table choice), and unregistering everybody.
// Players plus house never change in sum.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/clock.h"
#include "server/core/write_behind.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/money_move.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_start.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

class TourneyRegistration : public TourneyRegFixture {};

struct TPayCase {
  const char* Name;
  const char* Ticket;        // the tournament's Ticket
  bool Holds;                // the account holds one
  bool Required, Funded, Ignore;
  bool Entered;
  int64_t BalanceAfter;      // of 100
  const char* TicketsAfter;  // the account's tickets in the file
  int64_t HouseT, HouseF;
  bool Paid;                 // PlayerPaid
  const char* Amount;        // TourneyRegister's amount text
  const char* UnregAmount;
};

const TPayCase kPayCases[] = {
    {"NoTicket", "", false, false, false, false, true, 89, "", 10, 1, true, "11", "11"},
    {"HeldNotRequired", "SAT", true, false, false, false, true, 100, "", 0, 0, false, "0+SAT", "0+SAT"},
    {"HeldNotRequiredIgnored", "SAT", true, false, false, true, true, 89, "SAT", 10, 1, true, "11", "11"},
    {"RequiredFunded", "SAT", true, true, true, false, true, 100, "", 0, 0, false, "0+SAT", "0+SAT"},
    {"RequiredNotFunded", "SAT", true, true, false, false, true, 89, "", 10, 1, true, "11+SAT", "11+SAT"},
    {"RequiredNotHeld", "SAT", false, true, false, false, false, 100, "", 0, 0, true, "", ""},
};

class PaymentMatrix : public TourneyRegFixture, public ::testing::WithParamInterface<TPayCase> {};

TEST_P(PaymentMatrix, ChargesRecordsAndRefunds) {
  const TPayCase& c = GetParam();
  t_->SetTicket(c.Ticket);
  t_->SetTicketRequired(c.Required);
  t_->SetTicketFunded(c.Funded);
  Account("Ann", 100, c.Holds ? "SAT" : "");
  StartCallbacks();
  ASSERT_EQ(Total(), 0);
  ProcessRegister(*t_, "Ann", true, 0, c.Ignore, false);
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(t_->WaitPosition("Ann"), c.Entered ? 1 : 0);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Ann'"), std::to_string(c.BalanceAfter) + "\n");
  EXPECT_EQ(Sql("SELECT Tickets FROM Players WHERE Player='Ann'"), std::string(c.TicketsAfter) + "\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='TourneyAccount'"), std::to_string(c.HouseT) + "\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='EntryFeeAccount'"), std::to_string(c.HouseF) + "\n");
  EXPECT_EQ(FileTotal(), "0.0\n");
  if (c.HouseT != 0) {
    EXPECT_TRUE(Logged("Ann|Primary|-11|89|T1 reg")) << Joined(Captured().Transactions());
    EXPECT_TRUE(Logged("(Ann reg T1)")) << Joined(Captured().Events());
    EXPECT_EQ(Sql("SELECT TFees FROM Players WHERE Player='Ann'"), "1\n");
  }
  if (!c.Entered) {
    EXPECT_EQ(sends_->Count("Msg Ann|You do not have the required ticket for this tournament."), 1)
        << Joined(sends_->Lines());
    return;
  }
  EXPECT_EQ(t_->PlayerPaid("Ann"), c.Paid);
  // The TReg line: paid amounts (or 0+0) and the ticket used.
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  std::string reg = CrashFileText(TourneyCrashFileName("TReg", true, "T1"));
  std::string expect = std::string("Ann=") + (c.HouseT ? "10+1" : "0+0");
  if (std::string(c.Amount).find("+SAT") != std::string::npos) expect += "|SAT";
  EXPECT_EQ(reg, "\xEF\xBB\xBF" + expect + "\r\n");

  Captured().Clear();
  ProcessUnregister(*t_, "Ann", 0);
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(t_->WaitCount(), 0);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Ann'"), "100\n");
  EXPECT_EQ(Sql("SELECT Tickets FROM Players WHERE Player='Ann'"), std::string(c.Holds ? "SAT" : "") + "\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='TourneyAccount'"), "0\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='EntryFeeAccount'"), "0\n");
  EXPECT_EQ(FileTotal(), "0.0\n");
  if (c.HouseT != 0) {
    EXPECT_TRUE(Logged("Ann|Primary|11|100|T1 unreg")) << Joined(Captured().Transactions());
    EXPECT_TRUE(Logged("(Ann unreg T1)")) << Joined(Captured().Events());
    EXPECT_EQ(Sql("SELECT TFees FROM Players WHERE Player='Ann'"), "0\n");
  }
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_FALSE(std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1")));
  std::string events = CallbackText();
  EXPECT_NE(events.find("{\"Event\":\"TourneyRegister\",\"Name\":\"T1\",\"Player\":\"Ann\",\"Amount\":\"" +
                        std::string(c.Amount) + "\",\"Late\":\"No\""),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("{\"Event\":\"TourneyUnregister\",\"Name\":\"T1\",\"Player\":\"Ann\",\"Amount\":\"" +
                        std::string(c.UnregAmount) + "\""),
            std::string::npos)
      << events;
}

INSTANTIATE_TEST_SUITE_P(Cases, PaymentMatrix, ::testing::ValuesIn(kPayCases),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST_F(TourneyRegistration, ShortBalanceTakesNothingUnlessNegative) {
  Account("Ann", 5);
  ProcessRegister(*t_, "Ann", true, 0, false, false);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(5));
  EXPECT_EQ(t_->WaitCount(), 0);
  EXPECT_EQ(sends_->Count("Msg Ann|You do not have enough chips in your account to meet the buy-in requirement."),
            1)
      << Joined(sends_->Lines());
  // Without Notify the console and the API hear nothing from here.
  sends_->Clear();
  ProcessRegister(*t_, "Ann", false, 0, false, false);
  EXPECT_TRUE(sends_->Lines().empty());
  ProcessRegister(*t_, "Ann", true, 0, false, true);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(-6));
  EXPECT_EQ(t_->WaitPosition("Ann"), 1);
  EXPECT_EQ(HouseTourney(), WholeMoney(10));
  EXPECT_EQ(Total(), 0);
  // The Negative key: "yes" in any case, else the currency's setting.
  EXPECT_TRUE(RegisterNegative("YES", true));
  EXPECT_FALSE(RegisterNegative("no", true));
}

TEST_F(TourneyRegistration, MessagesPositionsAndOverflow) {
  t_->SetMaxEntrants(9);
  auto table = AddTable(t_, 1);
  for (int i = 1; i <= 10; ++i) Account("p" + std::to_string(i), 100);
  for (int i = 1; i <= 10; ++i) ProcessRegister(*t_, "p" + std::to_string(i), true, 0, false, false);
  EXPECT_EQ(sends_->Count("Msg p9|You are registered for T1 in position 9 of 9."), 1) << Joined(sends_->Lines());
  EXPECT_EQ(sends_->Count("Msg p10|Warning: T1 is full with 9 players. You are registered in the overflow at #10."),
            1);
  EXPECT_EQ(sends_->Count("Table p9|T1 - Table 1|Your waiting list position is #9"), 1);
  EXPECT_EQ(sends_->Count("WaitAdd p1"), 1);
  // Twice: one message, one charge.
  ProcessRegister(*t_, "p1", true, 0, false, false);
  EXPECT_EQ(sends_->Count("Msg p1|You are already in the waiting list for T1"), 1);
  EXPECT_EQ(Acct("p1")->Balance(), WholeMoney(89));
  EXPECT_EQ(t_->WaitCount(), 10);
  // Offline: nothing charged.
  Account("late", 100);
  t_->SetLastGame(true);
  ProcessRegister(*t_, "late", true, 0, false, false);
  EXPECT_EQ(sends_->Count("Msg late|T1 will be taken offline when current game finishes."), 1);
  EXPECT_EQ(Acct("late")->Balance(), WholeMoney(100));
  t_->SetLastGame(false);
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyRegistration, UnregisteringTheSecondOfFiveMovesTheOthersUp) {
  auto table = AddTable(t_, 1);
  for (int i = 1; i <= 5; ++i) {
    Account("p" + std::to_string(i), 100);
    ProcessRegister(*t_, "p" + std::to_string(i), true, 0, false, false);
  }
  sends_->Clear();
  ProcessUnregister(*t_, "p2 *", 0);  // the start-now mark of the lists
  EXPECT_EQ(t_->WaitCount(), 4);
  auto lines = sends_->Lines();
  EXPECT_EQ(sends_->Count("WaitRemove p2"), 1) << Joined(lines);
  EXPECT_EQ(sends_->Count("Table p2|T1 - Table 1|Register for tournament in lobby window"), 1);
  EXPECT_EQ(sends_->Count("Table p3|T1 - Table 1|Your waiting list position is #2"), 1) << Joined(lines);
  EXPECT_EQ(sends_->Count("Table p4|T1 - Table 1|Your waiting list position is #3"), 1);
  EXPECT_EQ(sends_->Count("Table p5|T1 - Table 1|Your waiting list position is #4"), 1);
  EXPECT_EQ(sends_->Count("Table p1|T1 - Table 1|Your waiting list position is #1"), 0);
  EXPECT_EQ(Acct("p2")->Balance(), WholeMoney(100));
  // Not registered: the message, whatever the source.
  ProcessUnregister(*t_, "p2", 0);
  EXPECT_EQ(sends_->Count("Msg p2|You are not in the waiting list for T1"), 1);
  EXPECT_EQ(Acct("p2")->Balance(), WholeMoney(100));
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyRegistration, CommandNamesBecomeTheAccountsName) {
  Account("Bob", 100);
  ProcessRegister(*t_, "bob", true, 0, false, false);
  ProcessRegister(*t_, "BOB", true, 0, false, false);
  EXPECT_EQ(t_->WaitCount(), 1);
  EXPECT_EQ(t_->GetWaiting().find("bob"), std::string::npos) << t_->GetWaiting();
  EXPECT_EQ(sends_->Count("Msg Bob|You are already in the waiting list for T1"), 1) << Joined(sends_->Lines());
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(89));
  ProcessUnregister(*t_, "bOb", 0);
  EXPECT_EQ(t_->WaitCount(), 0);
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(100));
  // Late: "bob" while Bob plays is already seated.
  auto table = AddTable(t_, 1);
  Seat(t_, *table, "Bob");
  t_->SetLateRegPeriod(true);
  t_->SetGameStatus(tsPlaying);
  EXPECT_EQ(ProcessLateRegister(*t_, "bob", true, 0, false, false, true), TLateEntry::Refused);
  EXPECT_EQ(sends_->Count("Msg Bob|You are already seated at T1"), 1) << Joined(sends_->Lines());
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(100));
  EXPECT_EQ(Total(), 0);
}

// A registration charged and the account deleted before the unregister
// (an administrator's deletion forces him out afterwards): the account takes
// nothing, so the entry money goes to Master, where his balances went, and
// the house Tourney and EntryFee rows hold no entry without an entrant.
TEST_F(TourneyRegistration, ADeletedAccountsEntryMoneyGoesToMaster) {
  Account("Del", 100);
  ProcessRegister(*t_, "Del", true, 0, false, false);
  ASSERT_EQ(t_->WaitCount(), 1);
  TAccountData* a = Acct("Del");
  ASSERT_EQ(a->Balance(), WholeMoney(89));
  {
    TMoneyMove m({a});
    ASSERT_EQ(m.SetBalance(*a, false, 0, "del"), WholeMoney(-89));
    ASSERT_TRUE(m.House(hbMaster, WholeMoney(89), "del"));
    m.Delete(*a);
    ASSERT_TRUE(m.Commit());
  }
  AccountList.RemoveObject(a);
  const TMoney master = HouseAccounts.MasterBalance();
  ProcessUnregister(*t_, "Del", 0);
  EXPECT_EQ(t_->WaitCount(), 0);
  EXPECT_EQ(HouseAccounts.MasterBalance() - master, WholeMoney(11));
  EXPECT_EQ(HouseAccounts.TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts.FeeBalance(), 0);
  EXPECT_EQ(Total(), 0);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Players WHERE Player = 'Del'"), "0\n");
}

TEST_F(TourneyRegistration, UnregisterPlayersRefundsAllInOneHouseMoveEach) {
  auto table = AddTable(t_, 1);
  for (const char* n : {"a", "b", "c"}) {
    Account(n, 100);
    ProcessRegister(*t_, n, true, 0, false, false);
  }
  StartCallbacks();
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1")));
  EXPECT_EQ(HouseTourney(), WholeMoney(30));
  Captured().Clear();
  sends_->Clear();
  t_->UnregisterPlayers();
  EXPECT_EQ(t_->WaitCount(), 0);
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(HouseTourney(), 0);
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
  int houseLines = 0;
  for (const auto& l : Captured().Events())
    if (l.find("House|") == 0 && l.find("(T1)") != std::string::npos) ++houseLines;
  EXPECT_EQ(houseLines, 2) << Joined(Captured().Events());
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_FALSE(std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1")));
  EXPECT_EQ(sends_->Count("Table b|T1 - Table 1|Register for tournament in lobby window"), 1);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
  std::string events = CallbackText();
  EXPECT_NE(events.find("\"Event\":\"TourneyUnregister\",\"Name\":\"T1\",\"Player\":\"a,b,c\","
                        "\"Amount\":\"11,11,11\""),
            std::string::npos)
      << events;
  // An empty list posts nothing.
  t_->UnregisterPlayers();
  events = CallbackText();
  EXPECT_EQ(events.find("TourneyUnregister"), events.rfind("TourneyUnregister")) << events;
}

TEST_F(TourneyRegistration, QueuedBurstRewritesTheRegFileOnceAtItsEnd) {
  const std::string reg = TourneyCrashFileName("TReg", true, "T1");
  for (const char* n : {"a", "b", "c"}) {
    Account(n, 100);
    t_->QueueAdd(std::string("Command=Register|Player=") + n + "|Notify=Yes");
  }
  t_->QueueAdd("Command=StartNow|Player=a|Checked=Yes");
  auto next = [&] {
    std::string cmd = t_->QueueNext();
    size_t at = cmd.find("Player=") + 7;
    ProcessRegister(*t_, cmd.substr(at, cmd.find('|', at) - at), true, 0, false, false);
  };
  next();
  next();
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_FALSE(std::filesystem::exists(reg));  // the next command writes it
  next();  // followed by a StartNow: written now
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "a=10+1\r\nb=10+1\r\nc=10+1\r\n");
  // Unregistrations too; a refused one at the end of a burst still writes
  // what is pending.
  t_->QueueNext();
  t_->QueueAdd("Command=Unregister|Player=b");
  ProcessUnregister(*t_, "a", 0);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "a=10+1\r\nb=10+1\r\nc=10+1\r\n");
  t_->QueueNext();
  t_->QueueAdd("Command=Register|Player=c");
  ProcessUnregister(*t_, "b", 0);
  t_->QueueNext();
  ProcessRegister(*t_, "c", true, 0, false, false);  // already registered; nothing queued after
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "c=10+1\r\n");
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyRegistration, TicketMarksOfTheOverflowSurviveTheReset) {
  t_->SetTicket("SAT");
  Account("a", 100, "SAT");
  Account("b", 100, "SAT");
  ProcessRegister(*t_, "a", true, 0, false, false);
  ProcessRegister(*t_, "b", true, 0, false, false);
  {
    // "a" was seated by the start; "b" stays registered for the next run.
    TWriteGuard g(t_->TrnyLock());
    t_->Waiting.Delete(0);
  }
  t_->ResetRun();
  EXPECT_EQ(t_->TicketPlayers.IndexOf("a"), -1);
  EXPECT_FALSE(t_->PlayerPaid("b"));
  // His unregistration gives his ticket back, and no money he never paid.
  ProcessUnregister(*t_, "b", 0);
  EXPECT_EQ(Acct("b")->Balance(), WholeMoney(100));
  EXPECT_EQ(Acct("b")->HasTicket("SAT"), 1);
  EXPECT_EQ(Total(), 0);
  // PruneTicketPlayers is the same rule on demand.
  Account("c", 100, "SAT");
  ProcessRegister(*t_, "c", true, 0, false, false);
  {
    TWriteGuard g(t_->TrnyLock());
    t_->AddTicketPlayer("gone");
  }
  PruneTicketPlayers(*t_);
  EXPECT_EQ(t_->TicketPlayers.Count(), 1u);
  EXPECT_FALSE(t_->PlayerPaid("c"));
}

TEST_F(TourneyRegistration, UnregistrationRefundsAtTheCurrentPrice) {
  // Kept as designed: prices change only offline with nobody registered, so
  // the refund reads the current BuyIn and EntryFee; either way one paired
  // booking, so the totals hold.
  Account("a", 100);
  ProcessRegister(*t_, "a", true, 0, false, false);
  t_->SetBuyIn(WholeMoney(20));
  ProcessUnregister(*t_, "a", 0);
  EXPECT_EQ(Acct("a")->Balance(), WholeMoney(110));
  EXPECT_EQ(HouseTourney(), WholeMoney(-10));
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyRegistration, CanBuyInAnswersTheConsolesQuestion) {
  Account("rich", 100);
  Account("poor", 5);
  Account("holder", 0, "SAT");
  EXPECT_TRUE(CanBuyIn(*t_, "rich", false));
  EXPECT_FALSE(CanBuyIn(*t_, "poor", false));
  EXPECT_TRUE(CanBuyIn(*t_, "poor", true));
  EXPECT_FALSE(CanBuyIn(*t_, "nobody", true));
  t_->SetTicket("SAT");
  EXPECT_TRUE(CanBuyIn(*t_, "holder", false));  // ticket only
  t_->SetTicketRequired(true);
  EXPECT_FALSE(CanBuyIn(*t_, "rich", true));     // no ticket
  EXPECT_FALSE(CanBuyIn(*t_, "holder", false));  // ticket and money, no money
  t_->SetTicketFunded(true);
  EXPECT_TRUE(CanBuyIn(*t_, "holder", false));
}

// A Register command with an Answer key leaves the thread's word on it for
// the asker: entered (charged and on the list) or refused for its reason
// (nothing moved);
// collected once; none for a command without a key or one taken back
// before it was served.
TEST_F(TourneyRegistration, AnswerKeyLeavesTheOutcome) {
  Account("Ann", 100);
  Account("Poor", 5);
  Account("Bob", 100);
  t_->QueueAdd("Command=Register|Player=Ann|Answer=1");
  t_->QueueAdd("Command=Register|Player=Ann|Answer=2");  // already registered
  t_->QueueAdd("Command=Register|Player=Poor|Negative=No|Answer=3");
  t_->QueueAdd("Command=Register|Player=Poor|Negative=No");
  t_->QueueAdd("Command=Register|Player=Bob|Answer=4");
  EXPECT_TRUE(t_->QueueTakeBack("Command=Register|Player=Bob|Answer=4"));
  EXPECT_FALSE(t_->QueueTakeBack("Command=Register|Player=Bob|Answer=4"));
  t_->ServeQueue();
  EXPECT_EQ(t_->TakeRegisterAnswer("1"), TRegisterOutcome::Entered);
  EXPECT_EQ(t_->TakeRegisterAnswer("1"), std::nullopt);
  EXPECT_EQ(t_->TakeRegisterAnswer("2"), TRegisterOutcome::AlreadyIn);
  EXPECT_EQ(t_->TakeRegisterAnswer("3"), TRegisterOutcome::CannotBuyIn);
  EXPECT_EQ(t_->TakeRegisterAnswer("4"), std::nullopt);
  {
    TReadGuard g(t_->TrnyLock());
    EXPECT_TRUE(t_->RegisterAnswers.empty());
  }
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(89));
  EXPECT_EQ(Acct("Poor")->Balance(), WholeMoney(5));
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(100));
  EXPECT_EQ(t_->WaitCount(), 1);
  EXPECT_EQ(Total(), 0);
}

class LateEntry : public TourneyRegFixture {
 protected:
  void SetUp() override {
    TourneyRegFixture::SetUp();
    t_->SetGameStatus(tsPlaying);
    t_->SetLateRegPeriod(true);
    t_->SetStartingChips(1500);
    t_->SetPayout("1-100,100");
  }
};

TEST_F(LateEntry, PerMinutePenaltyAndReEntry) {
  t_->SetLatePenalty(-100);
  t_->SetMaxReentries(1);
  t_->SetTrnyStart(TickCount32() - 130000);  // 2 min 10 s of play
  auto table = AddTable(t_, 1);
  Seat(t_, *table, "x");
  Account("Ann", 100);
  ASSERT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, true), TLateEntry::Seated);
  TTourneyPlayer* ann = nullptr;
  {
    TReadGuard g(t_->TrnyLock());
    for (auto& p : t_->PlayerList)
      if (p->Player == "Ann") ann = p.get();
  }
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Chips, 1200);
  EXPECT_EQ(ann->TableNum, 1);
  EXPECT_EQ(ann->PaidChips, WholeMoney(11));
  EXPECT_EQ(t_->Entrants(), 2);
  EXPECT_EQ(t_->LateEntrants(), 1);
  EXPECT_EQ(t_->Uniques(), 1);
  EXPECT_EQ(sends_->Count("SitAdd Ann"), 1);
  // Out, then back in: no penalty, one more entrant, the place of the one
  // out moves down as the field grows.
  UnseatPlayers(*t_, {ann});
  EXPECT_EQ(ann->Place, 2);
  ASSERT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, true), TLateEntry::Seated);
  EXPECT_EQ(ann->Place, 3);
  {
    TReadGuard g(t_->TrnyLock());
    for (auto& p : t_->PlayerList)
      if (p->Player == "Ann") {
        EXPECT_EQ(p->Chips, 1500);
      }
  }
  EXPECT_EQ(t_->Entrants(), 3);
  EXPECT_EQ(t_->Uniques(), 1);
  // The third time is one beyond MaxReentries 1.
  {
    TWriteGuard g(t_->TrnyLock());
    for (auto& p : t_->PlayerList)
      if (p->Player == "Ann") ann = p.get();
  }
  UnseatPlayers(*t_, {ann});
  EXPECT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, false), TLateEntry::Refused);
  EXPECT_EQ(sends_->Count("Msg Ann|You have already played in T1 (max re-entries = 1)"), 1)
      << Joined(sends_->Lines());
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(LateEntryChips(1500, 200, true, 500, 0), 1300);
  EXPECT_EQ(LateEntryChips(1500, -100, true, 0, 0), 1400);
  EXPECT_EQ(LateEntryChips(99000, 0, false, 0, 5000), 100000);
}

TEST_F(LateEntry, TheEntryThatFillsTheFieldClosesLateRegistration) {
  t_->SetMaxEntrants(3);
  auto t1 = AddTable(t_, 1);
  auto t2 = AddTable(t_, 2);
  Seat(t_, *t1, "x");
  Seat(t_, *t2, "y");
  Account("Ann", 100);
  ASSERT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, true), TLateEntry::Seated);
  EXPECT_FALSE(t_->LateRegPeriod());
  for (auto* t : {t1.get(), t2.get()}) {
    std::string calls = Joined(t->Calls());
    EXPECT_NE(calls.find("History"), std::string::npos) << calls;
    EXPECT_NE(calls.find("Late registration terminated (full tournament)"), std::string::npos) << calls;
  }
  // Routed here before late registration ended: it becomes a registration
  // for the next run, charged once.
  Account("Bob", 100);
  EXPECT_EQ(ProcessLateRegister(*t_, "Bob", true, 0, false, false, true), TLateEntry::NextRun);
  EXPECT_EQ(t_->WaitPosition("Bob"), 1);
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(89));
  EXPECT_EQ(t_->PlayersRemaining(), 3);
  EXPECT_EQ(Total(), 0);
}

TEST_F(LateEntry, FullShortestTableOpensTheNextSlot) {
  t_->SetSeatsPerTable(2);
  auto t1 = AddTable(t_, 1);
  Seat(t_, *t1, "x");
  Account("Ann", 100);
  Account("Bob", 100);
  // One free seat at table 1: the first entry is queued there, and since
  // queued players count, the second opens table 2.
  ASSERT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, true), TLateEntry::Seated);
  EXPECT_EQ(t1->Queued().size(), 1u);
  ASSERT_EQ(ProcessLateRegister(*t_, "Bob", true, 0, false, false, true), TLateEntry::Seated);
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0]->TableNum(), 2);
  EXPECT_EQ(t_->Tables, 2);
  EXPECT_EQ(t_->TablesRemaining(), 2);
  ASSERT_EQ(made_[0]->Queued().size(), 1u);
  EXPECT_EQ(made_[0]->Queued()[0]->Player, "Bob");
  EXPECT_EQ(made_[0]->Queued()[0]->TableNum, 2);
  std::string calls = Joined(made_[0]->Calls());
  EXPECT_NE(calls.find("StartThread"), std::string::npos) << calls;
  EXPECT_EQ(t1->Players(false), 2);
  EXPECT_EQ(Total(), 0);
}

// A late entry never stands on the registration list: the asker's answer is
// the thread's word that he was seated.
TEST_F(LateEntry, AnswerKeyOfASeatedEntry) {
  auto table = AddTable(t_, 1);
  Seat(t_, *table, "x");
  Account("Ann", 100);
  t_->QueueAdd("Command=Register|Player=Ann|Answer=late");
  t_->ServeQueue();
  EXPECT_EQ(t_->TakeRegisterAnswer("late"), TRegisterOutcome::Entered);
  EXPECT_TRUE(t_->AlreadyPlaying("Ann"));
  EXPECT_EQ(t_->WaitPosition("Ann"), 0);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(89));
  EXPECT_EQ(Total(), 0);
}

// A refused late entry's answer gives the refusal's own reason, never a
// guess at it: nothing moved for any of them.
TEST_F(LateEntry, AnswerKeyOfARefusalSaysWhy) {
  t_->SetSeatsPerTable(2);
  t_->SetMaxReentries(0);
  auto table = AddTable(t_, 1);
  TTourneyPlayer* out = Seat(t_, *table, "Out");
  Seat(t_, *table, "In");
  UnseatPlayers(*t_, {out});
  Seat(t_, *table, "Cy");  // the table full again
  for (const char* n : {"Out", "Ann"}) Account(n, 100);
  TourneyTableHooks().MakeTable = nullptr;  // no table can be opened
  t_->QueueAdd("Command=Register|Player=In|Answer=in");
  t_->QueueAdd("Command=Register|Player=Out|Answer=out");
  t_->QueueAdd("Command=Register|Player=Ghost|Answer=ghost");
  t_->QueueAdd("Command=Register|Player=Ann|Answer=seat");
  t_->ServeQueue();
  EXPECT_EQ(t_->TakeRegisterAnswer("in"), TRegisterOutcome::AlreadyIn);
  EXPECT_EQ(t_->TakeRegisterAnswer("out"), TRegisterOutcome::PlayedMax);
  EXPECT_EQ(t_->TakeRegisterAnswer("ghost"), TRegisterOutcome::NoAccount);
  EXPECT_EQ(t_->TakeRegisterAnswer("seat"), TRegisterOutcome::NoSeat);
  EXPECT_EQ(Acct("Out")->Balance(), WholeMoney(100));
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(100));
  EXPECT_EQ(Total(), 0);
}

TEST_F(LateEntry, NoTableAnywhereIsRefusedUncharged) {
  t_->SetSeatsPerTable(2);
  TourneyTableHooks().MakeTable = nullptr;  // no slot can be opened
  auto t1 = AddTable(t_, 1);
  Seat(t_, *t1, "x");
  Seat(t_, *t1, "y");
  Account("Ann", 100);
  EXPECT_EQ(ProcessLateRegister(*t_, "Ann", true, 0, false, false, true), TLateEntry::Refused);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(100));
  EXPECT_EQ(t_->PlayersRemaining(), 2);
}

}  // namespace

// A kill between a registration booking's commit in Accounts.db and the TReg
// rewrite that shows it: the seam copies Accounts.db and the CrashProtect
// folder at that moment (the disk the kill leaves), then the restart loads
// the copy and runs crash recovery. The crash marks, written in the
// booking's own commit, keep recovery from paying a refund again and make it
// pay a charge the file does not show yet; players plus house equal the
// seeded total and every balance is whole.
struct TKillCase {
  const char* Name;
  const char* Ticket;  // the tournament's ticket, held by everyone ("" none)
  // Steps: "+a" registers a, "-a" unregisters a, "!" stops (everybody
  // refunded), "(" / ")" open and close a burst (queued registrations
  // defer the rewrite to the burst's end). The kill comes at the first TReg
  // rewrite of the last step.
  std::vector<std::string> Steps;
  int Tickets;   // tickets of a, b after the restart
  int Skipped;   // "skipped: refunded before the stop" lines
  int FromMark;  // "paid from its charge mark" lines
};

// Copies Accounts.db and the crash files at the Nth crash-file rewrite
// after KillAt (the disk a kill at that moment leaves); RestartFromSnapshot
// loads the copy and runs crash recovery.
class KillSnapshotFixture : public TourneyRegFixture {
 protected:
  void TearDown() override {
    CrashRewriteHook() = nullptr;
    TourneyRegFixture::TearDown();
  }
  void KillAt(int Nth) {
    CrashRewriteHook() = [this, Nth, n = 0](const std::string&) mutable {
      if (++n == Nth) Snapshot();
    };
  }
  // Flush false: the disk as it is, whatever the writer has not committed.
  void Snapshot(bool Flush = true) {
    namespace fs = std::filesystem;
    const fs::path kill = folder_ + "/kill";
    if (fs::exists(kill / "Accounts.db")) return;  // the first rewrite only
    // The bookings behind the rewrite committed.
    if (Flush) {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    }
    fs::create_directories(kill / "CrashProtect");
    CopyStore(DbPath(), kill / "Accounts.db");
    if (fs::exists(folder_ + "/CrashProtect"))
      for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect"))
        fs::copy_file(f.path(), kill / "CrashProtect" / f.path().filename());
  }
  void RestartFromSnapshot() {
    namespace fs = std::filesystem;
    AccountsManager.CloseAccounts();
    fs::remove_all(folder_ + "/CrashProtect");
    CopyStore(folder_ + "/kill/Accounts.db", DbPath());
    fs::copy(folder_ + "/kill/CrashProtect", folder_ + "/CrashProtect");
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  // Event lines containing Text.
  static int Events(dvtest::PushGuard& Push, const std::string& Text) {
    int n = 0;
    for (const auto& l : Push->Events()) n += l.find(Text) != std::string::npos;
    return n;
  }
};

class RefundKillWindow : public KillSnapshotFixture, public ::testing::WithParamInterface<TKillCase> {};

TEST_P(RefundKillWindow, RecoveryPaysEveryEntryBackExactlyOnce) {
  const TKillCase& c = GetParam();
  t_->SetTicket(c.Ticket);
  Account("a", 100, c.Ticket);
  Account("b", 100, c.Ticket);
  for (size_t i = 0; i < c.Steps.size(); ++i) {
    const std::string& s = c.Steps[i];
    if (i + 1 == c.Steps.size()) KillAt(1);
    if (s == "!")
      t_->UnregisterPlayers();
    else if (s == "(")
      t_->QueueAdd("Command=Register|Player=b");
    else if (s == ")")
      ProcessRegister(*t_, t_->QueueNext().substr(24), true, 0, false, false);
    else if (s[0] == '+')
      ProcessRegister(*t_, s.substr(1), true, 0, false, false);
    else
      ProcessUnregister(*t_, s.substr(1), 0);
    ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  }
  CrashRewriteHook() = nullptr;
  ASSERT_TRUE(std::filesystem::exists(folder_ + "/kill/Accounts.db"));
  dvtest::PushGuard push;
  RestartFromSnapshot();
  for (const char* n : {"a", "b"}) {
    EXPECT_EQ(Acct(n)->Balance(), WholeMoney(100)) << n;
    if (*c.Ticket) {
      EXPECT_EQ(Acct(n)->HasTicket(c.Ticket), c.Tickets) << n;
    }
  }
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_EQ(Events(push, " (TReg) skipped: refunded before the stop"), c.Skipped) << Joined(push->Events());
  EXPECT_EQ(Events(push, " (TReg) paid from its charge mark"), c.FromMark) << Joined(push->Events());
  // Recovery leaves no marks behind, and the file is gone.
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_FALSE(std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1")));
}

// The accounts writer is held (an outside write lock on Accounts.db) while
// b registers and a unregisters: the tournament's thread goes on at once,
// and the TReg file keeps what is committed. A kill before the commit, one
// after it (the file not yet rewritten) and one after the rewrite, each
// through the real recovery: every entry back exactly once.
TEST_F(KillSnapshotFixture, AHeldWriterNeitherHoldsTheTournamentNorLetsTheRegFileRunAhead) {
  namespace fs = std::filesystem;
  const std::string reg = TourneyCrashFileName("TReg", true, "T1");
  Account("a", 100);
  Account("b", 100);
  ProcessRegister(*t_, "a", true, 0, false, false);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());
  ASSERT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "a=10+1\r\n");
  auto keep = [&](const std::string& As) {
    fs::rename(folder_ + "/kill", folder_ + "/" + As);
  };
  AccountsManager.LockDatabaseFile(true);
  const uint64_t waits0 = AccountsManager.WaitsBegun();
  ProcessRegister(*t_, "b", true, 0, false, false);
  ProcessUnregister(*t_, "a", 0);
  t_->TidyCrashFiles();
  EXPECT_EQ(AccountsManager.WaitsBegun(), waits0);  // no wait for the held writer
  EXPECT_EQ(t_->WaitPosition("b"), 1);
  EXPECT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "a=10+1\r\n");
  Snapshot(false);
  keep("before-commit");
  AccountsManager.LockDatabaseFile(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Snapshot(false);
  keep("before-rewrite");
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_EQ(CrashFileText(reg), "\xEF\xBB\xBF" "b=10+1\r\n");
  ASSERT_TRUE(WaitWritten());
  Snapshot();
  keep("after-rewrite");
  for (const char* kill : {"before-commit", "before-rewrite", "after-rewrite"}) {
    SCOPED_TRACE(kill);
    fs::remove_all(folder_ + "/kill");
    fs::rename(folder_ + "/" + kill, folder_ + "/kill");
    RestartFromSnapshot();
    EXPECT_EQ(Acct("a")->Balance(), WholeMoney(100));
    EXPECT_EQ(Acct("b")->Balance(), WholeMoney(100));
    EXPECT_EQ(Total(), 0);
    EXPECT_EQ(FileTotal(), "0.0\n");
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  }
}

const TKillCase kKillCases[] = {
    {"Unregister", "", {"+a", "+b", "-a"}, 0, 1, 0},
    {"UnregisterTicketEntry", "SAT", {"+a", "+b", "-a"}, 1, 1, 0},
    {"UnregisterAgainAfterReRegistering", "", {"+a", "+b", "-a", "+a", "-a"}, 0, 1, 0},
    {"Stop", "", {"+a", "+b", "!"}, 0, 2, 0},
    {"StopWithTickets", "SAT", {"+a", "+b", "!"}, 1, 2, 0},
    // Charges the file does not show yet.
    {"FirstRegistrationNoFileYet", "", {"+a"}, 0, 0, 1},
    {"SecondRegistration", "", {"+a", "+b"}, 0, 0, 1},
    {"TicketEntryNoFileYet", "SAT", {"+a"}, 1, 0, 1},
    {"ABurstOfTwo", "", {"(", "+a", ")"}, 0, 0, 2},
    {"ReRegisteredAfterUnregistering", "", {"+a", "+b", "-a", "+a"}, 0, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, RefundKillWindow, ::testing::ValuesIn(kKillCases),
                         [](const auto& i) { return std::string(i.param.Name); });

// The same for the TRun file of a running tournament: the entrants moving
// over from the TReg file at the start (a kill before the TRun file is
// written and one between the two rewrites), a late entry, a bust with and
// without a prize, a no-show's removal and an abort. Entries cost 10 + 1.
struct TRunKillCase {
  const char* Name;
  // "+a" registers a, "start" starts the run (two entrants fill it), "late
  // a" enters a late, "bust a" puts a out, "noshow a" removes a as a
  // no-show, "abort" aborts the run. The kill comes at rewrite KillAt of the
  // last step.
  std::vector<std::string> Steps;
  int KillAt;
  const char* Payout;
  int64_t A, B;  // balances after the restart
  int Skipped;   // "skipped: refunded before the stop" lines (TReg and TRun)
  int FromMark;  // "paid from its charge mark" lines
};

void PrintTo(const TRunKillCase& c, std::ostream* os) { *os << c.Name; }

class RunKillWindow : public KillSnapshotFixture, public ::testing::WithParamInterface<TRunKillCase> {};

TEST_P(RunKillWindow, RecoveryPaysEveryEntrantExactlyOnce) {
  const TRunKillCase& c = GetParam();
  Account("a", 100);
  Account("b", 100);
  t_->SetPayout(c.Payout);
  t_->SetStartingChips(1500);
  std::shared_ptr<TFakeTourneyTable> table;
  for (size_t i = 0; i < c.Steps.size(); ++i) {
    const std::string& s = c.Steps[i];
    const std::string who = s.substr(s.find(' ') + 1);
    if (i + 1 == c.Steps.size()) KillAt(c.KillAt);
    if (s[0] == '+') {
      ProcessRegister(*t_, s.substr(1), true, 0, false, false);
    } else if (s == "start") {
      t_->SetMaxEntrants(2);
      t_->SetStartFull(true);
      ASSERT_TRUE(CheckStartWith(*t_, [](int) { return 0; }));
    } else if (s.starts_with("late")) {
      if (!table) {
        t_->SetGameStatus(tsPlaying);
        t_->SetLateRegPeriod(true);
        table = AddTable(t_, 1);
      }
      ASSERT_EQ(ProcessLateRegister(*t_, who, true, 0, false, false, true), TLateEntry::Seated);
    } else {
      TTourneyPlayer* p = nullptr;
      {
        TWriteGuard g(t_->TrnyLock());
        for (auto& e : t_->PlayerList)
          if (e->Player == who) p = e.get();
        if (p && s.starts_with("noshow")) p->NoShow = true;
      }
      if (s == "abort") {
        t_->AbortRun();
      } else if (s.starts_with("bust")) {
        ASSERT_NE(p, nullptr);
        UnseatPlayers(*t_, {p});
      } else {
        ASSERT_NE(p, nullptr);
        std::vector<TTourneyPlayer*> list;
        t_->SetEjectNoShows(true);
        ProcessNoShows(*t_, *table, list);
      }
    }
    ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  }
  CrashRewriteHook() = nullptr;
  ASSERT_TRUE(std::filesystem::exists(folder_ + "/kill/Accounts.db"));
  dvtest::PushGuard push;
  RestartFromSnapshot();
  EXPECT_EQ(Acct("a")->Balance(), WholeMoney(c.A));
  EXPECT_EQ(Acct("b")->Balance(), WholeMoney(c.B));
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_EQ(Events(push, "skipped: refunded before the stop"), c.Skipped) << Joined(push->Events());
  EXPECT_EQ(Events(push, "paid from its charge mark"), c.FromMark) << Joined(push->Events());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_FALSE(std::filesystem::exists(TourneyCrashFileName("TRun", true, "T1")));
  EXPECT_FALSE(std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1")));
}

const TRunKillCase kRunKillCases[] = {
    // Both moved over: TReg still lists them (skipped), TRun not yet written.
    {"StartBeforeTheRunFile", {"+a", "+b", "start"}, 1, "1-100,100", 100, 100, 2, 2},
    // TRun written, TReg not yet rewritten: paid from the TRun state, TReg skipped.
    {"StartBetweenTheTwoFiles", {"+a", "+b", "start"}, 2, "1-100,100", 100, 100, 2, 2},
    {"LateEntryBeforeTheRunFile", {"late a"}, 1, "1-100,100", 100, 100, 0, 1},
    // a out second with nothing: b is owed the whole pool left (20) and his
    // fee; the house keeps a's fee.
    {"BustWithoutAPrize", {"late a", "late b", "bust a"}, 1, "1-100,100", 89, 110, 0, 1},
    // a out second with 40% of the 20 pool; b owed the other 12.
    {"BustWithAPrize", {"late a", "late b", "bust a"}, 1, "1-100,60,40", 97, 102, 0, 1},
    {"NoShowRefund", {"late a", "late b", "noshow a"}, 1, "1-100,100", 100, 100, 0, 1},
    // Both refunds committed before the file goes: nothing left to pay.
    {"Abort", {"late a", "late b", "abort"}, 1, "1-100,100", 100, 100, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, RunKillWindow, ::testing::ValuesIn(kRunKillCases),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST_F(TourneyRegistration, CrashMarksGoOnceTheRewriteIsOnDisk) {
  Account("a", 100);
  Account("b", 100);
  ProcessRegister(*t_, "a", true, 0, false, false);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");  // on disk: no mark left
  // A burst defers the rewrite: the marks stay until it lands.
  t_->QueueAdd("Command=Register|Player=b");
  ProcessRegister(*t_, "b", true, 0, false, false);
  ProcessUnregister(*t_, "a", 0);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT Name, Value FROM CrashMarks") + kNoSeals), "TReg-P-T1.dat|+b=10+1\n-a\n");
  t_->QueueNext();
  ProcessRegister(*t_, "b", true, 0, false, false);  // refused (already in); ends the burst
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_EQ(Total(), 0);
}

// The disk under Accounts.db fills before the stop refunds the registered
// players: no refund is booked, so the TReg file keeps every line (one
// error line says so), and the next start, on a healthy disk, pays them.
TEST_F(TourneyRegistration, AStopOnAFullDiskKeepsTheRegistrationsForTheNextStart) {
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_TRUE(Restart());  // Accounts.db reopened on the faulting file layer
  Account("a", 100);
  Account("b", 100);
  ProcessRegister(*t_, "a", true, 0, false, false);
  ProcessRegister(*t_, "b", true, 0, false, false);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());
  const std::string reg = TourneyCrashFileName("TReg", true, "T1");
  ASSERT_TRUE(std::filesystem::exists(reg));
  {
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    Acct("b")->IncBalance(WholeMoney(1), "x");
    Acct("b")->SaveAccount();  // the writer's next pass fails: the store stops
    for (int i = 0; i < 500 && AccountsManager.DBReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(AccountsManager.DBReady());
    t_->UnregisterPlayers();
  }
  EXPECT_EQ(Acct("a")->Balance(), WholeMoney(89));
  EXPECT_TRUE(std::filesystem::exists(reg));
  ClearStoreFatalError();
  AccountsManager.CloseAccounts();
  ASSERT_TRUE(Load());
  RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Acct("a")->Balance(), WholeMoney(100));
  EXPECT_EQ(Acct("b")->Balance(), WholeMoney(100));
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_FALSE(std::filesystem::exists(reg));
}

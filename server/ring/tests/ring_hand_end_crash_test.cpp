// The crash file of a ring table through a whole hand, played by the table's
// own engine on a test clock (the table's steps run on the test thread): a
// void of the hand before the award (each seat's stack of the hand's start),
// each seat's stack after the award from the moment the last pot is paid,
// through the pause before the summary and after it. Then stops in that
// pause after a seat's move (a winner's or a loser's leave, a top-up): the
// in-memory books flushed to Accounts.db and the crash file as it stands are
// what a kill leaves, and the next start's recovery must pay each player
// exactly once: his balance before, less his buy-in, plus his stack after
// the award; the house Ring account back at its start; players plus house
// constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/rake_text.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/seat_sends_recorder.h"

namespace {

namespace fs = std::filesystem;

TMoney M(const std::string& t) { return TextToCurr(t, 0); }

TDateTime Noon() { return TDateTime{} + std::chrono::hours(24 * 365 * 30); }

// A manual clock that looks at the table at every step of its waits.
class TProbeClock : public TManualClock {
 public:
  using TManualClock::TManualClock;
  std::function<void()> Probe;
  void SleepMs(int64_t Ms) override {
    Advance(Ms);
    if (!Probe || inProbe_) return;
    inProbe_ = true;
    try {
      Probe();
    } catch (...) {
      inProbe_ = false;
      throw;
    }
    inProbe_ = false;
  }

 private:
  bool inProbe_ = false;
};

// Thrown by a probe: the service dies where it stands.
struct TKilled : std::runtime_error {
  TKilled() : std::runtime_error("killed") {}
};

const char* const kPlayers[] = {"Ann", "Bob"};

}  // namespace

class RingHandEndCrash : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    // Hand numbers of their own: the hand cache is the process's, and other
    // tables' tests look their hands up in it by number.
    SetHandNumberSource([] {
      static int64_t n = 7'800'000;
      return ++n;
    });
    push_ = std::make_unique<dvtest::PushGuard>();
    clock_ = std::make_unique<TProbeClock>(1'000'000, Noon());
    scoped_ = std::make_unique<TScopedClock>(clock_.get());
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<SeatSendsRecorder>());
    // A table of its own per test: a file's seal is drawn once per name and
    // process, its record in this test's Accounts.db.
    static int tables = 0;
    g_ = std::make_unique<TRingGame>("HE" + std::to_string(++tables), "");
    g_->SetPrimaryCurrency(true);
    g_->SetGameType("No Limit Hold'em");
    g_->SetSeats(6);
    g_->SetSmallestChip(WholeMoney(1));
    g_->SetSmallBlind(M("1"));
    g_->SetBigBlind(M("2"));
    g_->SetBuyInMin(M("40"));
    g_->SetBuyInDef(M("100"));
    g_->SetBuyInMax(M("200"));
    g_->SetTurnClock(10);
    g_->SetTurnWarning(5);
    g_->SetBankClock(0);
    g_->SetDisconBank(0);
    // Started and stopped: its crash file is named; the test thread then
    // runs its hand.
    g_->StartGame("test");
    g_->StopGameNow("test");
    WaitRingGamesClosed(5000);
    ASSERT_FALSE(g_->ThreadRunning());
    for (const char* p : kPlayers) NewAccount(p);
    ASSERT_TRUE(WaitWritten());
    total0_ = Total();
    ring0_ = HouseAccounts.RingBalance();
    int seat = 0;
    for (const char* p : kPlayers) {
      ++seat;
      g_->DispatchCommand("Command=SeatRequest|Player=" + std::string(p) + "|Seat=" + std::to_string(seat) +
                          "|IP=10.0.0." + std::to_string(seat));
      g_->DispatchCommand("Command=SeatPlayer|Player=" + std::string(p) + "|BuyIn=100|AutoRebuy=No|Lang=0");
      ASSERT_EQ(g_->SeatOfPlayer(p), seat);
    }
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    g_->TidyCrashFile();
    g_->SetGameStatus(rsRunning);
  }
  void TearDown() override {
    clock_->Probe = nullptr;
    g_->SetGameStatus(rsClosed);
    g_.reset();
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    scoped_.reset();
    push_.reset();
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  void NewAccount(const std::string& name) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = "1000";
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
  }
  TMoney Balance(const std::string& name) {
    auto a = AccountList.GetKeyObject<TAccountData>(name);
    return a ? a->Balance() : -1;
  }
  TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  std::string File() { return CrashFileText(g_->CrashFileName()); }
  // The file as it would list the seats' stacks now, in seat order.
  std::string StacksNow() {
    std::string text = "\xEF\xBB\xBF";
    for (const char* p : kPlayers) {
      const int n = g_->SeatOfPlayer(p);
      if (n > 0 && g_->Seat[static_cast<size_t>(n)].Chips > 0)
        text += std::string(p) + "=" + CurrToText(g_->Seat[static_cast<size_t>(n)].Chips) + "\r\n";
    }
    return text;
  }
  bool Dealt() {
    for (const char* p : kPlayers)
      if (g_->Seat[static_cast<size_t>(g_->SeatOfPlayer(p))].Cards[0] != kNoCard) return true;
    return false;
  }
  // The pause after the last pot: the hand's cards are gone (the award is
  // made), the seats still know their stacks of the hand's start (the
  // clean-up after the summary has not run).
  bool InPause() {
    if (Dealt()) dealtSeen_ = true;
    if (!dealtSeen_ || Dealt()) return false;
    for (const char* p : kPlayers)
      if (const int n = g_->SeatOfPlayer(p); n > 0 && g_->Seat[static_cast<size_t>(n)].LastChips > 0) return true;
    return false;
  }
  bool dealtSeen_ = false;

  std::unique_ptr<dvtest::PushGuard> push_;
  std::unique_ptr<TProbeClock> clock_;
  std::unique_ptr<TScopedClock> scoped_;
  std::unique_ptr<TRingGame> g_;
  TMoney total0_ = 0, ring0_ = 0;
};

TEST_F(RingHandEndCrash, TheFileIsTheVoidUntilTheAwardThenTheStacksAfterIt) {
  const std::string start = "\xEF\xBB\xBF" "Ann=100\r\nBob=100\r\n";
  EXPECT_EQ(File(), start);  // before the deal
  std::string betting, pause, pauseStacks;
  clock_->Probe = [&] {
    if (betting.empty() && Dealt()) betting = File();
    if (pause.empty() && InPause()) {
      pause = File();
      pauseStacks = StacksNow();
    }
  };
  g_->Engine.PlayHand();
  clock_->Probe = nullptr;
  // Nobody acts: the first to act times out and folds, the other wins the
  // blinds.
  EXPECT_EQ(betting, start);
  ASSERT_FALSE(pause.empty()) << "no pause after the last pot";
  EXPECT_NE(pauseStacks, start);
  EXPECT_EQ(pause, pauseStacks);
  EXPECT_EQ(File(), StacksNow());  // after the summary
  EXPECT_EQ(File(), pauseStacks);
  EXPECT_EQ(g_->Seat[1].Chips + g_->Seat[2].Chips, M("200"));
}

// What a kill leaves after a move in the pause: the recovery pays each
// player his stack after the award once, whoever moved and however.
enum class TMove { Leave, TopUp };
struct TPauseMove {
  const char* name;
  bool winner;  // the winner moves, else the loser
  TMove move;
};

class RingHandEndKill : public RingHandEndCrash, public ::testing::WithParamInterface<TPauseMove> {};

TEST_P(RingHandEndKill, AKillInThePauseAfterAMovePaysEachPlayerOnce) {
  const TPauseMove& c = GetParam();
  std::map<std::string, TMoney> before, after;
  for (const char* p : kPlayers) before[p] = Balance(p) + M("100");
  std::string mover;
  TMoney moverStack = 0;
  bool moved = false;
  clock_->Probe = [&] {
    if (!InPause()) return;
    if (mover.empty()) {
      const TRingGameSeat& a = g_->Seat[static_cast<size_t>(g_->SeatOfPlayer("Ann"))];
      const bool annWon = a.Chips > M("100");
      mover = annWon == c.winner ? "Ann" : "Bob";
      for (const char* p : kPlayers) after[p] = g_->Seat[static_cast<size_t>(g_->SeatOfPlayer(p))].Chips;
      moverStack = after[mover];
      g_->QueueAdd(c.move == TMove::Leave ? "Command=UnseatPlayer|Player=" + mover
                                          : "Command=AddChips|Player=" + mover + "|Amount=50|AutoRebuy=No");
      return;
    }
    const int n = g_->SeatOfPlayer(mover);
    moved = c.move == TMove::Leave ? n == 0 : g_->Seat[static_cast<size_t>(n)].Chips == moverStack + M("50");
    if (!moved) return;
    if (!AccountsManager.FlushAndWait(5000)) return;
    throw TKilled();
  };
  EXPECT_THROW(g_->Engine.PlayHand(), TKilled);
  clock_->Probe = nullptr;
  ASSERT_TRUE(moved);
  ASSERT_NE(after["Ann"], after["Bob"]);
  // The next start: the file and the marks as the kill left them.
  EXPECT_GE(RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); }), 1);
  for (const char* p : kPlayers) EXPECT_EQ(Balance(p), before[p] - M("100") + after[p]) << p;
  EXPECT_EQ(HouseAccounts.RingBalance(), ring0_);
  EXPECT_EQ(Total(), total0_);
  // The killed table is gone: nothing of it is paid again.
  for (const char* p : kPlayers)
    if (const int n = g_->SeatOfPlayer(p); n > 0) g_->ClearSeat(n);
  g_->ClearVacated();
}

INSTANTIATE_TEST_SUITE_P(Moves, RingHandEndKill,
                         ::testing::Values(TPauseMove{"WinnerLeaves", true, TMove::Leave},
                                           TPauseMove{"LoserLeaves", false, TMove::Leave},
                                           TPauseMove{"LoserTopsUp", false, TMove::TopUp},
                                           TPauseMove{"WinnerTopsUp", true, TMove::TopUp}),
                         [](const ::testing::TestParamInfo<TPauseMove>& i) { return std::string(i.param.name); });

// A table closed while another process holds Accounts.db. A third player sat
// down during the hold: his buy-in waits in the writer's queue, so every save
// of the crash file waits behind it and the file on disk still shows the
// stacks before the hold, whatever hands are played meanwhile. The close
// pays the stacks it knows (the award's, or the void of a hand under way)
// while the file on disk is older; the disk it leaves, before the hold ends
// (a kill, or a stop whose writer gave up) and after it, must recover to
// exactly what the books owe: every player paid once, the rake booked once,
// the house Ring row back at its start.
namespace {

enum class TCloseKind { Now, AfterHand };
struct TCloseCase {
  const char* name;
  TCloseKind kind;
  int hand;    // the hand (1 or 2) during which it is asked
  bool atPot;  // in the pause after its last pot, else as its cards are dealt
};
void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.name; }

const char* const kAll[] = {"Ann", "Bob", "Cy"};

}  // namespace

class RingHeldClose : public RingHandEndCrash {
 protected:
  void SetUp() override {
    RingHandEndCrash::SetUp();
    if (HasFatalFailure()) return;
    // Chips of a cent and 10 % rake: a called-down hand is raked.
    g_->SetSmallestChip(M("0.01"));
    g_->Hand.MinChip = M("0.01");
    TRakeArray rake;
    TextToRakeArray("10", rake);
    g_->SetRakePercent(rake);
    NewAccount("Cy");
    ASSERT_TRUE(WaitWritten());
    total0_ = Total();
    rake0_ = HouseAccounts.RakeBalance();
    fileBefore_ = File();
    ASSERT_EQ(fileBefore_, "\xEF\xBB\xBF" "Ann=100\r\nBob=100\r\n");
    Hold(true);
    g_->DispatchCommand("Command=SeatRequest|Player=Cy|Seat=3|IP=10.0.0.3");
    g_->DispatchCommand("Command=SeatPlayer|Player=Cy|BuyIn=100|AutoRebuy=No|Lang=0");
    ASSERT_EQ(g_->SeatOfPlayer("Cy"), 3);
    g_->TidyCrashFile();
    ASSERT_EQ(File(), fileBefore_);  // the buy-in is not committed: the file waits
  }
  void TearDown() override {
    Hold(false);
    RingHandEndCrash::TearDown();
  }
  // Another process's hold on Accounts.db, as the writer meets it.
  void Hold(bool On) {
    if (On != held_) AccountsManager.LockDatabaseFile(On);
    held_ = On;
  }
  bool held_ = false;
  // Every player calls or checks as his turn comes.
  void CallDown() {
    const int turn = g_->Hand.Turn;
    if (turn <= 0 || g_->QueueCount() > 0) return;
    const TRingGameSeat& s = g_->Seat[static_cast<size_t>(turn)];
    if (s.Button.empty()) g_->QueueAdd("Command=ButtonClick|Player=" + s.Player + "|Button=Call|Amount=0");
  }
  std::map<std::string, TMoney> Stacks() {
    std::map<std::string, TMoney> out;
    for (const char* p : kAll)
      if (const int n = g_->SeatOfPlayer(p); n > 0) out[p] = g_->Seat[static_cast<size_t>(n)].Chips;
    return out;
  }
  void Snapshot(const std::string& As) {
    const fs::path to = folder_ + "/" + As;
    fs::create_directories(to / "CrashProtect");
    CopyStore(DbPath(), to / "Accounts.db");
    for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect"))
      if (f.path().extension() == ".dat") fs::copy_file(f.path(), to / "CrashProtect" / f.path().filename());
  }
  // The next start on the disk kept as As: what recovery then pays.
  void RecoverFrom(const std::string& As) {
    AccountsManager.CloseAccounts();
    fs::remove_all(folder_ + "/CrashProtect");
    CopyStore(folder_ + "/" + As + "/Accounts.db", DbPath());
    fs::copy(folder_ + "/" + As + "/CrashProtect", folder_ + "/CrashProtect");
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  void ExpectBooks(const std::map<std::string, TMoney>& Due, TMoney Rake) {
    for (const char* p : kAll) {
      const auto due = Due.find(p);
      EXPECT_EQ(Balance(p), M("1000") + (due == Due.end() ? 0 : due->second - M("100"))) << p;
    }
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0_);
    EXPECT_EQ(HouseAccounts.RakeBalance(), rake0_ + Rake);
    EXPECT_EQ(Total(), total0_);
    EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
    EXPECT_TRUE(fs::is_empty(folder_ + "/CrashProtect"));
  }
  // The close's error line names what it leaves on disk.
  void ExpectCloseNamedTheFile() {
    const std::vector<std::string> errors = (*push_)->Errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return e.find("its close is not known written") != std::string::npos &&
             e.find("is kept as it is on disk (Ann=100, Bob=100)") != std::string::npos;
    })) << ::testing::PrintToString(errors);
  }
  // One called-down hand, OfflineNow in the pause after its last pot, the
  // close (held): Due the stacks it paid, Rake the hand's.
  void CloseAtThePot(std::map<std::string, TMoney>& Due, TMoney& Rake) {
    bool asked = false;
    clock_->Probe = [&] {
      CallDown();
      if (!asked && g_->Hand.PotsPaid) {
        asked = true;
        g_->StopGameNow("test");
      }
    };
    g_->Engine.PlayHand();
    clock_->Probe = nullptr;
    ASSERT_TRUE(asked);
    Due = Stacks();
    Rake = M("300");
    for (const auto& [p, chips] : Due) Rake -= chips;
    g_->CloseTable();
  }
  // Forgets the closed table's seats (a test owns them, no thread ran).
  void ForgetTable() {
    g_->ResetTable();
    g_->SetGameStatus(rsClosed);
  }
  TMoney rake0_ = 0;
  std::string fileBefore_;
};

class RingHeldCloseCases : public RingHeldClose, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(RingHeldCloseCases, RecoveryPaysTheStacksTheClosePaidOnceAndTheRakeOnce) {
  const TCloseCase& c = GetParam();
  std::map<std::string, TMoney> due;  // what the close owes each player
  int hand = 0;
  bool asked = false;
  clock_->Probe = [&] {
    CallDown();
    if (asked || hand != c.hand) return;
    if (c.atPot ? !g_->Hand.PotsPaid : !Dealt()) return;
    asked = true;
    if (c.kind == TCloseKind::Now)
      g_->StopGameNow("test");
    else
      g_->StopGameAfterHand("test");
  };
  while (g_->GameStatus() > rsCloseNow && g_->GameStatus() != rsCloseHand) {
    ASSERT_LT(hand, 2) << "the close was never asked";
    dealtSeen_ = false;
    ++hand;
    const auto start = Stacks();
    g_->Engine.PlayHand();
    g_->TidyCrashFile();
    // A hand closed under way is void: its start is what the close owes.
    due = g_->GameStatus() == rsCloseNow && !g_->Hand.PotsPaid ? start : Stacks();
  }
  if (g_->GameStatus() == rsCloseHand) {
    // Asked during the hand: the table thread closes once it ends.
    due = Stacks();
  }
  clock_->Probe = nullptr;
  ASSERT_TRUE(asked);
  ASSERT_EQ(File(), fileBefore_) << "the hold was meant to keep the older file on disk";
  TMoney onTable = 0;
  for (const auto& [p, chips] : due) onTable += chips;
  const TMoney rake = M("300") - onTable;
  EXPECT_GT(rake, 0);  // every case closes after a raked award
  g_->CloseTable();  // waits for the held writer in vain
  ExpectCloseNamedTheFile();
  EXPECT_EQ(File(), fileBefore_);
  Snapshot("held");  // a kill now, or a stop whose writer gives up
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Snapshot("released");  // the hold ended, the service stopped or was killed
  ForgetTable();
  {
    SCOPED_TRACE("kill during the hold: the file on disk, before the third buy-in");
    RecoverFrom("held");
    ExpectBooks({{"Ann", M("100")}, {"Bob", M("100")}}, 0);
  }
  {
    SCOPED_TRACE("after the hold: what the close paid, once");
    RecoverFrom("released");
    ExpectBooks(due, rake);
  }
}

// The game server's stop and the service's close every table as OfflineNow
// does (StopGameNow by "*System*"); a table is deleted only once closed.
INSTANTIATE_TEST_SUITE_P(Closes, RingHeldCloseCases,
                         ::testing::Values(TCloseCase{"OfflineNowAtThePot", TCloseKind::Now, 1, true},
                                           TCloseCase{"OfflineNowAtTheNextDeal", TCloseKind::Now, 2, false},
                                           TCloseCase{"OfflineAskedDuringTheHand", TCloseKind::AfterHand, 1, false},
                                           TCloseCase{"OfflineAskedAtTheNextDeal", TCloseKind::AfterHand, 2, false}),
                         [](const ::testing::TestParamInfo<TCloseCase>& i) { return std::string(i.param.name); });

// The table opens again before its close is written, and a player the close
// settled buys in again: his new mark counts from nothing owed (not from his
// old line, which the file on disk still shows), and the file is rewritten
// only once the close is committed.
TEST_F(RingHeldClose, APlayerTheCloseSettledBuysInAgainBeforeItIsWritten) {
  std::map<std::string, TMoney> due;
  TMoney rake = 0;
  ASSERT_NO_FATAL_FAILURE(CloseAtThePot(due, rake));
  g_->SetGameStatus(rsRunning);
  g_->DispatchCommand("Command=SeatRequest|Player=Ann|Seat=1|IP=10.0.0.1");
  g_->DispatchCommand("Command=SeatPlayer|Player=Ann|BuyIn=100|AutoRebuy=No|Lang=0");
  ASSERT_EQ(g_->SeatOfPlayer("Ann"), 1);
  g_->TidyCrashFile();
  EXPECT_EQ(File(), fileBefore_);
  Snapshot("held");
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Snapshot("written");  // the close and the buy-in committed, the file not yet rewritten
  g_->TidyCrashFile();
  EXPECT_EQ(File(), "\xEF\xBB\xBF" "Ann=100\r\n");
  Snapshot("rewritten");
  ForgetTable();
  {
    SCOPED_TRACE("kill during the hold");
    RecoverFrom("held");
    ExpectBooks({{"Ann", M("100")}, {"Bob", M("100")}}, 0);
  }
  for (const char* kill : {"written", "rewritten"}) {
    SCOPED_TRACE(kill);
    RecoverFrom(kill);
    ExpectBooks(due, rake);
  }
}

// Opened again and closed again, nobody seated, before the first close is
// written: the second close has nothing to book, yet the file on disk is
// still what pays if the first close is lost: it stays.
TEST_F(RingHeldClose, ASecondCloseKeepsTheFileTheFirstLeftUnwritten) {
  std::map<std::string, TMoney> due;
  TMoney rake = 0;
  ASSERT_NO_FATAL_FAILURE(CloseAtThePot(due, rake));
  g_->SetGameStatus(rsRunning);
  g_->CloseTable();
  EXPECT_EQ(File(), fileBefore_);
  const std::vector<std::string> errors = (*push_)->Errors();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find("(the booking of its earlier close); crash file") != std::string::npos;
  })) << ::testing::PrintToString(errors);
  Snapshot("held");
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Snapshot("released");
  ForgetTable();
  RecoverFrom("held");
  ExpectBooks({{"Ann", M("100")}, {"Bob", M("100")}}, 0);
  RecoverFrom("released");
  ExpectBooks(due, rake);
}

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

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "server/core/clock.h"
#include "server/core/global_var.h"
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

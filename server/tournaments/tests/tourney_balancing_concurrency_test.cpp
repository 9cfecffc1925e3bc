// Four table threads balance, bust players and record chips between their
// "hands" while the tournament's thread takes late entries and a reader
// reads the packets, counts and seats. Run under ThreadSanitizer as well:
// every list change holds the tournament's lock, notices run after it, and
// money stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tests/support/tourney_run_sim.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_registration.h"

namespace {

class TourneyBalancingConcurrency : public TourneyRegFixture {};

TEST_F(TourneyBalancingConcurrency, TablesBalanceAndBustWhileLateEntriesArrive) {
  constexpr int kFirst = 36, kLate = 60;
  for (int i = 0; i < kFirst + kLate; ++i) Account("p" + std::to_string(i), 1000);
  t_->SetPayout("1-1000,50,30,20");
  t_->SetMaxEntrants(1000);
  for (int i = 0; i < kFirst; ++i) ProcessRegister(*t_, "p" + std::to_string(i), false, 0, false, false);
  std::vector<std::shared_ptr<TFakeTourneyTable>> tables;
  SimStartRun(*t_, tables);
  ASSERT_EQ(tables.size(), 4u);
  ASSERT_EQ(Total(), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> busts{0}, late{0}, reads{0};
  std::vector<std::thread> threads;
  for (size_t k = 0; k < tables.size(); ++k)
    threads.emplace_back([&, k] {
      std::mt19937 rng(static_cast<unsigned>(k + 7));
      TFakeTourneyTable& table = *tables[k];
      std::vector<TTourneyPlayer*> seats;
      while (!stop.load()) {
        BalanceTables(*t_, table, seats);
        // The hand is dealt to the players still seated here. Their TableNum
        // is no guide (and is written by other tables' threads): a player
        // handed away by this balancing can already be handed back, queued
        // here and out of this hand.
        std::vector<TTourneyPlayer*> mine = HandPlayers(table, seats), out;
        if (!mine.empty() && rng() % 4 == 0 && t_->PlayersRemaining() > 6) {
          out.push_back(mine[rng() % mine.size()]);
          SimBust(*t_, table, out);
          ++busts;
        }
        std::vector<TTourneyPlayer*> still;
        for (auto* p : mine)
          if (out.empty() || p != out[0]) still.push_back(p);
        UpdateChips(*t_, still);
        std::this_thread::yield();
      }
    });
  threads.emplace_back([&] {
    for (int i = kFirst; i < kFirst + kLate && !stop.load(); ++i)
      late += ProcessLateRegister(*t_, "p" + std::to_string(i), true, 0, false, false, true) == TLateEntry::Seated;
  });
  threads.emplace_back([&] {
    while (!stop.load()) {
      (void)t_->GetPlayerPacket();
      (void)t_->GetLobbyPacket(0);
      (void)t_->PlayerCounts();
      (void)t_->IsSeated("p3", 0);
      (void)t_->TablesRemaining();
      (void)NoShowsLeft(*t_);
      ++reads;
    }
  });
  // Each late entry's TRun rewrite waits for the accounts writer's pass, so
  // under a sanitizer on a busy machine the entries can take a minute or
  // more: the bound (5 minutes) is generous, and only reached on a failure.
  for (int i = 0; i < 30000 && (late.load() < kLate || busts.load() < 20); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(late.load(), kLate);
  EXPECT_GT(busts.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(Total(), 0);
  // Everyone is either in (once) or out, and the field adds up.
  TReadGuard g(t_->TrnyLock());
  EXPECT_EQ(static_cast<int>(t_->PlayerList.size() + t_->FinishedList.size()), kFirst + kLate);
  EXPECT_EQ(t_->Entrants(), kFirst + kLate);
  int counted = 0;
  std::string where;
  for (int n = 1; n <= t_->Tables; ++n) {
    auto* table = static_cast<TFakeTourneyTable*>(t_->Table[static_cast<size_t>(n)].get());
    counted += table->Players(false);
    where += " table " + std::to_string(n) + ": " + std::to_string(table->Players(true)) + " seated, " +
             std::to_string(table->Players(false) - table->Players(true)) + " queued;";
  }
  for (auto& p : t_->PlayerList) {
    auto* table = t_->Table[static_cast<size_t>(p->TableNum)].get();
    bool queued = false;
    for (auto* q : static_cast<TFakeTourneyTable*>(table)->Queued()) queued |= q == p.get();
    if (!table->IsSeated(p->Player) && !queued)
      where += " " + p->Player + " (table " + std::to_string(p->TableNum) + ", seat " + std::to_string(p->SeatNum) +
               ") is at no table;";
  }
  EXPECT_EQ(counted, static_cast<int>(t_->PlayerList.size())) << where;
}

// A stop on another thread (status to closing, then every registration
// refunded) racing registrations on the tournament's thread: a registration
// either lands before the stop and is refunded, or sees the tournament
// closing and charges nothing. Nobody is left charged and unlisted.
TEST_F(TourneyBalancingConcurrency, StopRacingRegistrationsLeavesNobodyCharged) {
  constexpr int kPlayers = 200;
  for (int i = 0; i < kPlayers; ++i) Account("s" + std::to_string(i), 100);
  for (int round = 0; round < 5; ++round) {
    t_->SetGameStatus(tsRegistering);
    std::atomic<int> done{0};
    std::thread reg([&] {
      for (int i = 0; i < kPlayers; ++i) {
        ProcessRegister(*t_, "s" + std::to_string(i), true, 0, false, false);
        ++done;
      }
    });
    std::thread stop([&] {
      while (done.load() < 20 * (round + 1) && done.load() < kPlayers) std::this_thread::yield();
      t_->SetGameStatus(tsClosing);
      t_->UnregisterPlayers();
    });
    reg.join();
    stop.join();
    EXPECT_EQ(t_->WaitCount(), 0);
    for (int i = 0; i < kPlayers; ++i)
      ASSERT_EQ(Acct("s" + std::to_string(i))->Balance(), WholeMoney(100)) << i << " round " << round;
    EXPECT_EQ(Total(), 0);
    EXPECT_EQ(HouseTourney(), 0);
  }
}

}  // namespace

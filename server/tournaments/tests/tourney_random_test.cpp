// Randomised runs: several tournaments, each on its own thread, sharing one
// pool of accounts: registrations (with and without tickets), unregistrations,
// refunds of whole lists, starts, late entries and re-entries, no-shows,
// balancing, busts and the last player, until every run is played out.
// Players plus house never change in sum; with freezeouts without bounty or
// bonus the house tournament balance ends where it began. Set
// DV_TOURNEY_RANDOM_RUNS for longer runs (default 5 per tournament).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tests/support/tourney_run_sim.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_registration.h"

namespace {

class TourneyRandom : public TourneyRegFixture {};

// Unset, zero, negative and non-numeric values all fall through to 5, because atoi gives 0 for
// text that is no number.
int RunsPerTournament() {
  const char* e = std::getenv("DV_TOURNEY_RANDOM_RUNS");
  int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : 5;
}

constexpr int kAccounts = 40;

std::string Name(int i) { return "acct" + std::to_string(i); }

// One per thread, added up only after the joins, so the counters need no lock.
struct TStats {
  int Registers = 0, Unregisters = 0, Late = 0, NoShows = 0, Busts = 0, Runs = 0;
};

// Plays one tournament from registration to its last bust on the calling thread; other threads
// touch it only through the accounts they share.
void PlayRun(TTournament& T, std::mt19937& Rng, TStats& S) {
  // Gives 0 to n - 1. n must not be 0, so callers picking from a list check first that it isn't
  // empty.
  auto pick = [&](int n) { return static_cast<int>(Rng() % static_cast<unsigned>(n)); };
  // Registration.
  for (int op = 0; op < 100; ++op) {
    const std::string who = Name(pick(kAccounts));
    if (pick(10) < 7) {
      // One registration in four spells the account in upper case, though it was created in lower
      // case. The result is ignored, so Registers counts attempts, refused ones included.
      ProcessRegister(T, pick(4) == 0 ? UpperCase(who) : who, true, 0, pick(3) == 0, false);
      ++S.Registers;
    } else {
      ProcessUnregister(T, who, 0);
      ++S.Unregisters;
    }
  }
  // A short list, or one in eight of the others, is refunded whole and no run starts; Runs doesn't
  // count it.
  if (T.WaitCount() < 6 || pick(8) == 0) {
    T.UnregisterPlayers();
    return;
  }
  std::vector<std::shared_ptr<TFakeTourneyTable>> tables;
  SimStartRun(T, tables);
  ++S.Runs;
  {
    TWriteGuard g(T.TrnyLock());
    // The same player can be drawn twice, so one or two are marked.
    for (int k = 0; k < 2 && !T.PlayerList.empty(); ++k)
      T.PlayerList[static_cast<size_t>(pick(static_cast<int>(T.PlayerList.size())))]->NoShow = true;
  }
  T.SetEjectNoShows(true);
  // Hands until nobody is left.
  std::vector<TTourneyPlayer*> seats;
  // The bound turns a run that never finishes into a failed check below instead of a hang.
  for (int guard = 0; guard < 100000 && T.PlayersRemaining() > 0; ++guard) {
    if (T.LateRegPeriod() && pick(4) == 0) {
      S.Late += ProcessLateRegister(T, Name(pick(kAccounts)), true, 0, pick(3) == 0, false, true) == TLateEntry::Seated;
    }
    TFakeTourneyTable* table = nullptr;
    {
      TReadGuard g(T.TrnyLock());
      if (!T.ActiveTables.empty())
        table = static_cast<TFakeTourneyTable*>(T.ActiveTables[static_cast<size_t>(pick(
            static_cast<int>(T.ActiveTables.size())))]);
    }
    if (!table) break;
    BalanceTables(T, *table, seats);
    if (T.EjectNoShows()) {
      std::vector<TTourneyPlayer*> removed;
      int before = T.NoShowCount();
      ProcessNoShows(T, *table, removed);
      S.NoShows += T.NoShowCount() - before;
    }
    // The last player is busted too, which ends the run and lets the place check cover the whole
    // field.
    if (T.PlayersRemaining() == 1) {
      TTourneyPlayer* last;
      TFakeTourneyTable* at;
      {
        // He may still wait in his table's queue: the table seats him before
        // its hand, as it lists its players.
        TWriteGuard g(T.TrnyLock());
        last = T.PlayerList[0].get();
        at = static_cast<TFakeTourneyTable*>(T.Table[static_cast<size_t>(last->TableNum)].get());
        std::vector<TTourneyPlayer*> listed;
        at->GetPlayerList(listed);
      }
      SimBust(T, *at, {last});
      break;
    }
    seats.clear();
    {
      TWriteGuard g(T.TrnyLock());
      table->GetPlayerList(seats);
    }
    std::vector<TTourneyPlayer*> out;
    // At most two bust per hand, and one player must stay. With 2 remaining, the first passes (0 +
    // 1 < 2) and the second doesn't (1 + 1 < 2 is false).
    for (auto* p : seats)
      if (p->TableNum == table->TableNum() && p->SeatNum > 0 && out.size() < 2 && pick(3) == 0 &&
          static_cast<int>(out.size()) + 1 < T.PlayersRemaining()) {
        TWriteGuard g(T.TrnyLock());
        p->LastChips = 1 + pick(3000);
        p->LastPosition = pick(9);
        out.push_back(p);
      }
    if (!out.empty()) {
      SimBust(T, *table, out);
      S.Busts += static_cast<int>(out.size());
    }
    std::vector<TTourneyPlayer*> still;
    // Leaves out the busted and those no longer at this table after the busts.
    for (auto* p : seats)
      if (std::find(out.begin(), out.end(), p) == out.end() && p->TableNum == table->TableNum()) still.push_back(p);
    UpdateChips(T, still);
  }
  EXPECT_EQ(T.PlayersRemaining(), 0) << T.GameID();
  // Every place from 1 to the field given exactly once.
  TReadGuard g(T.TrnyLock());
  // Sorted places must equal their index plus one, so both a gap and a duplicate show: 1, 2, 2
  // fails at the third, where 3 is due.
  std::vector<int> places;
  for (auto& p : T.FinishedList) places.push_back(p->Place);
  std::sort(places.begin(), places.end());
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i) + 1) << T.GameID();
}

TEST_F(TourneyRandom, MoneyStaysWholeThroughRandomRuns) {
  for (int i = 0; i < kAccounts; ++i) Account(Name(i), 1000, i % 3 == 0 ? "SAT" : "");
  const TMoney houseStart = HouseTourney();
  ASSERT_EQ(Total(), 0);
  const int runs = RunsPerTournament();
  std::vector<TTournament*> tourneys;
  for (int k = 0; k < 3; ++k) {
    TTournament* t = k == 0 ? t_ : MakeTourney("T" + std::to_string(k + 1));
    t->SetTicket("SAT");
    t->SetPayout("1-1000,50,30,20");
    t->SetMaxEntrants(1000);
    // Tables of 2, 5 and 8 seats for the three tournaments.
    t->SetSeatsPerTable(2 + k * 3);
    tourneys.push_back(t);
  }
  // Sized before the threads start, so no element moves while a thread holds a reference to its
  // own.
  std::vector<TStats> stats(tourneys.size());
  std::vector<std::thread> threads;
  for (size_t k = 0; k < tourneys.size(); ++k)
    threads.emplace_back([&, k] {
      // Fixed seeds repeat each thread's random sequence, but not how the threads interleave on
      // the shared accounts.
      std::mt19937 rng(static_cast<unsigned>(1234 + k));
      for (int r = 0; r < runs; ++r) {
        PlayRun(*tourneys[k], rng, stats[k]);
        tourneys[k]->ResetRun();
        TWriteGuard g(tourneys[k]->TrnyLock());
        // The next PlayRun begins by registering, so the status goes back and the old tables are
        // dropped, also after a refunded list.
        tourneys[k]->SetGameStatus(tsRegistering);
        tourneys[k]->Tables = 0;
        for (auto& slot : tourneys[k]->Table) slot.reset();
      }
    });
  for (auto& th : threads) th.join();
  TStats all;
  for (auto& s : stats) {
    all.Registers += s.Registers;
    all.Unregisters += s.Unregisters;
    all.Late += s.Late;
    all.NoShows += s.NoShows;
    all.Busts += s.Busts;
    all.Runs += s.Runs;
  }
  // Without these, a test in which no run started or nobody entered late would pass on unchanged
  // sums.
  EXPECT_GT(all.Runs, 0);
  EXPECT_GT(all.Late, 0);
  EXPECT_GT(all.NoShows, 0);
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(HouseTourney(), houseStart);
  // The file's total is read only once pending writes are out; before that it could lag behind the
  // balances in memory.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
  std::cout << "registrations " << all.Registers << ", unregistrations " << all.Unregisters << ", late " << all.Late
            << ", no-shows " << all.NoShows << ", busts " << all.Busts << ", runs " << all.Runs << "\n";
}

}  // namespace

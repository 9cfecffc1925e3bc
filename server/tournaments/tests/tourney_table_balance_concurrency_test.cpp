// Three real tournament tables run their steps before a hand, each on its own
// thread, while a fourth thread busts players and brings late entries in (as
// hands and registration would) and a reader builds the player packet, so
// balancing keeps moving players, and a player given away is often moved on
// by his new table before the table that gave him has announced the move.
// Nobody is lost or seated twice, and under ThreadSanitizer neither the
// giver's read of his new table nor the packet's read of a seat races the
// tables' moves and seatings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "server/core/clock.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "server/tournaments/tourney_balancing.h"

using namespace tabletest;

namespace {

TEST(TourneyTableBalanceConcurrency, MovedPlayersAnnouncedWhileMovedOn) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  TableEnv env;
  TTournament& t = env.T();
  std::vector<std::shared_ptr<TTourneyTableImpl>> tables;
  for (int n = 1; n <= 3; ++n) tables.push_back(env.Table(n));
  int k = 0;
  for (int n = 0; n < 3; ++n)
    for (int s = 1; s <= 9 - 2 * n; ++s) {
      TTourneyPlayer* p = env.Entrant("P" + std::to_string(k++));
      p->TableNum = n + 1;
      p->SeatNum = s;
      tables[static_cast<size_t>(n)]->AssignSeat(s, p);
    }
  // Entrants out of play, owned here (a bust keeps the object: the tables'
  // lists may still point at it).
  std::vector<std::unique_ptr<TTourneyPlayer>> out;
  {
    TWriteGuard g(t.TrnyLock());
    SortTables(t);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> befores{0}, changes{0};
  std::vector<std::thread> threads;
  for (auto& tb : tables)
    threads.emplace_back([&, raw = tb.get()] {
      while (!stop.load()) {
        raw->BeforeHand();
        ++befores;
      }
    });
  // The lobby's readers: the player packet (every entrant's table and seat),
  // the table counts and a seat search.
  threads.emplace_back([&] {
    while (!stop.load()) {
      t.SetPlayerPacket();
      (void)t.GetPlayerPacket();
      (void)t.PlayerCounts();
      (void)t.IsSeated("P3", 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  threads.emplace_back([&] {
    std::mt19937 rng(11);
    for (int i = 0; i < 600; ++i) {
      {
        TWriteGuard g(t.TrnyLock());
        const bool bust = t.PlayerList.size() > 20 || (t.PlayerList.size() > 12 && rng() % 2 == 0);
        if (bust) {
          // A seated player of a random active table goes out.
          TTourneyTable* at = t.ActiveTables[rng() % t.ActiveTables.size()];
          auto* tb = static_cast<TTourneyTableImpl*>(at);
          for (int s = 1; s <= 9; ++s)
            if (TTourneyPlayer* p = tb->SeatPlayer(s)) {
              tb->ClearSeat(s);
              auto it = std::find_if(t.PlayerList.begin(), t.PlayerList.end(),
                                     [p](const auto& u) { return u.get() == p; });
              if (it != t.PlayerList.end()) {
                out.push_back(std::move(*it));
                t.PlayerList.erase(it);
              }
              ++changes;
              break;
            }
          SortTables(t);
        } else if (TTourneyTable* at = OpenLateEntryTable(t)) {
          // A late entry at the table registration would choose.
          auto p = std::make_unique<TTourneyPlayer>("L" + std::to_string(i), 0);
          p->Chips = 1000;
          p->TableNum = at->TableNum();
          p->SeatNum = 0;
          at->AddNewPlayer(p.get());
          t.PlayerList.push_back(std::move(p));
          SortTables(t);
          ++changes;
        }
      }
      // The tables take a few passes between two changes, however slowly
      // this machine runs them: the balancing they do is what is counted.
      const int seen = befores.load();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (befores.load() < seen + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
  });
  for (auto& th : threads) th.join();
  EXPECT_GT(changes.load(), 100);
  EXPECT_GT(befores.load(), 0);
  // Balancing moved players all along (each move is a line in the giver's
  // history file).
  size_t moves = 0;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(env.Folder() + "HandHistory", ec))
    moves += CountOf(ReadAll(f.path().string()), " moved to Table ");
  EXPECT_GT(moves, 20u);

  // Let each table seat its queue, then everyone still in sits at exactly one
  // table, at the table his TableNum names.
  for (auto& tb : tables)
    while (tb->SeatQueuedPlayer()) {
    }
  TReadGuard g(t.TrnyLock());
  std::set<TTourneyPlayer*> seated;
  int counted = 0;
  for (auto& tb : tables) {
    counted += tb->Players(false);
    for (int s = 1; s <= 9; ++s)
      if (TTourneyPlayer* p = tb->SeatPlayer(s)) {
        EXPECT_TRUE(seated.insert(p).second) << p->Player << " seated twice";
        EXPECT_EQ(p->TableNum, tb->TableNum()) << p->Player;
      }
  }
  EXPECT_EQ(counted, static_cast<int>(t.PlayerList.size()));
  for (auto& p : t.PlayerList) EXPECT_EQ(seated.count(p.get()), 1u) << p->Player << " at no table";
}

}  // namespace

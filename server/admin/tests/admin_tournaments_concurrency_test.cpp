// Two consoles renaming two tournaments to one new name at once: one rename
// wins, the other changes nothing, and Tournaments.db keeps one row for each
// tournament (never one row for both). And status changes from two consoles
// against the tournament's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/tournament_services.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"

namespace {

class TrnyRenameRace : public RingFixture {
 protected:
  void TearDown() override {
    TournamentList().Clear(true);
    RingFixture::TearDown();
  }
};

TEST_F(TrnyRenameRace, TwoRenamesToOneNameLeaveOneRowPerTournament) {
  std::string error;
  LoadTournaments(folder_, error);
  ASSERT_EQ(error, "");
  for (int round = 0; round < 20; ++round) {
    const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round),
                      c = "C" + std::to_string(round);
    std::vector<DVHandle<TTournament>> trnys;
    for (const std::string& id : {a, b}) {
      ASSERT_TRUE(TournamentList().AddKeyObject(id, new TTournament(id, "")));
      trnys.push_back(TournamentList().GetKeyObject<TTournament>(id));
      TTrnySettings row;
      row.LoadFrom(*trnys.back());
      ASSERT_TRUE(row.SaveToDB());
    }
    std::atomic<int> renamed{0}, taken{0};
    std::vector<std::thread> consoles;
    for (size_t k = 0; k < trnys.size(); ++k)
      consoles.emplace_back([&, k] {
        TTrnySettings s;
        s.LoadFrom(*trnys[k]);
        const std::string old = s.GameID.Value;
        s.GameID.Value = c;
        bool t = false;
        const std::string e = StoreTournamentEdit(*trnys[k], s, old, "Administrator", &t);
        ++(t ? taken : renamed);
        EXPECT_TRUE(t || e.empty()) << e;
      });
    for (auto& t : consoles) t.join();
    EXPECT_EQ(renamed.load(), 1);
    EXPECT_EQ(taken.load(), 1);
    const std::string winner = trnys[0]->GameID() == c ? a : b, loser = winner == a ? b : a;
    EXPECT_EQ(TournamentList().GetKeyObject<TTournament>(loser)->GameID(), loser);
    EXPECT_EQ(dvtest::Shell("sqlite3 '" + folder_ + "Tournaments.db' \"SELECT GameID FROM Games WHERE GameID IN ('" +
                            a + "','" + b + "','" + c + "') ORDER BY GameID\""),
              (loser < c ? loser + "\n" + c : c + "\n" + loser) + "\n");
  }
}

// Two consoles pausing and resuming (and toggling OfflineAfter) while the
// tournament's own thread walks it through its statuses. Every change is a
// counted edge between groups of statuses (starting and play together, as a
// pause may begin in either), so a change lost or overwritten shows as a
// group whose entries and exits do not balance; the OfflineAfter toggles
// never cancel each other.
class TrnyStatusRace : public TrnyRenameRace {
 protected:
  static int Group(TTrnyStatus S) {
    return S == tsPaused ? 1 : (S == tsStarting || S == tsPlaying) ? 0 : 2 + static_cast<int>(S);
  }

  void Race(const std::vector<TTrnyStatus>& Cycle, bool OfflineAfter) {
    ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
    auto t = TournamentList().GetKeyObject<TTournament>("T");
    t->SetGameStatus(Cycle[0]);
    std::atomic<int> in[12] = {}, out[12] = {};
    std::atomic<int> toggles{0};
    std::vector<std::thread> threads;
    const int kinds = OfflineAfter ? 3 : 2;
    for (int c = 0; c < 2; ++c)
      threads.emplace_back([&, c] {
        // Until some pause went through (the statuses that allow one are few).
        for (int i = 0; i < 3000 || (in[1].load() == 0 && i < 100000); ++i) {
          switch ((i + c) % kinds) {
            case 0:
              if (TournamentAction(*t, TTrnyAction::PauseNow, "Administrator").empty()) ++out[0], ++in[1];
              break;
            case 1:
              if (TournamentAction(*t, TTrnyAction::Resume, "Administrator").empty()) ++out[1], ++in[0];
              break;
            default:
              // Only statuses of a run here (never closed, registering or
              // resetting), so every one toggles.
              EXPECT_EQ(TournamentAction(*t, TTrnyAction::OfflineAfter, "Administrator"), "");
              ++toggles;
          }
        }
      });
    // The tournament's thread goes round for as long as the consoles act.
    std::atomic<bool> done{false};
    std::thread own([&] {
      const size_t n = Cycle.size();
      for (size_t i = 0; !done.load(); ++i) {
        const TTrnyStatus from = Cycle[i % n], to = Cycle[(i + 1) % n];
        if (t->CompareSetGameStatus(from, to) && Group(from) != Group(to)) ++out[Group(from)], ++in[Group(to)];
        std::this_thread::yield();
      }
    });
    for (auto& th : threads) th.join();
    done = true;
    own.join();
    const int last = Group(t->GameStatus()), first = Group(Cycle[0]);
    for (int g = 0; g < 12; ++g)
      EXPECT_EQ(in[g].load() - out[g].load(), (g == last) - (g == first)) << "group " << g;
    EXPECT_GT(in[1].load(), 0);
    if (OfflineAfter) {
      EXPECT_EQ(t->LastGame(), toggles.load() % 2 == 1);
    }
    t->SetGameStatus(tsClosed);
    t.Release();
  }
};

// Resetting is left out: a pause there answers nothing and changes nothing,
// which the count cannot tell from a pause that happened.
TEST_F(TrnyStatusRace, PausesAndResumesInEveryStatus) {
  Race({tsClosed, tsRegistering, tsStarting, tsPlaying, tsBreak, tsPlaying, tsSync, tsPlaying, tsClosing}, false);
}

TEST_F(TrnyStatusRace, OfflineAfterTogglesAreNeverLostDuringARun) {
  Race({tsStarting, tsPlaying, tsBreak, tsPlaying, tsSync, tsPlaying}, true);
}

}  // namespace

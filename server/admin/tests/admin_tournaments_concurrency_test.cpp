// Two consoles renaming two tournaments to one new name at once: one rename
// wins, the other changes nothing, and Tournaments.db keeps one row for each
// tournament (never one row for both).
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

}  // namespace

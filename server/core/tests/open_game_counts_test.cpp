// The directory listing's counts of open tables and tournaments: the lists
// start empty (no tables or tournaments until their subsystems add them), a
// ring table counts while paused, running or waiting and a tournament from
// registering on, each as public or private by its password, and a removed
// object no longer counts.
#include <gtest/gtest.h>

#include <string>

#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "support/fake_games.h"

namespace {

FakeRingGame* FakeRing(const char* id, TRingStatus s, const char* pw) {
  auto* g = new FakeRingGame(id, s);
  g->password = pw;
  return g;
}

FakeTournament* FakeTrny(const char* id, TTrnyStatus s, const char* pw) {
  auto* t = new FakeTournament(id, s);
  t->password = pw;
  return t;
}

class OpenGameCounts : public ::testing::Test {
 protected:
  void TearDown() override {
    RingGameList().Clear(true);
    TournamentList().Clear(true);
  }
};

TEST_F(OpenGameCounts, EmptyListsCountNothing) {
  int pub = -1, priv = -1;
  CountOpenTournaments(pub, priv);
  EXPECT_EQ(pub, 0);
  EXPECT_EQ(priv, 0);
  pub = priv = -1;
  CountOpenRingGames(pub, priv);
  EXPECT_EQ(pub, 0);
  EXPECT_EQ(priv, 0);
}

TEST_F(OpenGameCounts, RingTablesByStatusAndPassword) {
  struct Row { const char* id; TRingStatus status; const char* pw; };
  const Row rows[] = {
      {"A", rsClosed, ""},   {"B", rsCloseNow, ""},   {"C", rsCloseHand, "x"},
      {"D", rsPaused, ""},   {"E", rsRunning, "pw"},  {"F", rsWaiting, ""},
      {"G", rsRunning, ""},
  };
  for (const Row& r : rows) ASSERT_TRUE(RingGameList().AddKeyObject(r.id, FakeRing(r.id, r.status, r.pw)));
  int pub = 0, priv = 0;
  CountOpenRingGames(pub, priv);
  EXPECT_EQ(pub, 3);
  EXPECT_EQ(priv, 1);
  RingGameList().RemoveKey("E");
  CountOpenRingGames(pub, priv);
  EXPECT_EQ(pub, 3);
  EXPECT_EQ(priv, 0);
}

TEST_F(OpenGameCounts, TournamentsByStatusAndPassword) {
  struct Row { const char* id; TTrnyStatus status; const char* pw; };
  const Row rows[] = {
      {"T1", tsClosed, ""},      {"T2", tsClosing, "x"}, {"T3", tsRegistering, ""},
      {"T4", tsPlaying, "secret"}, {"T5", tsBreak, ""},  {"T6", tsResetting, "y"},
  };
  for (const Row& r : rows)
    ASSERT_TRUE(TournamentList().AddKeyObject(r.id, FakeTrny(r.id, r.status, r.pw)));
  int pub = 0, priv = 0;
  CountOpenTournaments(pub, priv);
  EXPECT_EQ(pub, 2);
  EXPECT_EQ(priv, 2);
  // A tournament held by a caller while removed no longer counts.
  {
    DVHandle<TTournamentIntf> held = TournamentList().GetKeyObject<TTournamentIntf>("t3");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->GameID(), "T3");
    TournamentList().RemoveKey("T3");
    CountOpenTournaments(pub, priv);
    EXPECT_EQ(pub, 1);
  }
}

}  // namespace

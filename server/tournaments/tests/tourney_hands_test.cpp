// Hands at a tournament table on the shared engine, on the manual clock: the
// table itself is the recording double (its seats and hand state are read
// back after each pass). Heads-up play, a moved player kept out of his first
// hand, sitting-out seats posting and folding on their own, and random
// tournaments played to one survivor with the chips in play checked after
// every hand.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace {

using tabletest::TableEnv;

void SetLevels(TTournament& T, std::vector<TMoney> SB, std::vector<TMoney> BB, std::vector<TMoney> Ante) {
  TWriteGuard g(T.TrnyLock());
  T.SmallBlinds = std::move(SB);
  T.BigBlinds = std::move(BB);
  T.Antes = std::move(Ante);
  T.MaxLevel = static_cast<int32_t>(T.SmallBlinds.size());
}

TMoney ChipsOf(TTournament& T) {
  TReadGuard g(T.TrnyLock());
  TMoney n = 0;
  for (const auto& p : T.PlayerList) n += p->Chips;
  for (const auto& p : T.FinishedList) n += p->Chips;
  return n;
}

// The manual clock with a step run after every wait: the random bots act
// from it, as players' commands arrive between the table's 10 ms passes.
struct BotClock : TManualClock {
  std::function<void()> Step;
  void SleepMs(int64_t Ms) override {
    TManualClock::SleepMs(Ms);
    if (Step) Step();
  }
};

struct HandsFixture : ::testing::Test {
  struct HandNumbers {
    HandNumbers() {
      SetHandNumberSource([n = int64_t{0}]() mutable { return ++n; });
    }
    ~HandNumbers() { SetHandNumberSource(nullptr); }
  } numbers;
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env;
  std::shared_ptr<TTourneyTableImpl> tb;
  void SetUp() override {
    env.T().SetTurnClock(2);
    env.T().SetLevel(1);
    SetLevels(env.T(), {10, 20}, {20, 40}, {0, 5});
    tb = env.Table();
  }
  void TearDown() override {
    for (int s = 1; s <= 9; ++s) tb->ClearSeat(s);
  }
  TTourneyPlayer* Seat(const std::string& Name, int SeatNum, TMoney Chips) {
    TTourneyPlayer* p = env.Entrant(Name, Chips);
    p->TableNum = 1;
    p->SeatNum = SeatNum;
    p->Status = ssPlaying;
    tb->AssignSeat(SeatNum, p);
    return p;
  }
};

// Heads-up with one seat sitting out: both are dealt in, the blinds are the
// level's, the sitting-out seat folds on its own, and no chip is lost.
TEST_F(HandsFixture, HeadsUpSittingOutSeatPostsAndFolds) {
  TTourneyPlayer* a = Seat("Ann", 1, 1000);
  TTourneyPlayer* b = Seat("Bob", 2, 1000);
  b->SitoutStart = clock.Wall() + std::chrono::milliseconds(1);
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().TableHandNumber, 1);
  EXPECT_EQ(a->Chips + b->Chips, 2000);
  // Ann on the button posts the small blind and times out: she folds and
  // sits out; Bob, sitting out in the big blind, takes the pot.
  EXPECT_EQ(a->Chips, 990);
  EXPECT_EQ(b->Chips, 1010);
  EXPECT_NE(b->SitoutStart, TDateTime{}) << "still sitting out";
  // The next hand deals both in again: the timed-out seat is sitting out,
  // not out of the tournament's hands.
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().TableHandNumber, 2);
  EXPECT_EQ(a->Status, ssPlaying);
  EXPECT_NE(a->SitoutStart, TDateTime{});
  EXPECT_EQ(a->Chips + b->Chips, 2000);
  EXPECT_NE(a->Chips, 990) << "the sitting-out seat posted its blind";
  EXPECT_EQ(tb->Level(), 1);
  EXPECT_EQ(tb->Stakes().BigBlind, 20);
  EXPECT_EQ(tb->Stakes().BigBet, 40);
}

// A level change between hands is picked up at the next deal.
TEST_F(HandsFixture, LevelChangeReachesTheNextHand) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  tb->PlayHand();
  EXPECT_EQ(tb->Stakes().BigBlind, 20);
  env.T().SetLevel(2);
  tb->PlayHand();
  EXPECT_EQ(tb->Level(), 2);
  EXPECT_EQ(tb->Stakes().BigBlind, 40);
  EXPECT_EQ(tb->Stakes().Ante, 5);
  EXPECT_EQ(ChipsOf(env.T()), 2000);
}

// A player moved in is not dealt into his first hand; his chips are untouched.
TEST_F(HandsFixture, MovedPlayerSitsOutHisFirstHand) {
  // The first button lands on seat 1, where the moved player sits.
  TTourneyPlayer* c = Seat("Cy", 1, 1000);
  c->Moved = true;
  Seat("Ann", 2, 1000);
  Seat("Bob", 3, 1000);
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().TableHandNumber, 1);
  EXPECT_EQ(ChipsOf(env.T()), 3000);
  // The button passes him by; he plays only once it has gone past.
  EXPECT_NE(tb->Hand().Dealer, 1);
  EXPECT_FALSE(c->Moved);
}

// A table that balancing filled around a single player of its own: every
// other player was moved in. The hand is dealt to all of them (the button
// search comes round and clears the flags) instead of never starting.
TEST_F(HandsFixture, MovedPlayersAroundASinglePlayerAreDealtIn) {
  Seat("Ann", 1, 1000);
  for (int s = 2; s <= 4; ++s) Seat("M" + std::to_string(s), s, 1000)->Moved = true;
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().TableHandNumber, 1);
  EXPECT_EQ(ChipsOf(env.T()), 4000);
  for (int s = 2; s <= 4; ++s) EXPECT_FALSE(tb->SeatPlayer(s)->Moved) << s;
}

// A table of players nearly all moved in still deals: the button rule
// clears their flags, so the table never stalls.
TEST_F(HandsFixture, TableOfMovedPlayersStillDeals) {
  for (int s = 1; s <= 3; ++s) Seat("M" + std::to_string(s), s, 1000)->Moved = s != 2;
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().TableHandNumber, 1);
  EXPECT_EQ(ChipsOf(env.T()), 3000);
}

// Resigned seats fold on their own and leave with their chips at the end
// of the hand as "[resigned]".
TEST_F(HandsFixture, ResignedSeatFoldsAndLeaves) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  TTourneyPlayer* c = Seat("Cy", 3, 1000);
  c->Resigned = true;
  tb->PlayHand();
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_EQ(c->KO, "[resigned]");
  EXPECT_GT(c->Place, 0);
}

// A bust is credited to the winner of the pot the busted player was in; the
// last of two players wins the tournament.
TEST_F(HandsFixture, KnockoutCreditsThePotWinner) {
  TTourneyPlayer* a = Seat("Ann", 1, 1000);
  TTourneyPlayer* b = Seat("Bob", 2, 15);  // all in with his blind
  b->SitoutStart = clock.Wall() + std::chrono::milliseconds(1);
  // Ann calls whatever she faces; Bob, sitting out, folds.
  clock.Step = [&] {
    if (tb->Hand().Turn == 1 && a->Button.empty()) tb->QueueAdd("Command=ButtonClick|Player=Ann|Button=Call|Amount=0");
  };
  for (int i = 0; i < 60 && !tb->SeatEmpty(1) && !tb->SeatEmpty(2); ++i) tb->PlayHand();
  TTourneyPlayer* out = tb->SeatEmpty(2) ? b : a;
  TTourneyPlayer* won = out == b ? a : b;
  ASSERT_TRUE(tb->SeatEmpty(out == b ? 2 : 1)) << "somebody busted";
  EXPECT_EQ(out->Chips, 0);
  EXPECT_EQ(out->KO, won->Player);
  EXPECT_EQ(out->Place, 2);
  EXPECT_EQ(won->Place, 1);
  EXPECT_EQ(won->Chips, 1015);
  EXPECT_EQ(tb->Knocker(out == b ? 2 : 1), out == b ? 1 : 2);
  clock.Step = nullptr;
}

// Random tournaments: stacks, sitting-out seats and level changes at random;
// hands run until one player is left. After every hand the chips in play
// plus those leaving with resigned players equal the chips issued; a bust
// is credited to a player still seated.
TEST_F(HandsFixture, RandomTournamentsConserveChips) {
  const std::vector<std::string> games = {"No Limit Hold'em",      "Limit Hold'em",  "Pot Limit Omaha Hi-Lo",
                                          "No Limit 6+Hold'em",    "Limit Omaha-5",  "Pot Limit Courchevel",
                                          "Limit Stud Hi-Lo",      "Limit Razz",     "Limit Stud"};
  const int runs = static_cast<int>(games.size()) * (std::getenv("DV_LONG_TESTS") ? 10 : 1);
  TMoney resigned = 0;
  for (int run = 0; run < runs; ++run) {
    std::mt19937 rng(1234 + run);
    const std::string& game = games[static_cast<size_t>(run) % games.size()];
    SCOPED_TRACE(game);
    TableEnv e2("R" + std::to_string(run));
    e2.T().SetGameType(game);
    e2.T().SetTurnClock(1);
    e2.T().SetLevel(1);
    SetLevels(e2.T(), {5, 10, 25, 50, 100}, {10, 20, 50, 100, 200}, {0, 0, 5, 10, 25});
    auto t = e2.Table();
    const int n = 2 + static_cast<int>(rng() % 7);
    TMoney issued = 0;
    for (int s = 1; s <= n; ++s) {
      TTourneyPlayer* p = e2.Entrant("P" + std::to_string(s), 50 + rng() % 400);
      issued += p->Chips;
      p->TableNum = 1;
      p->SeatNum = s;
      p->Status = ssPlaying;
      if (rng() % 3 == 0) p->SitoutStart = clock.Wall() + std::chrono::milliseconds(1);
      t->AssignSeat(s, p);
    }
    int acted = 0;
    // A bot answers the seat to act (not sitting out) at a random moment
    // of its turn: call or check, raise, go all in, or fold.
    clock.Step = [&] {
      // Now and then a sitting-out player comes back, or a player resigns
      // (mid-hand: he folds at his turn and leaves with his chips).
      for (int s = 1; s <= 9; ++s) {
        TTourneyPlayer* q = t->SeatPlayer(s);
        if (q && q->SitoutStart != TDateTime{} && rng() % 400 == 0)
          t->QueueAdd("Command=ButtonClick|Player=" + q->Player + "|Button=Ready|Amount=");
        if (q && rng() % 20000 == 0) t->QueueAdd("Command=Resign|Player=" + q->Player);
      }
      const int turn = t->Hand().Turn;
      TTourneyPlayer* p = turn > 0 ? t->SeatPlayer(turn) : nullptr;
      if (!p || p->SitoutStart != TDateTime{} || !p->Button.empty() || rng() % 20 != 0) return;
      const unsigned r = rng() % 100;
      std::string cmd = "Command=ButtonClick|Player=" + p->Player + "|Button=";
      if (r < 50)
        cmd += "Call|Amount=0";
      else if (r < 70)
        cmd += "Raise|Amount=" + CurrToText(WholeMoney(t->Stakes().BigBlind * (2 + rng() % 4)));
      else if (r < 80)
        cmd += "Raise|Amount=" + CurrToText(WholeMoney(p->Chips + p->Bet));
      else
        cmd += "Fold|Amount=";
      t->QueueAdd(cmd);
      ++acted;
    };
    int hands = 0;
    while (t->Players(false) > 1 && hands < 400) {
      if (hands % 10 == 9) e2.T().SetLevel(std::min(5, e2.T().Level() + 1));
      t->PlayHand();
      ++hands;
      // Chips that left play with resigning players count as issued.
      ASSERT_EQ(ChipsOf(e2.T()) + t->ChipsResigned(), issued) << "run " << run << " hand " << hands;
      TReadGuard g(e2.T().TrnyLock());
      for (const auto& p : e2.T().FinishedList) {
        if (p->Place == 1) continue;
        EXPECT_EQ(p->Chips, 0);
      }
    }
    clock.Step = nullptr;
    EXPECT_GT(acted, hands) << "the bots took part";
    EXPECT_EQ(t->CurrentGame(), game);
    EXPECT_LE(t->Players(false), 1) << "run " << run << " ended after " << hands << " hands";
    if (t->Players(false) > 1)
      for (int s = 1; s <= 9; ++s)
        if (TTourneyPlayer* p = t->SeatPlayer(s))
          ADD_FAILURE() << p->Player << " chips " << p->Chips << " sit " << (p->SitoutStart != TDateTime{})
                        << " moved " << p->Moved << " status " << p->Status << " lvl " << t->Level() << " hand " << t->Hand().TableHandNumber << " act " << p->Action << " " << p->Pots;
    {
      TReadGuard g(e2.T().TrnyLock());
      for (const auto& p : e2.T().FinishedList)
        if (p->KO.empty() && p->Place != 1 && t->ChipsResigned() == 0) ADD_FAILURE() << p->Player << " place " << p->Place << " chips " << p->LastChips;
    }
    resigned += t->ChipsResigned();
    for (int s = 1; s <= 9; ++s) t->ClearSeat(s);
  }
  EXPECT_GT(resigned, 0) << "some players resigned with chips";
}

}  // namespace

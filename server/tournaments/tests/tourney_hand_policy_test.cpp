// The tournament's hand policy on the manual clock with stacked decks and the
// recording tap: players moved in from another table wait for the button
// only in games whose blinds go round (hold'em, omaha); stud, razz and 6+
// deal them in at once; and the hand cache keeps the hand's text exactly as
// the history file has it, the tournament's own lines (no-shows,
// resignations, busts, finishing places) included.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/core/random_source.h"
#include "server/ring/hand_cache.h"
#include "server/tournaments/tests/support/tourney_hand_fixture.h"

namespace {

using handtest::Deck;
using handtest::TourneyHandFixture;
using TourneyHandPolicy = TourneyHandFixture;

const char* const kNames[] = {"", "Ann", "Bob", "Cy", "Dee", "Eve"};

struct MovedCase {
  const char* game;
  int dealerBefore;       // the button of the table's last hand
  std::set<int> moved;    // seats whose players were just moved in
  int button;             // the button of this hand (0: none, stud and razz)
  std::set<int> waiting;  // seats that sit the hand out, "plays after the button"
};

class MovedPlayers : public TourneyHandFixture, public ::testing::WithParamInterface<MovedCase> {};

// Five players at six seats, every one calling and checking down.
TEST_P(MovedPlayers, WaitOnlyWhereTheBlindsGoRound) {
  const MovedCase& c = GetParam();
  env.T().SetGameType(c.game);
  SetLevels({10}, {20}, {5});
  Table(6);
  std::vector<TTourneyPlayer*> p(6, nullptr);
  for (int s = 1; s <= 5; ++s) {
    p[static_cast<size_t>(s)] = Seat(kNames[s], s, 1000);
    p[static_cast<size_t>(s)]->Moved = c.moved.count(s) > 0;
  }
  tb->Hand().Dealer = c.dealerBefore;
  callDown = true;
  const TMoney issued = AllChips();
  tb->PlayHand();
  ASSERT_EQ(tb->HandCount(), 1) << "the hand was dealt";
  if (c.button) {
    EXPECT_GE(tap.Index("Dealer " + std::to_string(c.button)), 0) << "the button";
  }
  for (int s = 1; s <= 5; ++s) {
    const std::string name = kNames[s];
    const bool waits = c.waiting.count(s) > 0;
    EXPECT_EQ(tap.Index("ECards " + std::to_string(s)) >= 0, !waits) << name << " dealt in";
    EXPECT_EQ(tap.ChatHas(name + " plays after the button"), waits) << name;
    EXPECT_EQ(p[static_cast<size_t>(s)]->Moved, waits) << name << " still waits";
    if (waits) {
      EXPECT_EQ(p[static_cast<size_t>(s)]->Chips, 1000) << name << " paid nothing";
    }
  }
  // The summary counts every seated player, those waiting included.
  const std::string text = HistoryFile();
  EXPECT_NE(text.find("Players: 5,"), std::string::npos) << text;
  EXPECT_EQ(AllChips(), issued);
}

INSTANTIATE_TEST_SUITE_P(
    TourneyGames, MovedPlayers,
    ::testing::Values(
        // Hold'em: one moved in between the button and the small blind waits.
        MovedCase{"No Limit Hold'em", 6, {2}, 1, {2}},
        // Omaha: the button passes players moved in; those between the big
        // blind and the button play at once.
        MovedCase{"Pot Limit Omaha", 1, {2}, 3, {}},
        // No button in stud and razz: all play.
        MovedCase{"Limit Stud", 6, {2}, 0, {}},
        MovedCase{"Limit Razz", 6, {2, 4}, 0, {}},
        // 6+: all play, and the button passes the one just moved in.
        MovedCase{"No Limit 6+Hold'em", 1, {2}, 3, {}},
        // 6+ with nobody but players just moved in: the next seat takes it.
        MovedCase{"No Limit 6+Hold'em", 6, {1, 2, 3, 4, 5}, 1, {}}),
    [](const ::testing::TestParamInfo<MovedCase>& i) {
      std::string n;
      for (char ch : std::string(i.param.game) + "_dealer" + std::to_string(i.param.dealerBefore) + "_moved" +
                         std::to_string(i.param.moved.size()))
        if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
      return n;
    });

// A mixed rotation: a player moved in waits through the hold'em hand and is
// dealt into the stud hand that follows, posting his ante.
TEST_F(TourneyHandPolicy, MixedRotationFromHoldemToStudDealsTheMovedPlayerIn) {
  env.T().SetGameType("Mixed");
  {
    TWriteGuard g(env.T().TrnyLock());
    env.T().GameList.Clear();
    env.T().GameList.Add("No Limit Hold'em");
    env.T().GameList.Add("Limit Stud");
    env.T().GameListIndex = 0;
  }
  SetLevels({10}, {20}, {5});
  Table(6);
  Seat("Ann", 1, 1000);
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);
  Seat("Cy", 3, 1000);
  Seat("Dee", 4, 1000);
  bob->Moved = true;
  callDown = true;
  const TMoney issued = AllChips();
  tb->PlayHand();
  ASSERT_EQ(tb->CurrentGame(), "No Limit Hold'em");
  EXPECT_TRUE(tap.ChatHas("Bob plays after the button"));
  EXPECT_EQ(tap.Index("ECards 2"), -1);
  EXPECT_TRUE(bob->Moved);
  EXPECT_EQ(bob->Chips, 1000);
  EXPECT_EQ(AllChips(), issued);

  env.T().NextGame();
  tap.Clear();
  tb->PlayHand();
  ASSERT_EQ(tb->CurrentGame(), "Limit Stud");
  EXPECT_FALSE(bob->Moved);
  EXPECT_GE(tap.Index("ECards 2"), 0) << "dealt in";
  EXPECT_FALSE(tap.ChatHas("Bob plays after the button"));
  const std::string text = HistoryFile();
  const size_t stud = text.find("Hand #2-2");
  ASSERT_NE(stud, std::string::npos) << text;
  EXPECT_NE(text.find("Bob posts ante 5", stud), std::string::npos) << text;
  EXPECT_EQ(AllChips(), issued);
}

// The hand cache has the hand exactly as the file has it: a player busted
// (his finishing place), a no-show removed and a resignation, all before the
// summary block, in the file's order.
TEST_F(TourneyHandPolicy, HandCacheHoldsTheFilesBlockWithTheTournamentsLines) {
  // The cache is the process's: numbers no other case of this program draws.
  SetHandNumberSource([n = std::make_shared<int64_t>(7'100'000)] { return ++*n; });
  env.T().SetEjectNoShows(true);
  Table(6);
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);  // button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);  // small blind
  TTourneyPlayer* cy = Seat("Cy", 3, 1000, true);  // big blind, sitting out, absent
  TTourneyPlayer* dee = Seat("Dee", 4, 15);    // all in with the big blind to call
  TTourneyPlayer* eve = Seat("Eve", 5, 1000);  // resigned
  cy->NoShow = true;
  eve->Resigned = true;
  // Deal from seat 2: Bob Ah As, Cy Kd Kh, Dee 2c 3d, Eve 7s 7d, Ann Qs Qh.
  tb->Engine().StackDeck(Deck("Ah Kd 2c 7s Qs As Kh 3d 7d Qh 9c 8c 4s Jd 5h"));
  callDown = true;
  const TMoney issued = AllChips();
  tb->PlayHand();
  const std::string number = tb->Hand().HandNumber;
  ASSERT_EQ(number, "7100001-1");
  EXPECT_TRUE(tb->SeatEmpty(3)) << "the no-show is removed";
  EXPECT_TRUE(tb->SeatEmpty(4)) << "the bust is finished";
  EXPECT_TRUE(tb->SeatEmpty(5)) << "the resignation leaves";
  EXPECT_EQ(dee->KO, "Bob");
  EXPECT_EQ(AllChips(), issued);
  (void)ann;
  (void)bob;

  // The first hand of the table: the file holds nothing before it (but the
  // mark that opens a new file).
  std::string file = HistoryFile();
  const std::string mark = "\xEF\xBB\xBF";
  ASSERT_EQ(file.compare(0, mark.size(), mark), 0);
  file.erase(0, mark.size());
  const std::string cached = HandCacheGet(number);
  EXPECT_EQ(cached, file);
  const size_t summary = cached.find("** Summary **");
  ASSERT_NE(summary, std::string::npos) << cached;
  for (const char* line : {"Absent player Cy removed from tournament", "Eve resigned from tournament",
                           "Dee finishes tournament in place #"}) {
    const size_t at = cached.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << cached;
    EXPECT_LT(at, summary) << line;
  }

  // The next hand's cache is its own block: what the file added since.
  tap.Clear();
  tb->PlayHand();
  const std::string next = tb->Hand().HandNumber;
  ASSERT_EQ(next, "7100002-2");
  const std::string after = HistoryFile().substr(mark.size());
  ASSERT_GT(after.size(), file.size());
  EXPECT_EQ(HandCacheGet(next), after.substr(file.size()));
  EXPECT_EQ(HandCacheGet(number), cached) << "the first hand is kept as it was";
}

}  // namespace

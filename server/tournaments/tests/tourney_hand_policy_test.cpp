// The tournament's hand policy on the manual clock with stacked decks and the
// recording tap: players moved in from another table wait for the button
// only in games whose blinds go round (hold'em, omaha); stud, razz and 6+
// deal them in at once; and the hand cache keeps the hand's text exactly as
// the history file has it, the tournament's own lines (no-shows,
// resignations, busts, finishing places) included. Also: the seat under the
// gun, knockout credit to a pot's high hands, a resigned or sitting-out seat
// shown as sitting out, and the waits after the betting rounds.
#include <gtest/gtest.h>

#include <sstream>

#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "server/core/game_types.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/ring/hand_cache.h"
#include "server/tournaments/tests/support/tourney_hand_fixture.h"

namespace {

using handtest::Deck;
using handtest::TourneyHandFixture;
using TourneyHandPolicy = TourneyHandFixture;

const char* const kNames[] = {"", "Ann", "Bob", "Cy", "Dee", "Eve"};

// The main pot of 60 paid 30 to seat 1 and 30 to seat 2 (with or without
// the winning cards' masks).
bool SplitInTwo(const handtest::HandTap& Tap) {
  const int i = Tap.Index("PotAward 1 1 Seat1=30 ");
  return i >= 0 && Tap.events[static_cast<size_t>(i)].find(" Seat2=30") != std::string::npos;
}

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
  // The sitting-out big blind posts and keeps his sitting-out mark.
  EXPECT_GE(tap.Index("ActionChips 3 980 " + std::to_string(paBB) + " " + std::to_string(paSit)), 0);
  // At his turn he folds (nothing to call or not) and stays marked sitting out.
  EXPECT_GE(tap.Index("ActionChips 3 980 " + std::to_string(paFold) + " " + std::to_string(paSit)), 0);
  EXPECT_EQ(tap.Index("ActionChips 3 980 " + std::to_string(paCheck)), -1);
  // A pot's winner is shown his new stack with his action twice.
  const int award = tap.Index("PotAward ");
  ASSERT_GE(award, 0);
  const int paid = tap.Index("ActionChips ", static_cast<size_t>(award));
  ASSERT_GE(paid, 0);
  {
    std::istringstream f(tap.events[static_cast<size_t>(paid)]);
    std::string word;
    long long seat = 0, chips = 0, a1 = -1, a2 = -2;
    f >> word >> seat >> chips >> a1 >> a2;
    EXPECT_EQ(a1, a2) << tap.events[static_cast<size_t>(paid)];
  }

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
  EXPECT_NE(cached.find("Seat 5: Eve (1000) - sitting out"), std::string::npos) << "resigned: " << cached;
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

// The seat under the gun follows the big blind: a player seated during the
// hand takes the first empty seat from there on (here after the big blind,
// not the empty seat between the blinds and the button's other side).
TEST_F(TourneyHandPolicy, PlayersSeatedDuringAHandSitFromTheSeatUnderTheGun) {
  Table(6);
  Seat("Ann", 1, 1000);  // button
  Seat("Bob", 2, 1000);  // small blind
  Seat("Cy", 3, 1000);   // big blind
  Seat("Eve", 5, 1000);  // under the gun
  TTourneyPlayer* fay = env.Entrant("Fay", 1000);
  fay->TableNum = 1;
  bool queued = false;
  onStep = [&] {
    // Moved in once the blinds are in.
    if (!queued && tap.Index("Deal ") >= 0) {
      queued = true;
      tb->AddNewPlayer(fay);
    }
  };
  callDown = true;
  const TMoney issued = AllChips();
  tb->PlayHand();
  ASSERT_TRUE(queued);
  EXPECT_EQ(tb->utgPos(), 5);
  EXPECT_EQ(fay->SeatNum, 6) << "the first empty seat from the one under the gun";
  EXPECT_EQ(tap.Index("ECards 6"), -1) << "not in the hand he arrived in";
  EXPECT_EQ(AllChips(), issued);
}

// Knockouts go to the pot's high hands: the player who took only the low
// half of a hi-lo pot, though first after the button, knocks nobody out.
TEST_F(TourneyHandPolicy, KnockoutCreditGoesToTheHighHandOfAHiLoPot) {
  env.T().SetGameType("Pot Limit Omaha Hi-Lo");
  Table(6);
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);  // button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);  // small blind, first after the button
  TTourneyPlayer* cy = Seat("Cy", 3, 20);      // big blind, all in
  // From seat 2: Bob Ah 3d Qc Jc (the low), Cy Qd Qh Td 6s, Ann Kh 9h 9c 8c
  // (trip kings); board Ks Kd 7c 4h 2s.
  tb->Engine().StackDeck(Deck("Ah Qd Kh 3d Qh 9h Qc Td 9c Jc 6s 8c Ks Kd 7c 4h 2s"));
  callDown = true;
  tb->PlayHand();
  EXPECT_TRUE(SplitInTwo(tap)) << HistoryFile();
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_GT(bob->LastPosition, ann->LastPosition);
  EXPECT_EQ(cy->KO, "Ann");
  EXPECT_EQ(tb->Knocker(3), 1);
  EXPECT_EQ(AllChips(), 2020);
}

// A sitting-out player all in on his blind is folded at the end of the round
// (his chips stay in the main pot): he is knocked out by the main pot's
// winners, the first after the button among two who split it.
TEST_F(TourneyHandPolicy, FoldedAllInSittingOutPlayerIsCreditedByTheMainPot) {
  Table(6);
  Seat("Ann", 1, 1000);                            // button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);      // small blind, first after the button
  TTourneyPlayer* cy = Seat("Cy", 3, 20, true);    // big blind, sitting out, all in
  // From seat 2: Bob 2c 3d, Cy 4c 5d, Ann 2d 3c; the board plays.
  tb->Engine().StackDeck(Deck("2c 4c 2d 3d 5d 3c As Ks Qs Js Ts"));
  callDown = true;
  tb->PlayHand();
  EXPECT_TRUE(SplitInTwo(tap)) << HistoryFile();
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_EQ(cy->KO, "Bob");
  EXPECT_EQ(bob->Chips, 1010);
  EXPECT_EQ(AllChips(), 2020);
}

// The waits after the betting rounds: the flop follows the first round's own
// half second at once; every later street waits a second more; the hand's
// end follows its last pot without a further wait.
TEST_F(TourneyHandPolicy, WaitsAfterTheRoundsAndTheLastPot) {
  Table(6);
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  Seat("Cy", 3, 1000);
  tb->Engine().StackDeck(Deck("Ah Kd 2c As Kh 3d 9c 8c 4s Jd 5h"));
  callDown = true;
  tb->PlayHand();
  const int first = tap.Index("HotSeat 0");
  ASSERT_GE(first, 0);
  const int flop = tap.Index("Flop", static_cast<size_t>(first));
  ASSERT_GT(flop, first);
  EXPECT_EQ(tap.ms[static_cast<size_t>(flop)] - tap.ms[static_cast<size_t>(first)], 500);
  const int second = tap.Index("HotSeat 0", static_cast<size_t>(flop));
  const int turn = tap.Index("Turn", static_cast<size_t>(second));
  ASSERT_GT(turn, second);
  EXPECT_EQ(tap.ms[static_cast<size_t>(turn)] - tap.ms[static_cast<size_t>(second)], 1500);
  const int award = tap.Index("PotAward");
  const int replay = tap.Index("Replay", static_cast<size_t>(award));
  ASSERT_GT(replay, award);
  EXPECT_EQ(tap.ms[static_cast<size_t>(replay)] - tap.ms[static_cast<size_t>(award)],
            500 + 1000 * static_cast<int64_t>(Setting::ShowdownSeconds.iValue()));
  EXPECT_EQ(AllChips(), 3000);
}

// A hand's replay counts the tournament's chips, as its history does: the
// stacks at the hand's start and the pots' total.
TEST_F(TourneyHandPolicy, ReplayCountsChips) {
  Table(6);
  Seat("Ann", 1, 1490);
  Seat("Bob", 2, 1510);
  callDown = true;
  tb->PlayHand();
  const std::string text = HistoryFile();
  ASSERT_NE(text.find("Pots: 1, Total: 40, Rake: 0,"), std::string::npos) << text;
  EXPECT_NE(tap.replayData.find("\"Total\":40,\"Rake\":0,"), std::string::npos) << tap.replayData;
  EXPECT_NE(tap.replayData.find("\"Stack\":[1490,1510,0,0,0,0,0,0,0,0],"), std::string::npos) << tap.replayData;
}

// Three players, the one after the button just moved in: the small blind
// passes him to the third seat, whose next player is the button, so the
// button posts the small blind (first) and that seat the big blind, and the
// one moved in waits.
TEST_F(TourneyHandPolicy, ButtonPostsTheSmallBlindFirstWhenTheBigBlindComesBeforeIt) {
  Table(6);
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);  // button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);  // just moved in
  TTourneyPlayer* cy = Seat("Cy", 3, 1000);
  bob->Moved = true;
  script[1] = {"Fold"};
  tb->PlayHand();
  const std::string text = HistoryFile();
  const size_t small = text.find("Ann posts small blind 10");
  const size_t big = text.find("Cy posts big blind 20");
  ASSERT_NE(small, std::string::npos) << text;
  ASSERT_NE(big, std::string::npos) << text;
  EXPECT_LT(small, big) << text;
  EXPECT_LT(tap.Index("ActionChips 1 990 " + std::to_string(paSB)),
            tap.Index("ActionChips 3 980 " + std::to_string(paBB)));
  EXPECT_TRUE(tap.ChatHas("Bob plays after the button"));
  EXPECT_EQ(ann->Chips, 990);
  EXPECT_EQ(cy->Chips, 1010);
  EXPECT_EQ(bob->Chips, 1000);
}

// A 6+ hand keeps a sitting-out player's controls as they are: his "Ready"
// offer is not cleared nor the sit-out box shown again while he sits out.
// The button blind follows the antes' waits, and the deal follows it.
TEST_F(TourneyHandPolicy, SixPlusHandKeepsTheReadyOfferOfASittingOutPlayer) {
  env.T().SetGameType("No Limit 6+Hold'em");
  SetLevels({0}, {0}, {5});
  Table(6);
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  TTourneyPlayer* cy = Seat("Cy", 3, 1000, true);
  callDown = true;
  tb->PlayHand();
  const int deal = tap.Index("Deal ");
  ASSERT_GE(deal, 0);
  EXPECT_EQ(tap.Index("SitOut 3 Yes"), -1);
  const int cleared = tap.Index("Clear 3");
  EXPECT_TRUE(cleared == -1 || cleared > deal) << "cleared at the start of the hand";
  EXPECT_GE(tap.Index("SitOut 1 Yes"), 0) << "the players who play see their box";
  EXPECT_NE(cy->SitoutStart, TDateTime{});
  // The antes gathered (half a second either side of the collection) and
  // their own half second, then the button blind, then the deal at once.
  const int ante = tap.Index("ActionChips 3 995 " + std::to_string(paAnte));
  const int blind = tap.Index("ActionChips 1 990 " + std::to_string(paBlind));
  ASSERT_GE(ante, 0);
  ASSERT_GT(blind, ante);
  EXPECT_EQ(tap.ms[static_cast<size_t>(blind)] - tap.ms[static_cast<size_t>(ante)], 1500);
  EXPECT_EQ(tap.ms[static_cast<size_t>(deal)] - tap.ms[static_cast<size_t>(blind)], 0);
  EXPECT_EQ(AllChips(), 3000);
}

// Random bots through a mixed rotation while players keep arriving from
// other tables: chips are all there after every hand; after a stud, razz or
// 6+ hand nobody seated is still waiting; and nobody waits for more than an
// orbit of hands.
TEST_F(TourneyHandPolicy, ArrivalsThroughAMixedRotationKeepTheChipsAndPlay) {
  const std::vector<std::string> games = {"No Limit Hold'em", "Limit Stud", "Limit Razz", "No Limit 6+Hold'em",
                                          "Pot Limit Omaha Hi-Lo"};
  env.T().SetGameType("Mixed");
  {
    TWriteGuard g(env.T().TrnyLock());
    env.T().GameList.Clear();
    for (const auto& gname : games) env.T().GameList.Add(gname);
    env.T().GameListIndex = 0;
  }
  SetLevels({5, 10, 25, 50}, {10, 20, 50, 100}, {1, 2, 5, 10});
  env.T().SetTurnClock(2);
  Table(8);
  std::mt19937 rng(2929);
  for (int s = 1; s <= 4; ++s) Seat("S" + std::to_string(s), s * 2, 1500 + static_cast<TMoney>(rng() % 1000));
  TMoney issued = AllChips();
  onStep = [&] {
    const int turn = tb->Hand().Turn;
    TTourneyPlayer* p = turn > 0 ? tb->SeatPlayer(turn) : nullptr;
    if (!p || !tap.offered[turn] || tap.buttons[turn].empty() || rng() % 8 != 0) return;
    tap.offered[turn] = false;
    const TButtonsPacket& b = tap.buttons[turn].back();
    const unsigned r = rng() % 100;
    std::string button = b.Button1 == "Bring" ? "Bring" : b.Button2, amount;
    if (!b.Button3.empty() && r < 10) {
      button = b.Button3;  // the smallest raise: stacks last through the rotation
      amount = CurrToText(WholeMoney(b.MinRaise));
    } else if (r > 70 && b.Button1 == "Fold") {
      button = "Fold";
    }
    tb->QueueAdd("Command=ButtonClick|Player=" + p->Player + "|Button=" + button + "|Amount=" + amount);
  };
  std::map<std::string, int> waited;  // hands each player has waited in a row
  std::set<std::string> gamesSeen;
  std::set<std::string> arrivedDealt;  // players moved in who were dealt a hand
  int arrivals = 0, hands = 0;
  while (tb->Players(false) > 1 && hands < 120) {
    if (hands % 3 == 2) env.T().NextGame();
    if (hands % 40 == 39) env.T().SetLevel(std::min(4, env.T().Level() + 1));
    if (hands % 4 == 0 && tb->Players(false) < 8 && arrivals < 10) {
      TTourneyPlayer* p = env.Entrant("M" + std::to_string(++arrivals), 1000 + static_cast<TMoney>(rng() % 1000));
      p->TableNum = 1;
      p->TableLast = 2;
      p->LastChips = p->Chips;
      issued += p->Chips;
      tb->AddNewPlayer(p);  // seated at the hand's first wait, moved in
    }
    tap.Clear();
    tb->PlayHand();
    ++hands;
    const std::string game = tb->CurrentGame();
    gamesSeen.insert(game);
    ASSERT_EQ(AllChips(), issued) << game << " hand " << hands;
    const bool noButtonToWaitFor = game.find("Stud") != std::string::npos ||
                                   game.find("Razz") != std::string::npos || IsSixPlusHoldem(game);
    for (int s = 1; s <= tb->SeatCount(); ++s) {
      TTourneyPlayer* p = tb->SeatPlayer(s);
      if (!p) continue;
      if (noButtonToWaitFor) {
        EXPECT_FALSE(p->Moved) << p->Player << " waits in " << game;
      }
      if (p->Moved) {
        ASSERT_LE(++waited[p->Player], tb->SeatCount()) << p->Player << " never plays";
      } else {
        waited.erase(p->Player);
      }
      if (p->Player[0] == 'M' && tap.Index("ECards " + std::to_string(s)) >= 0) arrivedDealt.insert(p->Player);
    }
  }
  EXPECT_GE(gamesSeen.size(), games.size()) << "the rotation reached every game";
  EXPECT_GE(arrivals, 3) << hands << " hands";
  EXPECT_GE(static_cast<int>(arrivedDealt.size()), arrivals - 1) << "players moved in were dealt in";
}

// A player who timed out in the last hand (the engine sat him out and
// offered "Ready") and pressed it before this one plays this hand himself:
// he gets his betting turns, and no sit-out is made up for him.
TEST_F(TourneyHandPolicy, ReadyPressedInTheHandOfTheTimeOutPlaysTheNextHand) {
  Table(6);
  Seat("Ann", 1, 1000);
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);
  bob->Status = ssSitOut;  // timed out; "Ready" cleared his sit-out time since
  callDown = true;
  tb->PlayHand();
  EXPECT_EQ(bob->SitoutStart, TDateTime{});
  EXPECT_EQ(bob->Status, ssPlaying);
  EXPECT_GE(tap.Index("Buttons 2 Fold/"), 0) << "his own turn";
  EXPECT_EQ(AllChips(), 2000);
}

}  // namespace

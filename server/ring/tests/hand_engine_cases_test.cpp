// Scripted hands on stacked decks: button and blinds, antes, bring-in, deal
// order, the shared seventh card, run it twice, the fixed-limit cap, stud
// completion and double bet, partial raises, side pots, odd chips, hi-lo,
// rake and its cap, show or muck. Each case checks what the table says (the
// hand-history lines and packets) and where the chips went.
#include <gtest/gtest.h>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

using Cases = EngineFixture;

// --- Button and blinds -------------------------------------------------------

struct BlindCase {
  // All rows run inside one test, so this text goes into each failure message to tell which row
  // broke.
  const char* name;
  int seats;
  // In these rows the value is the last seat, so the move to the next player wraps round to seat
  // 1.
  int dealer;                                    // button before the hand
  std::function<void(TRecordingHost&)> setUp;    // extra seat flags
  // Each entry must equal a whole history line. The search takes no account of order, and an empty
  // list checks nothing.
  std::vector<std::string> lines;                // expected history lines
  std::vector<std::string> chat;                 // expected dealer chat
};

// Each row plays one hand on a host of its own, so flags and button positions do not leak between
// rows. In the newcomer row, for example, the button would go from seat 3 to seat 1, but seat 1
// has Hands at 0, so seat 2 gets it and the blinds fall to seats 3 and 1.
TEST_F(Cases, ButtonAndBlinds) {
  const std::vector<BlindCase> cases = {
      {"heads-up: the button posts the small blind", 2, 2, nullptr,
       {"P1 has the dealer button", "P1 posts small blind 1", "P2 posts big blind 2"}, {}},
      {"three-handed", 3, 3, nullptr,
       {"P1 has the dealer button", "P2 posts small blind 1", "P3 posts big blind 2"}, {}},
      {"missed both blinds: small dead, big live", 4, 4,
       [](TRecordingHost& h) {
         h.state.NewGame = false;  // a new game forgives owed blinds
         // The dead small blind of 1 and the live big blind of 2 are posted together, which gives
         // the single line of 3 expected below.
         h.seat[4].OweSB = h.seat[4].OweBB = true;
       },
       {"P1 has the dealer button", "P2 posts small blind 1", "P3 posts big blind 2",
        "P4 posts small & big blind 3"}, {}},
      {"waiting for the big blind in the small-blind place plays heads-up", 3, 3,
       [](TRecordingHost& h) {
         h.state.NewGame = false;
         // With the button on seat 1 the small blind would fall to seat 2. As that seat is
         // waiting, two players remain, and the button posts the small blind as in the heads-up
         // row.
         h.seat[2].WaitForBigBlind = true;
       },
       {"P1 has the dealer button", "P1 posts small blind 1", "P3 posts big blind 2"},
       {"P2 will be allowed to play after the button"}},
      {"a newcomer never gets the button before a player who has played", 3, 3,
       [](TRecordingHost& h) { h.seat[1].Hands = 0; },
       {"P2 has the dealer button", "P3 posts small blind 1", "P1 posts big blind 2"}, {}},
      {"straddle with four players", 4, 4,
       [](TRecordingHost& h) {
         // The straddle needs the table setting as well as the seat's own flag. Seat 4 comes right
         // after the big blind and posts 4, twice the big blind of 2.
         h.settings.AllowStraddle = true;
         h.seat[4].Straddle = true;
       },
       {"P1 has the dealer button", "P2 posts small blind 1", "P3 posts big blind 2", "P4 posts straddle 4"}, {}},
      {"no straddle with three players", 3, 3,
       [](TRecordingHost& h) {
         h.settings.AllowStraddle = true;
         // With three players the seat after the big blind is the button itself, so the flag is
         // set on seat 1 to put the request where a straddle would fall.
         h.seat[1].Straddle = true;
       },
       {"P1 has the dealer button", "P2 posts small blind 1", "P3 posts big blind 2"}, {}},
  };
  for (const auto& c : cases) {
    TRecordingHost h;
    h.seats = c.seats;
    for (int n = 1; n <= c.seats; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(100));
    h.state.Dealer = c.dealer;
    // This runs after the seats are filled and the button is placed, so a row's flags are the last
    // word before the hand. A nullptr entry makes an empty std::function, which tests false here.
    if (c.setUp) c.setUp(h);
    // Everybody folds when asked, so the hand ends before the flop. The button and blind lines are
    // in the history by then, and they are all these rows look at.
    h.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
    const TMoney before = h.TotalChips();
    h.engine.PlayHand();
    for (const auto& l : c.lines) {
      bool found = false;
      for (const auto& x : h.history) found = found || x == l;
      EXPECT_TRUE(found) << c.name << ": missing \"" << l << "\"";
    }
    for (const auto& l : c.chat) {
      bool found = false;
      for (const auto& x : h.dealerChat) found = found || x == l;
      EXPECT_TRUE(found) << c.name << ": missing chat \"" << l << "\"";
    }
    EXPECT_EQ(h.TotalChips() + h.rakeBooked, before) << c.name;
    // A hand called off at the blinds would also conserve the chips, so this check shows that the
    // hand was really played to its end.
    EXPECT_EQ(h.handsFinished, 1) << c.name;
  }
}

TEST_F(Cases, StraddleActsLastAndSetsTheBet) {
  host.seats = 5;
  host.settings.AllowStraddle = true;
  for (int n = 1; n <= 5; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 5;  // button 1, blinds 2 and 3, straddle 4, first to act 5
  host.seat[4].Straddle = true;
  CallDown();
  host.engine.PlayHand();
  ASSERT_TRUE(Line("P4 posts straddle 4"));
  ASSERT_FALSE(host.buttonsOf[5].empty());
  // Seat 5 is the first to act and has posted nothing, so it owes the whole straddle of 4 and not
  // the big blind of 2.
  EXPECT_EQ(host.buttonsOf[5].front().Call, WholeMoney(4));
  EXPECT_TRUE(host.Has("StraddleLive"));
}

// Once seat 2 sits out only one player is left, so no hand can be played. HoldButton and NewGame
// must both be set afterwards, and the hand must not count as finished.
TEST_F(Cases, HandCancelledAtTheBlindsKeepsTheButton) {
  host.seats = 3;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.state.Dealer = 2;
  host.seat[2].SitoutNextBlind = true;  // owes the small blind: sits out now
  host.engine.PlayHand();
  EXPECT_EQ(host.handsFinished, 0);
  EXPECT_TRUE(host.state.HoldButton);
  EXPECT_TRUE(host.state.NewGame);
  // Both stacks together are still 200, so no posted chip may stay behind in a bet or a pot when
  // the hand is called off.
  EXPECT_EQ(host.TotalChips(), WholeMoney(200));
}

TEST_F(Cases, ShortStackSitsOutBeforeTheHand) {
  host.seats = 3;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.Sit(3, "P3", WholeMoney(1));  // less than the big blind
  // ForcedSitOut is left as it stands here. The tests that want a short stack dealt in turn it
  // off.
  CallDown();
  host.engine.PlayHand();
  EXPECT_EQ(host.seat[3].Status, ssSitOut);
  EXPECT_TRUE(LineHas("Seat 3: P3 (1) - sitting out"));
  EXPECT_TRUE(host.Has("SitOut 3 No"));
}

// --- Antes -------------------------------------------------------------------

TEST_F(Cases, ShortAntesMakeTheirOwnPots) {
  host.game = "Limit Stud";
  host.seats = 3;
  host.stakes.Ante = WholeMoney(2);
  host.stakes.BringIn = WholeMoney(1);
  // P1's stack of 1 does not cover the ante of 2. With this setting on he would be sat out before
  // he could post, and there would be no second pot to look at.
  host.settings.ForcedSitOut = false;  // keep the short stack in
  host.Sit(1, "P1", WholeMoney(1));
  host.Sit(2, "P2", WholeMoney(100));
  host.Sit(3, "P3", WholeMoney(100));
  CallDown();
  const TMoney before = host.TotalChips();
  host.engine.PlayHand();
  EXPECT_TRUE(Line("P1 posts ante 1 (All-in)"));
  // The antes are split at the shortest one. All three seats match the first 1, which makes pot 1
  // worth 3. Seats 2 and 3 match the second 1, which makes pot 2 worth 2, and seat 1 has no share
  // in it.
  EXPECT_TRUE(host.Has("BetCollection 1 Seat1=1 Seat2=1 Seat3=1"));
  EXPECT_TRUE(host.Has("BetCollection 2 Seat2=1 Seat3=1"));
  EXPECT_EQ(host.TotalChips(), before);
}

TEST_F(Cases, SingleAnteDifferenceIsRefunded) {
  host.game = "Limit Stud";
  host.seats = 2;
  host.stakes.Ante = WholeMoney(2);
  host.stakes.BringIn = WholeMoney(1);
  host.settings.ForcedSitOut = false;
  host.Sit(1, "P1", WholeMoney(1));
  host.Sit(2, "P2", WholeMoney(100));
  CallDown();
  host.engine.PlayHand();
  // P2 antes 2 against P1's 1. The second 1 has no one to match it, so it goes back to P2 and does
  // not become a pot with a single player in it.
  EXPECT_TRUE(Line("P2 refunded 1"));
  EXPECT_EQ(host.TotalChips(), WholeMoney(101));
}

// --- Bring-in, deal order, seventh street ----------------------------------------

struct BringInCase {
  const char* game;
  // The string is appended to the stacked deck, so it must name exactly three cards, in seat
  // order.
  std::string upCards;  // third-street up cards of seats 1..3
  int bringIn;
};

TEST_F(Cases, BringInSeat) {
  const std::vector<BringInCase> cases = {
      {"Limit Stud", "9h 2c 2s", 2},   // lowest; clubs lowest of a rank
      {"Limit Stud", "2s 9h 2d", 3},
      {"Limit Razz", "Qh Kc 5s", 2},   // highest, the king
      {"Limit Razz", "Ah Qc 5s", 2},   // an ace is low in razz
  };
  for (const auto& c : cases) {
    TRecordingHost h;
    h.game = c.game;
    h.seats = 3;
    h.stakes.Ante = 0;
    h.stakes.BringIn = WholeMoney(1);
    for (int n = 1; n <= 3; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(100));
    // Stud deals from seat 1, so the first six cards are the two down cards of each seat (seat 1
    // gets 3c 3d, seat 2 gets 4c 4d, seat 3 gets 6c 6d). The next three are the up cards under
    // test.
    h.engine.StackDeck(Deck("3c 4c 6c 3d 4d 6d " + c.upCards));
    // The seat that is offered "Bring" takes it and everybody else folds, so the hand ends on
    // third street whichever seat has to bring in.
    h.actor = [](int, const TButtonsPacket& p) {
      return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : std::string("Fold"), std::string());
    };
    h.engine.PlayHand();
    const std::string expect = "P" + std::to_string(c.bringIn) + " brings in for 1";
    bool found = false;
    for (const auto& l : h.history) found = found || l == expect;
    EXPECT_TRUE(found) << c.game << " " << c.upCards;
    // The first packet sent to this seat is the bring-in choice itself. Indexing by the expected
    // seat also means that front() relies on that seat having been asked.
    const TButtonsPacket& b = h.buttonsOf[c.bringIn].front();
    EXPECT_EQ(b.Button1, "Bring");
    EXPECT_EQ(b.Button3, "Bet");  // completing is a bet
    // Completing lifts the bring-in of 1 to the full small bet of 2. It does not add a small bet
    // on top to make 3.
    EXPECT_EQ(b.MinRaise, WholeMoney(2));
  }
}

TEST_F(Cases, HoldemDealsFromTheSeatAfterTheButton) {
  host.seats = 6;
  for (int n = 1; n <= 6; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;  // the button moves to 4
  // The two passes run over seats 5, 6, 1, 2, 3, 4. Seat 5 takes the 1st and 7th card (2c 2d), and
  // seat 4 takes the 6th and 12th (7c 7d). Equal ranks per seat make a wrong starting seat easy to
  // see.
  host.engine.StackDeck(Deck("2c 3c 4c 5c 6c 7c 2d 3d 4d 5d 6d 7d"));
  host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
  host.engine.PlayHand();
  EXPECT_EQ(host.state.Dealer, 4);
  EXPECT_TRUE(host.Has("ECards 5 [2c 2d]"));  // first card of each pass to seat 5
  EXPECT_TRUE(host.Has("ECards 4 [7c 7d]"));  // last to the button
}

TEST_F(Cases, StudDealsFromSeatOne) {
  host.game = "Limit Stud";
  host.seats = 4;
  host.stakes.BringIn = WholeMoney(1);
  for (int n = 1; n <= 4; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;
  // Eight down cards go out in two passes from seat 1, then one up card to each seat. Seat 1
  // therefore holds 2c 2d with 9h showing, whatever the button position.
  host.engine.StackDeck(Deck("2c 3c 4c 5c 2d 3d 4d 5d 9h 9s Th Ts"));
  host.actor = [](int, const TButtonsPacket& p) {
    return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : std::string("Fold"), std::string());
  };
  host.engine.PlayHand();
  EXPECT_TRUE(host.Has("ECards 1 [2c 2d]"));
  EXPECT_TRUE(LineHas("Dealt to P1 [9h]"));
}

TEST_F(Cases, SeventhStreetSharesOneCardWhenTheDeckIsShort) {
  // Seven players need 7 x 7 = 49 cards, which a deck of 52 can give. Eight would need 56: after
  // six cards each, 48 are gone and only four are left for eight players, so one card is shared.
  for (int players : {7, 8}) {
    TRecordingHost h;
    h.game = "Limit Stud";
    h.seats = players;
    h.stakes.BringIn = WholeMoney(1);
    for (int n = 1; n <= players; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(100));
    h.actor = [](int, const TButtonsPacket& p) {
      // Nobody folds here. A single fold among the eight would lower the number of cards needed on
      // seventh street and could take away the shortage being tested.
      return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : p.Button2, std::string());
    };
    h.engine.PlayHand();
    bool shared = false;
    // An rfind from position 0 is a starts-with test. In a stud hand an event that starts this way
    // stands for the shared card on the board.
    for (const auto& e : h.events) shared = shared || e.rfind("River 0 ", 0) == 0;
    EXPECT_EQ(shared, players == 8) << players;
    EXPECT_EQ(h.TotalChips(), WholeMoney(100) * players);
  }
}

TEST_F(Cases, CourchevelShowsOneBoardCardBeforeTheBetting) {
  host.game = "Pot Limit Courchevel";
  host.seats = 2;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  CallDown();
  host.engine.PlayHand();
  EXPECT_EQ(host.Count("PreFlop "), 1);
  EXPECT_EQ(host.Count("ECards 1"), 1);
  // Five hole cards each.
  for (const auto& e : host.events) {
    if (e.rfind("ECards 1 ", 0) == 0) {
      // The six spaces are one after "ECards", one after the seat number and four between the five
      // cards in the brackets.
      EXPECT_EQ(std::count(e.begin(), e.end(), ' '), 6) << e;
    }
  }
}

// --- Betting sizes and caps ------------------------------------------------------

TEST_F(Cases, FixedLimitCapAndStrictLimitCap) {
  for (bool strict : {false, true}) {
    TRecordingHost h;
    h.game = "Limit Hold'em";
    h.seats = 2;
    h.settings.StrictLimitCap = strict;
    h.Sit(1, "P1", WholeMoney(100));
    h.Sit(2, "P2", WholeMoney(100));
    h.state.Dealer = 2;  // button and small blind 1, big blind 2
    // Amounts are totals, not increments. Seat 1 makes it 4, seat 2 makes it 6 and seat 1 makes it
    // 8, so the bet of 2 and three raises stand when seat 2 is asked again.
    h.script[1] = {"Raise:4", "Raise:8"};
    h.script[2] = {"Raise:6", "Fold"};
    h.engine.PlayHand();
    // Facing the bet and three raises the big blind may raise again only
    // heads-up without the strict cap.
    const TButtonsPacket& b = h.buttonsOf[2].back();
    // An empty Button3 means that no raise is offered. The last packet of seat 2 is the one it
    // answers with "Fold", after which the hand is over, so back() is the decision at the cap.
    EXPECT_EQ(b.Button3.empty(), strict) << strict;
    EXPECT_EQ(h.TotalChips(), WholeMoney(200));
  }
}

TEST_F(Cases, NoLimitSizes) {
  host.seats = 3;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.Sit(3, "P3", WholeMoney(100));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3; seat 1 acts first
  // Going from the big blind of 2 to 7 is a raise of 5, and that 5 is the least the next raiser
  // must add. Scripted answers are used first, and the actor below answers once they run out.
  host.script[1] = {"Raise:7"};
  host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
  host.engine.PlayHand();
  const TButtonsPacket& first = host.buttonsOf[1].front();
  EXPECT_EQ(first.MinRaise, WholeMoney(4));   // 2 + max(2, 2)
  EXPECT_EQ(first.MaxRaise, WholeMoney(100));  // the stack
  EXPECT_EQ(first.IncRaise, WholeMoney(2));
  const TButtonsPacket& next = host.buttonsOf[2].front();
  EXPECT_EQ(next.MinRaise, WholeMoney(12));  // 7 + 5
}

TEST_F(Cases, PotLimitMaximumIsTheClientsPotAmount) {
  host.game = "Pot Limit Omaha";
  host.seats = 3;
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;
  host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
  host.engine.PlayHand();
  const TButtonsPacket& b = host.buttonsOf[1].front();
  // Pot 3 + 2 x call 2 + bet 0 = 7.
  EXPECT_EQ(b.MaxRaise, WholeMoney(7));
  // The pot already counts the blinds of 1 and 2 that still lie in front of their seats. The
  // maximum can be checked another way: a call of 2 makes the pot 5, and a raise by that 5 comes
  // to 7.
  EXPECT_EQ(b.Pot, WholeMoney(3));
}

TEST_F(Cases, CapLimitStopsAtTheCap) {
  host.game = "Cap Limit Hold'em";
  host.stakes.CapLimit = WholeMoney(10);
  host.seats = 2;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.state.Dealer = 2;
  // The scripted 50 is far over the cap on purpose. The engine must cut it to 10 and carry on, as
  // the history line below shows, and not refuse the answer.
  host.script[1] = {"Raise:50"};
  CallDown();
  host.engine.PlayHand();
  // The cap covers everything a player puts in during the hand. The small blind of 1 already
  // posted is part of the 10 and does not come on top of it.
  EXPECT_EQ(host.buttonsOf[1].front().MaxRaise, WholeMoney(10));
  EXPECT_TRUE(Line("P1 raises to 10"));
  // Both capped: no more betting, the hand runs out.
  EXPECT_EQ(host.Count("River 0"), 1);
  EXPECT_EQ(host.TotalChips(), WholeMoney(200));
}

TEST_F(Cases, IncompleteAllInRaiseDoesNotReopenTheBetting) {
  host.seats = 3;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.Sit(3, "P3", WholeMoney(13));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3; seat 1 first
  // This raise goes from 2 to 10, so a full raise on top would have to reach 18. Seat 3's all-in
  // of 13 falls short of that, and the second entry here answers the 3 still owed.
  host.script[1] = {"Raise:10", "Call"};
  host.script[2] = {"Call"};
  host.script[3] = {"Raise:13"};  // all-in, 3 more: less than the last raise of 8
  CallDown();
  host.engine.PlayHand();
  // Seat 1 and 2 had acted: facing the short raise they may only call or fold.
  ASSERT_GE(host.buttonsOf[1].size(), 2u);
  // Index 1 is seat 1's second decision, the one facing the all-in of 13. With no Button3 it can
  // only call or fold.
  EXPECT_TRUE(host.buttonsOf[1][1].Button3.empty());
  EXPECT_EQ(host.TotalChips(), WholeMoney(213));
}

TEST_F(Cases, StudCompletionAndDoubleBetOnAnOpenPair) {
  host.game = "Limit Stud";
  host.seats = 2;
  host.stakes.BringIn = WholeMoney(1);
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  // Seat 1: up 9c then 9d (open pair on fourth street); seat 2 brings in (2c).
  host.engine.StackDeck(Deck("Ah Kh Ad Kd 9c 2c 9d 3c"));
  // Seat 2 shows 2c against 9c, the lower card, and must bring in. Seat 1 then completes from 1 to
  // 2.
  host.script[2] = {"Bring"};
  host.script[1] = {"Raise:2", "Bet:4"};  // completes; then the double bet
  CallDown();
  host.engine.PlayHand();
  EXPECT_TRUE(Line("P2 brings in for 1"));
  EXPECT_TRUE(Line("P1 raises to 2"));
  EXPECT_TRUE(std::find(host.dealerChat.begin(), host.dealerChat.end(), "Pair on board, upper limit allowed") !=
              host.dealerChat.end());
  const TButtonsPacket* fourth = nullptr;
  // Button4 is filled when the double bet is on offer beside the single one, so the packet is
  // found by that and not by its position. The loop keeps the last match, and the pointer stays
  // good because no further hand is played.
  for (const auto& b : host.buttonsOf[1])
    if (!b.Button4.empty()) fourth = &b;
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->MinRaise, WholeMoney(2));
  EXPECT_EQ(fourth->MaxRaise, WholeMoney(4));
  EXPECT_TRUE(Line("P1 bets 4"));
  EXPECT_EQ(host.TotalChips(), WholeMoney(200));
}

// --- Pots ----------------------------------------------------------------------

TEST_F(Cases, SidePots100_300_500) {
  host.seats = 4;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(300));
  host.Sit(3, "P3", WholeMoney(500));
  host.Sit(4, "P4", WholeMoney(1000));
  host.state.Dealer = 4;  // button 1, blinds 2 and 3, seat 4 first
  // Cards go to seats 2, 3, 4, 1 in two passes, then to the board with no burn card. Seat 1 gets
  // aces, seat 2 kings, seat 3 queens and seat 4 7d 2h. The board 2s 5d 9h Ts 3c changes nothing
  // in that order, so the shorter the stack, the better the hand.
  host.engine.StackDeck(Deck("Kc Qc 7d Ac Kd Qd 2h Ad 2s 5d 9h Ts 3c"));
  host.script[4] = {"Raise:1000"};
  CallDown();
  host.engine.PlayHand();
  // Each pot is one layer of the stacks. Pot 3 holds (500 - 300) x 2 = 400 from seats 3 and 4, pot
  // 2 holds (300 - 100) x 3 = 600, and pot 1 holds 100 x 4 = 400.
  EXPECT_TRUE(host.Has("PotAward 3 1 Seat3=400"));
  EXPECT_TRUE(host.Has("PotAward 2 1 Seat2=600"));
  EXPECT_TRUE(host.Has("PotAward 1 1 Seat1=400"));
  // Seat 4 bet 1000 but the deepest caller had 500, so the rest comes back before the pots are
  // paid. It is all seat 4 has left at the end.
  EXPECT_TRUE(Line("P4 refunded 500"));
  EXPECT_EQ(host.seat[1].Chips, WholeMoney(400));
  EXPECT_EQ(host.seat[2].Chips, WholeMoney(600));
  EXPECT_EQ(host.seat[3].Chips, WholeMoney(400));
  EXPECT_EQ(host.seat[4].Chips, WholeMoney(500));
  // Side pots first, the main pot last.
  std::vector<int> order;
  for (const auto& a : host.awards) order.push_back(a.Pot);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST_F(Cases, LoneBettorGetsBackWhatNobodyMatched) {
  host.seats = 3;
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;
  host.script[1] = {"Raise:30"};
  host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
  host.engine.PlayHand();
  // The largest bet against the 30 is the big blind of 2, so 28 is returned. The pot that P1 wins
  // is then 2 + 1 + 2 = 5, a gain of 3 over his 100.
  EXPECT_TRUE(Line("P1 refunded 28"));
  EXPECT_EQ(host.seat[1].Chips, WholeMoney(103));
}

TEST_F(Cases, ShortAllInBigBlindWinsOnlyWhatHeMatched) {
  host.seats = 3;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.Sit(3, "P3", WholeMoney(1));  // all-in for 1 in the big blind
  // A stack of 1 is below the big blind of 2, so with forced sit-out on seat 3 would not be dealt
  // in at all.
  host.settings.ForcedSitOut = false;
  host.state.Dealer = 3;  // button 1, small blind 2 (1), big blind 3 (1, all-in)
  host.script[1] = {"Raise:10"};
  host.script[2] = {"Fold"};
  host.engine.PlayHand();
  // The big blind can win 1 from each: 3 in all.
  TMoney total = 0;
  // The sum runs over every award line, since the winner of the hand is left to the cards. P1's
  // raise to 10 is matched only up to 1, so his other 9 must not show up as winnings.
  for (const auto& a : host.awards)
    for (const auto& l : a.Lines) total += l.Amount;
  EXPECT_EQ(total, WholeMoney(3));
  EXPECT_EQ(host.TotalChips(), WholeMoney(201));
}

struct SplitCase {
  const char* game;
  std::string deck;
  std::vector<std::string> awards;
};

// In hold'em the board is an ace-high straight that both players play, so 15 splits into 8 and 7,
// with the odd chip for seat 2, first after the button. In Omaha seat 2 has three kings for the
// high and seat 3 makes 7-5-3-2-A for the low, and the odd chip goes to the high half.
TEST_F(Cases, OddChipsAndHiLoHalves) {
  // Three players; seat 1 (the button) folds on the turn, leaving a pot of
  // 15 between seats 2 and 3.
  const std::vector<SplitCase> cases = {
      {"No Limit Hold'em", "2c 2d 4c 3d 3h 5c As Ks Qd Jc Th", {"PotAward 1 1 Seat2=8 Seat3=7"}},
      {"Pot Limit Omaha Hi-Lo", "Kh Ac 4c Kd 3d 5c Jc 9c 6c Jd 9s 6d Ks Qs 7d 5h 2h",
       {"PotAward 1 1 Seat2=8 Seat3=7"}},
  };
  for (const auto& c : cases) {
    TRecordingHost h;
    h.game = c.game;
    h.seats = 3;
    for (int n = 1; n <= 3; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(100));
    h.state.Dealer = 3;
    h.engine.StackDeck(Deck(c.deck));
    // Before the flop three players put in 2 each, which makes 6. On the flop the bet of 3 is
    // called twice, which adds 9. Seat 1 then folds on the turn and leaves 15, an odd pot for two
    // players.
    h.script[1] = {"Call", "Call", "Fold"};
    h.script[2] = {"Call", "Bet:3", "Check", "Check"};
    h.script[3] = {"Check", "Call", "Check", "Check"};
    h.engine.PlayHand();
    for (const auto& a : c.awards) EXPECT_TRUE(h.Has(a)) << c.game;
    EXPECT_EQ(h.TotalChips(), WholeMoney(300)) << c.game;
  }
}

struct RakeCase {
  const char* name;
  TMoney percent2;  // rake percent with two dealt in
  std::vector<std::string> seat1, seat2;
  TMoney booked;
};

TEST_F(Cases, RakeAndItsCap) {
  const std::vector<RakeCase> cases = {
      {"pot 40 raked 2, then 40 more raked only 1 (cap 3)", WholeMoney(5), {"Call", "Call", "Bet:20", "Check", "Check"},
       {"Raise:20", "Call", "Check", "Check"}, WholeMoney(3)},
      {"everybody folds before the flop: no rake", WholeMoney(5), {"Raise:20"}, {"Fold"}, 0},
      {"no rake percent for two players", 0, {"Call", "Call", "Bet:20", "Check", "Check"},
       {"Raise:20", "Call", "Check", "Check"}, 0},
  };
  for (const auto& c : cases) {
    TRecordingHost h;
    h.seats = 2;
    h.settings.RakePercent.fill(0);
    // Slot 0 is the percentage for two players dealt in. The others stay at zero, so a lookup in
    // the wrong slot would book no rake and fail the first row.
    h.settings.RakePercent[0] = c.percent2;
    h.settings.RakeCap.fill(WholeMoney(3));
    h.Sit(1, "P1", WholeMoney(100));
    h.Sit(2, "P2", WholeMoney(100));
    h.state.Dealer = 2;  // button 1 posts the small blind and acts first
    h.script[1] = {c.seat1.begin(), c.seat1.end()};
    h.script[2] = {c.seat2.begin(), c.seat2.end()};
    h.engine.PlayHand();
    EXPECT_EQ(h.rakeBooked, c.booked) << c.name;
    EXPECT_EQ(h.TotalChips() + h.rakeBooked, WholeMoney(200)) << c.name;
    if (c.booked == WholeMoney(3)) {
      // The first 40 is raked 5%, so 2 is taken and 38 is left. The next 40 would give 2 more, but
      // the cap of 3 leaves room for 1, so the pot becomes 38 + 40 - 1 = 77 with 3 raked in all.
      EXPECT_TRUE(h.Has("PotRake 1 38 38 2")) << c.name;
      EXPECT_TRUE(h.Has("PotRake 1 77 77 3")) << c.name;
    }
  }
}

TEST_F(Cases, RunItTwiceSplitsEveryPotOddChipToTheFirstBoard) {
  host.seats = 2;
  host.settings.RunItTwice = true;
  // The vote is yes only when the callback is given 10, so the second flop asserted below also
  // proves which number the engine passes.
  host.vote = [](int cards) { return cards == 10; };
  host.Sit(1, "P1", WholeMoney(51));
  host.Sit(2, "P2", WholeMoney(51));
  host.state.Dealer = 2;
  host.script[1] = {"Raise:51"};
  CallDown();
  host.engine.PlayHand();
  ASSERT_EQ(host.Count("Flop 2"), 1);
  TMoney first = 0, second = 0;
  for (const auto& a : host.awards)
    for (const auto& l : a.Lines) (a.Board == 1 ? first : second) += l.Amount;
  // The pot is 2 x 51 = 102 and halves evenly. The sums are kept per board and not per seat, so
  // the result does not depend on who wins either run of the unstacked deck.
  EXPECT_EQ(first, WholeMoney(51));
  EXPECT_EQ(second, WholeMoney(51));
  EXPECT_TRUE(Line("** Run It Twice **"));
  EXPECT_EQ(host.TotalChips(), WholeMoney(102));
}

TEST_F(Cases, RunItTwiceOddPotGivesTheFirstBoardTheOddChip) {
  host.seats = 3;
  host.settings.RunItTwice = true;
  host.vote = [](int) { return true; };
  host.Sit(1, "P1", WholeMoney(50));
  host.Sit(2, "P2", WholeMoney(50));
  host.Sit(3, "P3", WholeMoney(50));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3
  host.script[1] = {"Raise:50"};
  host.script[2] = {"Fold"};  // leaves 1 dead: pot 101
  CallDown();
  host.engine.PlayHand();
  TMoney first = 0, second = 0;
  for (const auto& a : host.awards)
    for (const auto& l : a.Lines) (a.Board == 1 ? first : second) += l.Amount;
  // Seats 1 and 3 put in 50 each and seat 2 leaves its small blind of 1, so 101 chips are divided
  // as 51 and 50.
  EXPECT_EQ(first, WholeMoney(51));
  EXPECT_EQ(second, WholeMoney(50));
}

// --- Show or muck ------------------------------------------------------------------

// Heads-up, P1 (holding aces) raises and P2 folds: P1 wins uncontested and is
// offered to show.
void RaiseAndFoldHeadsUp(TRecordingHost& h) {
  h.seats = 2;
  h.Sit(1, "P1", WholeMoney(100));
  h.Sit(2, "P2", WholeMoney(100));
  h.state.Dealer = 2;
  // Seat 2 is dealt first, so it gets 2c and 7d while seat 1 gets Ah and Ad. The show test
  // compares with these exact cards.
  h.engine.StackDeck(Deck("2c Ah 7d Ad"));
  h.script[1] = {"Raise:10"};
  h.script[2] = {"Fold"};
}

TEST_F(Cases, UncontestedWinnerShowsMucksOrLetsTheOfferLapse) {
  for (const std::string answer : {"Show", "Muck", ""}) {
    TRecordingHost h;
    RaiseAndFoldHeadsUp(h);
    bool offered = false;
    // The callback runs while the engine is waiting, so the click arrives in the middle of the
    // offer as a player's would. The flag makes sure it is answered once, and with the empty
    // answer nothing is sent and the offer runs out.
    h.onQueue = [&] {
      if (!h.buttonsOf[1].empty() && h.buttonsOf[1].back().Button3 == "Show" && !offered) {
        offered = true;
        if (!answer.empty()) h.engine.ProcessButtonClick("P1", answer, answer == "Show" ? "uu" : "");
      }
    };
    h.engine.PlayHand();
    EXPECT_TRUE(offered);
    bool shown = false;
    for (const auto& l : h.history) shown = shown || l == "P1 shows [Ah Ad]";
    EXPECT_EQ(shown, answer == "Show") << answer;
    // The replay must hide the cards unless the winner chose to show. Muck and no answer both have
    // to leave four question marks in place of his two cards.
    EXPECT_EQ(h.replay.Cards[0], answer == "Show" ? "AhAd" : "????") << answer;
  }
}

// A close now while the winner is offered to show ends the offer at once and
// the hand unfinished (the offer's wait spun without end on a driven clock).
TEST_F(Cases, CloseNowDuringTheShowOfferEndsTheHand) {
  TRecordingHost h;
  RaiseAndFoldHeadsUp(h);
  // The value -1 means that no offer has been seen yet. It keeps the abort to the first sighting,
  // and the assertion after the hand uses it to prove that the offer was made at all.
  int64_t offeredAt = -1;
  h.onQueue = [&] {
    if (offeredAt < 0 && !h.buttonsOf[1].empty() && h.buttonsOf[1].back().Button3 == "Show") {
      offeredAt = Clock().NowMs();
      h.run = hrAbort;
    }
  };
  h.engine.PlayHand();
  ASSERT_GE(offeredAt, 0);
  EXPECT_LT(Clock().NowMs() - offeredAt, 4000);  // not the offer's whole four seconds
  // The abort comes after the betting is over but before the hand is closed, so it must still not
  // be counted as finished.
  EXPECT_EQ(h.handsFinished, 0);
  // The void rule pays LastChips: both still hold their hand-start stacks there.
  EXPECT_EQ(h.seat[1].LastChips + h.seat[2].LastChips, WholeMoney(200));
}

}  // namespace

namespace {

struct HalfBetCase {
  TMoney bigBlindStack;  // the big blind's whole stack; he raises all-in
  bool reopens;          // may the first raiser raise again?
};

TEST_F(Cases, FixedLimitAllInRaiseReopensFromHalfABet) {
  // The first raise goes from 2 to 4, a full bet of 2, so half a bet is 1. An all-in of 4.5 adds
  // 0.5 and leaves the betting closed to seat 1. An all-in of 5 adds exactly 1, which is already
  // enough to reopen it.
  for (const HalfBetCase& c : {HalfBetCase{WholeMoney(9) / 2, false}, HalfBetCase{WholeMoney(5), true}}) {
    TRecordingHost h;
    h.game = "Limit Hold'em";
    h.seats = 3;
    // The stack of 4.5 is not a whole number of chips at a unit of 1, so the smallest chip is set
    // to one half.
    h.state.MinChip = WholeMoney(1) / 2;
    h.settings.ForcedSitOut = false;
    h.Sit(1, "P1", WholeMoney(100));
    h.Sit(2, "P2", WholeMoney(100));
    h.Sit(3, "P3", c.bigBlindStack);
    h.state.Dealer = 3;  // button 1 acts first, blinds 2 and 3
    h.script[1] = {"Raise:4", "Call"};
    h.script[2] = {"Call", "Call"};
    h.script[3] = {"Raise:" + CurrToText(c.bigBlindStack)};
    h.actor = [](int, const TButtonsPacket& p) { return std::make_pair(p.Button2, std::string()); };
    h.engine.PlayHand();
    ASSERT_GE(h.buttonsOf[1].size(), 2u);
    EXPECT_EQ(!h.buttonsOf[1][1].Button3.empty(), c.reopens) << CurrToText(c.bigBlindStack);
    EXPECT_EQ(h.TotalChips(), WholeMoney(200) + c.bigBlindStack);
  }
}

TEST_F(Cases, SixPlusButtonBlind) {
  host.game = "No Limit 6+Hold'em";
  host.seats = 3;
  // The stakes are reset first so that no blinds carry over from the fixture. The ante set next is
  // then the only stake given to the game.
  host.stakes = THandStakes{};
  host.stakes.Ante = WholeMoney(1);
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 2;
  host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
  host.engine.PlayHand();
  // Nobody was dealt in before: the button stays and posts the button blind.
  EXPECT_TRUE(Line("P2 posts button blind 1"));
  EXPECT_EQ(host.buttonsOf[3].front().Call, WholeMoney(1));  // the first round's bet is the ante
  EXPECT_EQ(host.buttonsOf[3].front().IncRaise, WholeMoney(1));
  // The lines of the first hand are dropped so that the next check sees the second hand alone. By
  // then the players have been dealt in, and the button moves from seat 2 to seat 3.
  host.history.clear();
  host.engine.PlayHand();
  EXPECT_TRUE(Line("P3 posts button blind 1"));
  EXPECT_EQ(host.TotalChips(), WholeMoney(300));
}

}  // namespace

// The engine's sound answers where a literal reading goes wrong: a zero bet
// folds (and is logged), names are escaped only in the chat copy, zero stakes
// still let a player bet, an automatic action at the bring-in brings in, a
// pot nobody left in the hand can win is never lost, and a refund in
// proportion adds up to the pot.
#include <gtest/gtest.h>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

using Decisions = EngineFixture;

TEST_F(Decisions, ZeroAmountRaiseFoldsAndIsLogged) {
  host.seats = 2;
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.state.Dealer = 2;
  host.script[1] = {"Raise:0"};
  host.engine.PlayHand();
  EXPECT_TRUE(Line("P1 folds"));
  EXPECT_EQ(host.Count("LOG \"Raise\" with no amount from P1"), 1);
  EXPECT_EQ(host.seat[2].Chips, WholeMoney(101));
}

TEST_F(Decisions, NamesEscapedInChatNotInHistory) {
  host.seats = 2;
  host.Sit(1, "<b>A&B</b>", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.state.Dealer = 2;
  host.script[1] = {"Raise:10"};
  host.script[2] = {"Fold"};
  host.engine.PlayHand();
  EXPECT_TRUE(Line("<b>A&B</b> wins Pot (4)"));
  bool escaped = false;
  for (const auto& c : host.dealerChat) escaped = escaped || c == "&lt;b&gt;A&amp;B&lt;/b&gt; wins Pot (4)";
  EXPECT_TRUE(escaped);
}

TEST_F(Decisions, ZeroStakesStillAllowABet) {
  host.seats = 2;
  host.stakes = THandStakes{};
  host.Sit(1, "P1", WholeMoney(100));
  host.Sit(2, "P2", WholeMoney(100));
  host.state.Dealer = 2;
  CallDown();
  host.engine.PlayHand();
  const TButtonsPacket& b = host.buttonsOf[1].front();
  EXPECT_FALSE(b.Button3.empty());
  EXPECT_EQ(b.MinRaise, host.state.MinChip);
}

TEST_F(Decisions, AutomaticActionAtTheBringInBringsIn) {
  host.game = "Limit Stud";
  host.seats = 3;
  host.stakes.BringIn = WholeMoney(1);
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.engine.StackDeck(Deck("3c 4c 6c 3d 4d 6d 9h 2c Ts"));
  host.script[2] = {"Wait"};
  host.onQueue = [&] {
    if (host.state.IsBringIn && host.state.Turn == 2) host.seat[2].Status = ssSitOut;  // he sat out by command
  };
  CallDown();
  host.engine.PlayHand();
  EXPECT_TRUE(Line("P2 brings in for 1"));
  // The next player faced the bring-in.
  EXPECT_EQ(host.buttonsOf[3].front().Call, WholeMoney(1));
}

TEST_F(Decisions, PotWithEveryContributorGoneIsNeverLost) {
  host.seats = 3;
  host.settings.ForcedSitOut = false;
  host.Sit(1, "P1", WholeMoney(10));
  host.Sit(2, "P2", WholeMoney(50));
  host.Sit(3, "P3", WholeMoney(50));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3
  host.script[1] = {"Raise:10"};
  host.script[2] = {"Raise:50"};
  host.script[3] = {"Call"};
  bool gone = false;
  host.onQueue = [&] {
    if (!gone && host.state.Board[0] != kNoCard) {
      gone = true;
      for (int n : {2, 3}) {
        host.engine.VacateSeat(n);
        host.seat[n] = THandSeat{};
      }
    }
  };
  host.engine.PlayHand();
  ASSERT_TRUE(gone);
  EXPECT_EQ(host.seat[1].Chips, WholeMoney(110));
  EXPECT_EQ(host.rakeBooked, 0);
}

TEST_F(Decisions, RefundInProportionAddsUpToThePot) {
  host.seats = 3;
  host.Sit(1, "P1", 0);
  host.Sit(2, "P2", 0);
  host.Sit(3, "P3", 0);
  host.state.Pot[2] = WholeMoney(10);
  host.seat[1].PotChips[2] = WholeMoney(1);
  host.seat[3].PotChips[2] = WholeMoney(3);
  host.engine.RefundPotToContributors(2);
  EXPECT_EQ(host.seat[1].Chips, WholeMoney(3));  // 2 plus the odd chip
  EXPECT_EQ(host.seat[3].Chips, WholeMoney(7));
  EXPECT_EQ(host.state.Pot[2], 0);
  EXPECT_EQ(host.Count("LOG Pot 2"), 1);
}

}  // namespace

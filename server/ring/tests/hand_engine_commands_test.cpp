// The table commands the engine applies (ButtonClick, SitOut, Straddle) and
// the bust wait after a hand: each button's effect on the seat, amounts
// brought down to the smallest chip, "Ready" measured against what the next
// hand needs, and the offer to a broke player that ends at his answer or at
// RebuySeconds.
#include <gtest/gtest.h>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

using Commands = EngineFixture;

struct ClickCase {
  const char* button;
  const char* amount;
  TMoney chips;
  std::function<void(const THandSeat&, const TRecordingHost&)> check;
};

TEST_F(Commands, ButtonClick) {
  const std::vector<ClickCase> cases = {
      {"Raise", "12.37", WholeMoney(100),
       [](const THandSeat& s, const TRecordingHost&) {
         EXPECT_EQ(s.Button, "Raise");
         EXPECT_EQ(s.Amount, WholeMoney(12) + WholeMoney(35) / 100);  // down to the 0.05 chip
       }},
      {"Bet", "junk", WholeMoney(100), [](const THandSeat& s, const TRecordingHost&) { EXPECT_EQ(s.Amount, 0); }},
      {"Fold", "uudd", WholeMoney(100),
       [](const THandSeat& s, const TRecordingHost&) {
         EXPECT_EQ(s.ShowMask, "uudd");
         EXPECT_EQ(s.Amount, 0);
       }},
      {"Wait", "", WholeMoney(100),
       [](const THandSeat& s, const TRecordingHost& h) {
         EXPECT_EQ(s.Status, ssSkip);
         EXPECT_TRUE(s.WaitForBigBlind);
         EXPECT_EQ(s.Action, paWait);
         EXPECT_TRUE(h.Has("SitOut 1 No"));
       }},
      {"Ready", "", WholeMoney(100),
       [](const THandSeat& s, const TRecordingHost& h) {
         EXPECT_EQ(s.Action, paNone);
         EXPECT_FALSE(s.SitoutNextHand);
         EXPECT_TRUE(h.Has("SitOut 1 Yes"));
       }},
      {"Ready", "", WholeMoney(1),  // below the big blind: stays out, told why
       [](const THandSeat& s, const TRecordingHost&) { EXPECT_EQ(s.Action, paSit); }},
      {"Add Chips", "", WholeMoney(100), [](const THandSeat& s, const TRecordingHost&) { EXPECT_FALSE(s.BustWait); }},
  };
  for (const auto& c : cases) {
    TRecordingHost h;
    h.seats = 2;
    h.state.MinChip = WholeMoney(5) / 100;
    h.Sit(1, "P1", c.chips);
    h.seat[1].Status = ssSitOut;
    h.seat[1].Action = paSit;
    h.seat[1].SitoutNextHand = true;
    h.seat[1].BustWait = true;
    h.engine.ProcessButtonClick("P1", c.button, c.amount);
    c.check(h.seat[1], h);
  }
  // Another player's name, or nobody's, changes nothing.
  host.Sit(1, "P1", WholeMoney(100));
  host.engine.ProcessButtonClick("p1", "Raise", "5");
  host.engine.ProcessButtonClick("", "Raise", "5");
  EXPECT_TRUE(host.seat[1].Button.empty());
}

TEST_F(Commands, SitOutAndStraddleBoxes) {
  host.Sit(1, "P1", WholeMoney(100));
  host.engine.ProcessSitOut("P1", "SitHand", "Yes");
  host.engine.ProcessSitOut("P1", "SitBlind", "Yes");
  host.engine.ProcessStraddle("P1", "Yes");
  EXPECT_TRUE(host.seat[1].SitoutNextHand);
  EXPECT_TRUE(host.seat[1].SitoutNextBlind);
  EXPECT_TRUE(host.seat[1].Straddle);
  host.engine.ProcessSitOut("P1", "SitHand", "No");
  host.engine.ProcessStraddle("P1", "no");
  EXPECT_FALSE(host.seat[1].SitoutNextHand);
  EXPECT_FALSE(host.seat[1].Straddle);
}

struct BustCase {
  bool answers;
  int64_t waitMs;  // from the offer to the end of the hand (bust wait + the end-of-hand second)
};

TEST_F(Commands, BustWaitEndsAtTheAnswerOrAfterRebuySeconds) {
  for (const BustCase& c : {BustCase{true, 1000}, BustCase{false, 11000}}) {
    TRecordingHost h;
    h.seats = 2;
    h.settings.RebuySeconds = 10;
    h.Sit(1, "P1", WholeMoney(2));
    h.Sit(2, "P2", WholeMoney(100));
    h.state.Dealer = 2;  // seat 1 posts 1, then calls all-in
    h.engine.StackDeck(Deck("Ah 2c Ad 7d 3s 4s 9h Jc Qd"));  // seat 2 holds the aces
    h.script[1] = {"Call"};
    h.script[2] = {"Check"};
    int64_t offered = -1;
    h.onQueue = [&] {
      if (offered < 0 && !h.buttonsOf[1].empty() && h.buttonsOf[1].back().Button3 == "Add Chips") {
        offered = Clock().NowMs();
        if (c.answers) h.engine.ProcessButtonClick("P1", "Add Chips", "");
      }
    };
    h.engine.PlayHand();
    ASSERT_GE(offered, 0) << c.answers;
    EXPECT_TRUE(std::find(h.dealerChat.begin(), h.dealerChat.end(), LangText(lkDealerBustedRebuy, 0)) !=
                h.dealerChat.end());
    EXPECT_NEAR(Clock().NowMs() - offered, c.waitMs, 50) << c.answers;
    EXPECT_EQ(h.TotalChips(), WholeMoney(102));
  }
}

}  // namespace

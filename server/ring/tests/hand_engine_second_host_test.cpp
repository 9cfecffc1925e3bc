// The engine plays for a second kind of host without a change: a table whose
// chips are whole units, whose button follows the moved-player rule, which
// deals in every seated player who was not moved in, lets sitting-out seats
// act on their own (bring in or fold) and folds them at the end of a round,
// and has no rake, straddle or run it twice. Chips are conserved hand after
// hand and the amounts are written as plain integers.
#include <gtest/gtest.h>

#include <random>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

class TWholeChipHost : public TRecordingHost {
 public:
  std::array<bool, kMaxSeats + 1> moved{};
  std::array<bool, kMaxSeats + 1> sittingOut{};

  TButtonRule ButtonRule() const override { return brMovedPlayers; }
  bool DealsIn(const THandSeat& s) const override { return !s.Player.empty() && !moved[Index(s)]; }
  bool ActsAutomatically(const THandSeat& s) const override { return sittingOut[Index(s)]; }
  bool ForcedFold(const THandSeat& s) const override { return sittingOut[Index(s)]; }
  bool FoldSittingOutAtRoundEnd() const override { return true; }
  std::string AmountText(TMoney a) const override { return std::to_string(a); }
  void HandStartStacks(THandSeat&) override {}  // the tournament keeps its own
  void OnDealtIn(THandSeat&) override {}
  bool OfferShow(const THandSeat& s) const override { return !sittingOut[Index(s)] && TRecordingHost::OfferShow(s); }

 private:
  int Index(const THandSeat& s) const { return static_cast<int>(&s - &seat[0]); }
};

TEST(SecondHost, WholeChipTableConservesChipsAcrossGames) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  THandNumberScope numbers;
  std::mt19937_64 rng(7);
  for (const char* game : {"No Limit Hold'em", "Limit Stud", "Pot Limit Omaha Hi-Lo", "Limit Razz"}) {
    TWholeChipHost host;
    host.game = game;
    host.seats = 6;
    host.state.MinChip = 1;
    host.settings = THandSettings{};
    host.settings.ForcedSitOut = false;
    host.stakes = THandStakes{};
    host.stakes.SmallBlind = 10;
    host.stakes.BigBlind = 20;
    host.stakes.SmallBet = 20;
    host.stakes.BigBet = 40;
    host.stakes.Ante = std::string(game).find("Stud") != std::string::npos ? 5 : 0;
    host.stakes.BringIn = 5;
    for (int n = 1; n <= 6; ++n) host.Sit(n, "E" + std::to_string(n), 1500);
    host.sittingOut[4] = true;
    host.actor = [&](int, const TButtonsPacket& p) -> std::pair<std::string, std::string> {
      const int r = rng() % 100;
      if (p.Button1 == "Bring") return {"Bring", ""};
      if (r < 20 && p.Call > 0) return {"Fold", ""};
      if (r < 80 || p.Button3.empty()) return {p.Button2, ""};
      return {p.Button3, std::to_string(p.MinRaise)};
    };
    const TMoney total = host.TotalChips();
    for (int hand = 0; hand < 60; ++hand) {
      host.moved[2] = hand % 7 == 0;  // sometimes a player arrives moved
      int alive = 0;
      for (int n = 1; n <= 6; ++n) alive += host.seat[n].Chips > 0 ? 1 : 0;
      if (alive < 2) break;
      for (int n = 1; n <= 6; ++n)
        if (host.seat[n].Chips == 0) host.moved[n] = true;  // busted: out of the hand
      host.engine.PlayHand();
      ASSERT_EQ(host.TotalChips(), total) << game << " hand " << hand;
    }
    EXPECT_GT(host.handsFinished, 0) << game;
    EXPECT_EQ(host.rakeBooked, 0);
    // The sitting-out seat never got a turn of its own, nor a show offer.
    EXPECT_TRUE(host.buttonsOf[4].empty()) << game;
  }
}

}  // namespace

// The engine plays for a second kind of host without a change: a table whose
// chips are whole units, whose button follows the moved-player rule, which
// deals in every seated player who was not moved in, lets sitting-out seats
// act on their own (bring in or fold) and folds them at the end of a round,
// and has no rake, straddle or run it twice. Chips are conserved hand after
// hand and the amounts are written as plain integers.
#include <gtest/gtest.h>

#include <memory>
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
  TAmountUnit AmountUnit() const override { return TAmountUnit::Chips; }
  void HandStartStacks(THandSeat&) override {}  // the tournament keeps its own
  void OnDealtIn(THandSeat&) override {}
  bool Moved(int n) const override { return moved[n]; }
  void ClearMoved(int n) override { moved[n] = false; }
  bool Seated(const THandSeat& s) const override { return !s.Player.empty(); }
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
    host.waits.EndOfRound = 500;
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
        if (host.seat[n].Chips == 0) host.seat[n].Player.clear();  // busted: leaves the table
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

namespace {

struct MovedCase {
  const char* name;
  int seats;
  int dealer;
  std::vector<int> moved;
  std::vector<std::string> lines;
};

TEST(SecondHost, MovedPlayersPlayAfterTheButton) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  THandNumberScope numbers;
  const std::vector<MovedCase> cases = {
      {"heads-up: the button posts the small blind", 2, 2, {},
       {"E1 has the dealer button", "E1 posts small blind 10", "E2 posts big blind 20"}},
      {"a moved player in the small-blind place waits; the next posts", 4, 4, {2},
       {"E1 has the dealer button", "E2 plays after the button", "E3 posts small blind 10",
        "E4 posts big blind 20"}},
      {"a moved player between the big blind and the button plays at once", 5, 5, {5},
       {"E1 has the dealer button", "E2 posts small blind 10", "E3 posts big blind 20"}},
      {"the button skips a moved player", 3, 3, {1},
       {"E2 has the dealer button", "E3 posts small blind 10", "E1 posts big blind 20"}},
  };
  for (const auto& c : cases) {
    TWholeChipHost host;
    host.seats = c.seats;
    host.state.MinChip = 1;
    host.settings.ForcedSitOut = false;
    host.stakes = THandStakes{};
    host.stakes.SmallBlind = 10;
    host.stakes.BigBlind = 20;
    for (int n = 1; n <= c.seats; ++n) host.Sit(n, "E" + std::to_string(n), 1000);
    for (int n : c.moved) host.moved[n] = true;
    host.state.Dealer = c.dealer;
    host.actor = [](int, const TButtonsPacket&) { return std::make_pair(std::string("Fold"), std::string()); };
    host.engine.PlayHand();
    for (const auto& l : c.lines) {
      bool found = false;
      for (const auto& x : host.history) found = found || x == l;
      EXPECT_TRUE(found) << c.name << ": missing \"" << l << "\"";
    }
    EXPECT_EQ(host.TotalChips(), 1000 * c.seats) << c.name;
  }
}

}  // namespace

namespace {

// The replay record counts what the history counts: a ring table's money and
// a whole-chip table's chips. The same hand (called and checked down) at
// both; the replay's total and stacks read as the history's.
TEST(SecondHost, ReplayCountsInTheTablesUnit) {
  struct UnitCase {
    const char* name;
    TMoney unit;  // one of the table's amounts
    std::string total, stacks;
  };
  const std::vector<UnitCase> cases = {
      {"ring: money", kMoneyUnit, "40", "[1490,1510,0,0,0,0,0,0,0,0]"},
      {"whole chips", 1, "40", "[1490,1510,0,0,0,0,0,0,0,0]"},
  };
  for (const auto& c : cases) {
    TManualClock clock;
    TScopedClock scoped(&clock);
    THandNumberScope numbers;
    std::unique_ptr<TRecordingHost> host =
        c.unit == 1 ? std::make_unique<TWholeChipHost>() : std::make_unique<TRecordingHost>();
    host->seats = 2;
    if (c.unit == 1) host->state.MinChip = 1;
    host->settings = THandSettings{};
    host->settings.ForcedSitOut = false;
    host->stakes = THandStakes{};
    host->stakes.SmallBlind = 10 * c.unit;
    host->stakes.BigBlind = 20 * c.unit;
    host->Sit(1, "E1", 1490 * c.unit);
    host->Sit(2, "E2", 1510 * c.unit);
    for (int n : {1, 2}) host->seat[n].LastChips = host->seat[n].Chips;  // a tournament keeps its own
    host->state.Dealer = 2;  // button 1
    host->actor = [](int, const TButtonsPacket& p) { return std::make_pair(p.Button2, std::string()); };
    host->engine.PlayHand();
    std::string summary;
    for (const auto& l : host->history)
      if (l.find("Total: ") != std::string::npos) summary = l;
    ASSERT_NE(summary.find("Pots: 1, Total: " + c.total + ","), std::string::npos) << c.name << ": " << summary;
    const std::string json = ReplayToJSON(host->replay, 0);
    EXPECT_NE(json.find("\"Total\":" + c.total + ",\"Rake\":0,"), std::string::npos) << c.name << ": " << json;
    EXPECT_NE(json.find("\"Stack\":" + c.stacks + ","), std::string::npos) << c.name << ": " << json;
  }
}

}  // namespace

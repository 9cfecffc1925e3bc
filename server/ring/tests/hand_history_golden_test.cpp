// The hand-history text of scripted hands against golden files: a hand won
// before the flop (its rabbit cards listed), a hand run twice (two boards,
// both results in the summary), folded and vacated seats, a net of "+0".
// The hand number varies from run to run and is written "#" here.
//
// DV_UPDATE_GOLDEN=1 rewrites the files from the engine's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

std::string Normalized(const std::string& text, const std::string& handNumber) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t p; (p = line.find(handNumber)) != std::string::npos;) line.replace(p, handNumber.size(), "#");
    out += line + "\n";
  }
  return out;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(DV_SOURCE_DIR) + "/server/ring/tests/golden/" + name + ".txt";
  if (std::getenv("DV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(text, want.str()) << name;
}

using Golden = EngineFixture;

TEST_F(Golden, PreFlopWinWithRabbitCards) {
  host.seats = 3;
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3
  host.engine.StackDeck(Deck("Kc Qc Ac Kd Qd Ad 2h 7s 9d Jc 4h"));
  host.script[1] = {"Raise:6"};
  host.script[2] = {"Fold"};
  host.script[3] = {"Fold"};
  host.engine.PlayHand();
  const std::string text = Normalized(host.cachedText, host.state.HandNumber);
  EXPECT_NE(text.find("Board: [], Rabbit: [2h 7s 9d Jc 4h], Players: 3, Pots: 1, Total: 5, Rake: 0, End: PreFlop"),
            std::string::npos)
      << text;
  // The replay carries the rabbit cards in the undealt places, flagged.
  EXPECT_EQ(host.replay.Board, "2h7s9dJc4h");
  for (bool r : host.replay.Rabbit) EXPECT_TRUE(r);
  ExpectGolden("preflop_win_rabbit", text);
}

TEST_F(Golden, HandRunTwice) {
  host.seats = 2;
  host.settings.RunItTwice = true;
  host.vote = [](int) { return true; };
  host.Sit(1, "P1", WholeMoney(50));
  host.Sit(2, "P2", WholeMoney(50));
  host.state.Dealer = 2;  // button 1
  host.engine.StackDeck(Deck("Kc Ac Kd Ad 2h 7s 9d Jc 4h Ks 3c 5d 8h Th"));
  host.script[1] = {"Raise:50"};
  host.script[2] = {"Call"};
  host.engine.PlayHand();
  const std::string text = Normalized(host.cachedText, host.state.HandNumber);
  EXPECT_NE(text.find("Board: [2h 7s 9d Jc 4h][Ks 3c 5d 8h Th]"), std::string::npos) << text;
  EXPECT_NE(text.find(" | "), std::string::npos) << text;
  EXPECT_EQ(host.TotalChips(), WholeMoney(100));
  ExpectGolden("run_twice", text);
}

TEST_F(Golden, FoldedAndVacatedSeatsAndPlusZero) {
  host.seats = 4;
  for (int n = 1; n <= 4; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 4;  // button 1, blinds 2 and 3, seat 4 first
  host.engine.StackDeck(Deck("Kc Qc 7d 2c Kd Qd 7h 3d As Ah 8c Ts 6s"));
  host.script[4] = {"Call", "Check"};
  host.script[1] = {"Fold"};  // dealt in, folds for nothing: "+0"
  host.script[2] = {"Call", "Check"};
  host.script[3] = {"Check"};
  CallDown();
  // Seat 4 leaves the table once the flop is out: his pot chips stay.
  bool left = false;
  TMoney paidOut = 0;
  host.onQueue = [&] {
    if (!left && host.state.Board[0] != kNoCard) {
      left = true;
      paidOut = host.seat[4].Chips;
      host.engine.VacateSeat(4);
      host.seat[4] = THandSeat{};
    }
  };
  host.engine.PlayHand();
  ASSERT_TRUE(left);
  EXPECT_EQ(host.TotalChips() + paidOut, WholeMoney(400));
  const std::string text = Normalized(host.cachedText, host.state.HandNumber);
  EXPECT_NE(text.find("Seat 1: P1 (+0) [2c 3d] Folded on PreFlop"), std::string::npos) << text;
  EXPECT_NE(text.find("Seat 4: P4 (-2) [7d 7h] Folded on Flop"), std::string::npos) << text;
  EXPECT_NE(text.find("P4: 2"), std::string::npos) << text;  // still a contributor
  EXPECT_EQ(host.replay.Name[3], "P4");
  EXPECT_EQ(host.replay.Cards[0], "????");
  ExpectGolden("folded_and_vacated", text);
}

// Players leave in the pause after the last pot, before the summary is
// written: the winner's line still shows his win and his showdown, and the
// nets of the hand add up to minus its rake.
TEST_F(Golden, PlayersWhoLeaveAfterTheLastPotKeepTheirResults) {
  host.seats = 3;
  host.settings.RakePercent.fill(WholeMoney(10));
  host.settings.RakeCap.fill(WholeMoney(3));
  for (int n = 1; n <= 3; ++n) host.Sit(n, "P" + std::to_string(n), WholeMoney(100));
  host.state.Dealer = 3;  // button 1, blinds 2 and 3
  host.engine.StackDeck(Deck("Kc Qc 7d Kd Qd 7h As 2h 9d Jc 4h"));
  host.script[1] = {"Raise:10"};
  CallDown();
  // Everyone goes as soon as the pot is paid and the cards are off.
  bool left = false;
  TMoney paidOut = 0;
  host.onQueue = [&] {
    if (left || host.awards.empty() || host.seat[1].Cards[0] != kNoCard) return;
    left = true;
    for (int n = 1; n <= 3; ++n) {
      paidOut += host.seat[n].Chips;
      host.engine.VacateSeat(n);
      host.seat[n] = THandSeat{};
    }
  };
  host.engine.PlayHand();
  ASSERT_TRUE(left);
  EXPECT_EQ(paidOut + host.rakeBooked, WholeMoney(300));
  const std::string text = Normalized(host.cachedText, host.state.HandNumber);
  // P2's kings win 30 less the rake of 3.
  EXPECT_NE(text.find("Seat 1: P1 (-10) [7d 7h] Showdown with"), std::string::npos) << text;
  EXPECT_NE(text.find("Seat 2: P2 (+17) [Kc Kd] Showdown with"), std::string::npos) << text;
  EXPECT_NE(text.find("Seat 3: P3 (-10) [Qc Qd] Showdown with"), std::string::npos) << text;
  EXPECT_EQ(host.rakeBooked, WholeMoney(3));
  EXPECT_EQ(host.replay.Name[0], "P1");
}

}  // namespace

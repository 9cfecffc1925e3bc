// Mixed tables: the rotation changes game every MixCap completed hands,
// starting with the first game after a reset; at a dealer's-choice table the
// next playing seat picks, and a chooser who does not answer, answers out of
// range or leaves gets the next game of the rotation.
#include <gtest/gtest.h>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

class TMixedHost : public TRecordingHost {
 public:
  std::vector<std::string> list = {"No Limit Hold'em", "Limit Stud", "Pot Limit Omaha"};
  bool choice = false;
  std::string CurrentGame() const override { return list[state.GameListIndex % list.size()]; }
  bool ChooseGame(THandEngine& e) override {
    return e.MixedRotation(static_cast<int>(list.size()), choice, [](int) { return std::string("[\"a\"]"); });
  }
};

struct Mixed : EngineFixture {};

TEST_F(Mixed, RotationEveryMixCapHands) {
  TMixedHost h;
  h.mixed = true;
  h.state.MixCap = 2;
  h.seats = 3;
  h.stakes.BringIn = WholeMoney(1);
  for (int n = 1; n <= 3; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(500));
  h.actor = [](int, const TButtonsPacket& p) {
    return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : std::string("Fold"), std::string());
  };
  std::vector<std::string> games;
  for (int i = 0; i < 6; ++i) {
    h.engine.PlayHand();
    games.push_back(h.CurrentGame());
  }
  EXPECT_EQ(games, (std::vector<std::string>{"No Limit Hold'em", "No Limit Hold'em", "Limit Stud", "Limit Stud",
                                              "Pot Limit Omaha", "Pot Limit Omaha"}));
  EXPECT_EQ(h.state.MixedHandCount, 6);
  EXPECT_EQ(h.TotalChips(), WholeMoney(1500));
}

struct ChoiceCase {
  const char* name;
  std::string answer;  // "" = no answer
  int expected;        // game index dealt
};

TEST_F(Mixed, DealersChoice) {
  const std::vector<ChoiceCase> cases = {
      {"answers 2", "2", 2},
      {"no answer: the rotation's next", "", 0},
      {"out of range: the rotation's next", "7", 0},
      {"not a number: the rotation's next", "x", 0},
  };
  for (const auto& c : cases) {
    TMixedHost h;
    h.mixed = true;
    h.choice = true;
    h.state.MixCap = 1;
    h.seats = 3;
    for (int n = 1; n <= 3; ++n) h.Sit(n, "P" + std::to_string(n), WholeMoney(500));
    h.actor = [](int, const TButtonsPacket& p) {
      return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : std::string("Fold"), std::string());
    };
    bool asked = false;
    h.onQueue = [&] {
      if (!asked && h.state.MixedChooser != 0) {
        asked = true;
        if (!c.answer.empty()) h.engine.ProcessMixedChoice(h.seat[h.state.MixedChooser].Player, c.answer);
      }
    };
    h.engine.PlayHand();
    EXPECT_TRUE(asked) << c.name;
    EXPECT_EQ(h.state.MixedChooser, 1) << c.name;  // the first playing seat after the last chooser
    EXPECT_EQ(h.state.GameListIndex, c.expected) << c.name;
  }
}

}  // namespace

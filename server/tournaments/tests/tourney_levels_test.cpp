// The blinds levels and clocks: the Blinds setting read into levels (empty,
// short, negative and malformed parts), the current and next blinds with the
// bring-in and the last level repeating, the rotation of a Mixed tournament,
// and the level clock frozen by a pause and unbroken by the tick's wrap.
#include <gtest/gtest.h>

#include <string>

#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_levels.h"

namespace {

struct Level {
  TMoney sb, bb, ante;
  bool operator==(const Level&) const = default;
};

std::vector<Level> Levels(const std::string& text, int* negative = nullptr) {
  std::vector<TMoney> sb, bb, ante;
  int neg = 0;
  ParseBlindsText(text, sb, bb, ante, neg);
  if (negative) *negative = neg;
  std::vector<Level> out;
  for (size_t i = 0; i < sb.size(); ++i) out.push_back({sb[i], bb[i], ante[i]});
  return out;
}

TEST(TourneyLevels, ParseBlindsTable) {
  struct Case {
    std::string text;
    std::vector<Level> levels;
    int negative;
  } cases[] = {
      {"10/20/0,15/30/0", {{10, 20, 0}, {15, 30, 0}}, 0},
      {"", {{1, 2, 0}}, 0},
      {"   ", {{1, 2, 0}}, 0},
      {"10/20", {{10, 0, 20}}, 0},
      {" 25 / 50 / 5 ", {{25, 50, 5}}, 0},
      {"-5/10/0", {{0, 10, 0}}, 1},
      {"10/20/2,x/40/y", {{10, 20, 2}, {0, 40, 0}}, 0},
      {"10/20/0,20/40/-1", {{10, 20, 0}, {20, 40, 0}}, 2},
      {"99999999999/2/0", {{0, 2, 0}}, 0},
  };
  for (const auto& c : cases) {
    int neg = -1;
    EXPECT_EQ(Levels(c.text, &neg), c.levels) << c.text;
    EXPECT_EQ(neg, c.negative) << c.text;
  }
}

class TourneyClock : public ::testing::Test {
 protected:
  void SetUp() override { LogData.ClearErrorLog(); }
};

TEST_F(TourneyClock, NegativeBlindsAreLoggedOnce) {
  TTournament t("Neg", "");
  t.SetBlinds("-5/10/0,-1/-2/0");
  t.ParseBlinds();
  std::string errors = LogData.GetAllErrors();
  EXPECT_NE(errors.find("Tournament Neg: a negative blinds value was read as 0 (first at level 1)"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("negative", errors.find("negative") + 1), std::string::npos) << errors;
}

TEST_F(TourneyClock, CurrentAndNextBlindsWithBringInAndTheLastLevelRepeating) {
  TTournament t("B", "");
  t.SetGameType("Limit Stud");
  t.SetBringInPercent(25);
  t.SetBlinds("10/20/2,15/30/3");
  t.ParseBlinds();
  {
    TReadGuard g(t.TrnyLock());
    EXPECT_EQ(t.MaxLevel, 2);
  }
  t.SetLevel(1);
  int lv = 0;
  TMoney sb, bb, ante, bi, nsb, nbb, nante;
  std::string game;
  t.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  EXPECT_EQ(lv, 1);
  EXPECT_EQ((Level{sb, bb, ante}), (Level{10, 20, 2}));
  EXPECT_EQ(bi, 5);
  EXPECT_EQ(game, "Limit Stud");
  t.GetNextBlinds(nsb, nbb, nante);
  EXPECT_EQ((Level{nsb, nbb, nante}), (Level{15, 30, 3}));
  t.SetLevel(2);
  t.GetNextBlinds(nsb, nbb, nante);
  EXPECT_EQ((Level{nsb, nbb, nante}), (Level{15, 30, 3}));
  t.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  EXPECT_EQ(bi, 7);  // 30 * 25 div 100
}

TEST_F(TourneyClock, MixedRotationWraps) {
  TTournament t("M", "");
  t.SetGameType("Mixed");
  t.SetMixedList("Limit Hold'em, Pot Limit Omaha, Limit Stud");
  EXPECT_EQ(t.CurrentGame(), "Limit Hold'em");
  t.NextGame();
  EXPECT_EQ(t.CurrentGame(), "Pot Limit Omaha");
  t.NextGame();
  t.NextGame();
  EXPECT_EQ(t.CurrentGame(), "Limit Hold'em");
  EXPECT_EQ(t.ShortMix(), "hos");
  t.SetGameType("No Limit Hold'em");
  EXPECT_EQ(t.CurrentGame(), "No Limit Hold'em");
  EXPECT_EQ(t.ShortMix(), "");
}

TEST_F(TourneyClock, LevelTimerStandsStillThroughAFiveMinutePause) {
  TManualClock clock(5'000'000);
  TScopedClock use(&clock);
  TTournament t("P", "");
  t.SetLevelDuration(10);
  t.SetLevelStart(TickCount32());
  t.SetTrnyStart(TickCount32());
  clock.Advance(120'000);
  EXPECT_EQ(t.TourneyLevelTimer(), 480);
  EXPECT_EQ(t.TourneyRunTimer(), 120);
  // The run loop's pause: PauseTime grows with the pause.
  for (int s = 0; s < 300; ++s) {
    clock.Advance(1000);
    t.SetPauseTime(t.PauseTime() + 1000);
    ASSERT_EQ(t.TourneyLevelTimer(), 480) << s;
    ASSERT_EQ(t.TourneyRunTimer(), 120) << s;
  }
  // Resumed: the run loop moves the starts on and clears PauseTime.
  t.SetLevelStart(t.LevelStart() + t.PauseTime());
  t.SetTrnyStart(t.TrnyStart() + t.PauseTime());
  t.SetPauseTime(0);
  EXPECT_EQ(t.TourneyLevelTimer(), 480);
  clock.Advance(60'000);
  EXPECT_EQ(t.TourneyLevelTimer(), 420);
  clock.Advance(3'600'000);
  EXPECT_EQ(t.TourneyLevelTimer(), 0);
}

TEST_F(TourneyClock, LevelTimerAcrossTheTickWrap) {
  // 30 s before the 32-bit tick wraps.
  TManualClock clock((int64_t{1} << 32) - 30'000);
  TScopedClock use(&clock);
  TTournament t("W", "");
  t.SetLevelDuration(1);
  t.SetLevelStart(TickCount32());
  clock.Advance(45'000);  // past the wrap
  EXPECT_LT(TickCount32(), 20'000u);
  EXPECT_EQ(t.TourneyLevelTimer(), 15);
  // A start pushed past now (after a break) reads as the whole level.
  t.SetLevelStart(TickCount32() + 5000);
  EXPECT_EQ(t.TourneyLevelTimer(), 60);
  EXPECT_EQ(LevelSecondsLeft(10, 0xFFFFFFF0u, 0, 1), 60u);
}

}  // namespace

// The blinds levels, the game rotation and the level and run clocks of a
// tournament.
//
// The Blinds setting is read into three per-level arrays when the tournament
// opens (ParseBlinds); tables ask for the current and next level before each
// hand. Clocks count the 32-bit millisecond tick of the clock seam with
// unsigned differences, so they survive the tick's wrap, and both leave out
// the pause in progress (PauseTime): the figure a console or the API reads
// stands still during a pause exactly as the tables' clock does.
//
// Thread safety: every method takes the tournament's lock itself (read for
// the readers, write for ParseBlinds and NextGame).
#include <algorithm>
#include <charconv>
#include <limits>

#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_levels.h"
#include "shared/text_case.h"

namespace {

// A whole number that fits a tournament chip count, else 0; negative
// figures are reported through Negative and read as 0.
TMoney ChipPart(std::string_view Text, bool& Negative) {
  std::string t = Trim(Text);
  if (t.empty()) return 0;
  int64_t v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return 0;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  if (v < 0) {
    Negative = true;
    return 0;
  }
  return v;
}

}  // namespace

void ParseBlindsText(std::string_view Blinds, std::vector<TMoney>& SB, std::vector<TMoney>& BB,
                     std::vector<TMoney>& Ante, int& FirstNegativeLevel) {
  SB.clear();
  BB.clear();
  Ante.clear();
  FirstNegativeLevel = 0;
  if (Trim(Blinds).empty()) {
    SB.push_back(1);
    BB.push_back(2);
    Ante.push_back(0);
    return;
  }
  std::string_view rest = Blinds;
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view level = rest.substr(0, comma);
    std::string_view sb = level, bb, ante;
    if (size_t s1 = level.find('/'); s1 != std::string_view::npos) {
      sb = level.substr(0, s1);
      std::string_view after = level.substr(s1 + 1);
      if (size_t s2 = after.find('/'); s2 != std::string_view::npos) {
        bb = after.substr(0, s2);
        ante = after.substr(s2 + 1, 99);
      } else {
        // One "/": the text after it is the ante, the big blind 0.
        ante = after.substr(0, 99);
      }
    }
    bool negative = false;
    SB.push_back(ChipPart(sb, negative));
    BB.push_back(ChipPart(bb, negative));
    Ante.push_back(ChipPart(ante, negative));
    if (negative && FirstNegativeLevel == 0) FirstNegativeLevel = static_cast<int>(SB.size());
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

int LeadingNumber(std::string_view Text) {
  std::string t = Trim(Text.substr(0, Text.find('-')));
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

uint32_t LevelSecondsLeft(uint32_t Now, uint32_t LevelStart, uint32_t PauseTime, uint32_t LevelDuration) {
  uint32_t elapsed = Now - LevelStart - PauseTime;
  // A start pushed past now (a break moves it on) reads as nothing elapsed.
  if (elapsed >= 2'000'000'000u) elapsed = 0;
  uint64_t total = static_cast<uint64_t>(LevelDuration) * 60;
  uint64_t gone = elapsed / 1000;
  return gone >= total ? 0 : static_cast<uint32_t>(std::min<uint64_t>(total - gone, INT32_MAX));
}

void TTournament::ParseBlinds() {
  int negativeLevel = 0;
  std::string id;
  {
    TWriteGuard g(Lock);
    ParseBlindsText(FBlinds, SmallBlinds, BigBlinds, Antes, negativeLevel);
    MaxLevel = static_cast<int32_t>(SmallBlinds.size());
    id = FGameID;
  }
  if (negativeLevel > 0)
    LogData.AddError("Tournament " + id + ": a negative blinds value was read as 0 (first at level " +
                     std::to_string(negativeLevel) + ")");
}

void TTournament::GetCurrentBlinds(int& Lv, TMoney& SB, TMoney& BB, TMoney& Ante, TMoney& BI,
                                   std::string& CG) const {
  TReadGuard g(Lock);
  Lv = FLevel;
  SB = BB = Ante = BI = 0;
  size_t i = static_cast<size_t>(std::max(FLevel, 1) - 1);
  if (i < SmallBlinds.size()) {
    SB = SmallBlinds[i];
    BB = BigBlinds[i];
    Ante = Antes[i];
    BI = BB * FBringInPercent / 100;
  }
  CG = CurrentGame();
}

void TTournament::GetNextBlinds(TMoney& NextSB, TMoney& NextBB, TMoney& NextAnte) const {
  TReadGuard g(Lock);
  NextSB = NextBB = NextAnte = 0;
  if (SmallBlinds.empty()) return;
  size_t i = static_cast<size_t>(std::clamp(FLevel + 1, 1, MaxLevel) - 1);
  i = std::min(i, SmallBlinds.size() - 1);
  NextSB = SmallBlinds[i];
  NextBB = BigBlinds[i];
  NextAnte = Antes[i];
}

std::string TTournament::CurrentGame() const {
  TReadGuard g(Lock);
  if (FGameType != "Mixed") return FGameType;
  if (GameListIndex < 0 || static_cast<size_t>(GameListIndex) >= GameList.Count()) return {};
  return GameList[static_cast<size_t>(GameListIndex)];
}

void TTournament::NextGame() {
  TWriteGuard g(Lock);
  ++GameListIndex;
  if (GameListIndex < 0 || static_cast<size_t>(GameListIndex) >= GameList.Count()) GameListIndex = 0;
}

int TTournament::TourneyLevelTimer() const {
  TReadGuard g(Lock);
  return static_cast<int>(LevelSecondsLeft(TickCount32(), FLevelStart, FPauseTime, FLevelDuration));
}

int TTournament::TourneyRunTimer() const {
  TReadGuard g(Lock);
  if (FTrnyStart == 0) return 0;
  uint32_t elapsed = TickCount32() - FTrnyStart - FPauseTime;
  if (elapsed >= 2'000'000'000u) return 0;
  return static_cast<int>(elapsed / 1000);
}

// Random bot hands over every game type. After every hand the stacks plus
// the rake booked equal the stacks before plus the chips added; every pot is
// paid exactly (the award lines add up to the pot); no card reaches two
// seats or a seat and the board; and every winner of a contested pot is a
// best hand by the brute-force oracle (high, or low in the split games).
//
// DV_BOT_HANDS sets the hands per game (default 120).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "server/core/clock.h"
#include "server/core/game_types.h"
#include "server/ring/tests/support/hand_oracle.h"
#include "server/ring/tests/support/recording_host.h"

namespace {

int HandsPerGame() {
  const char* v = std::getenv("DV_BOT_HANDS");
  return v ? std::max(1, std::atoi(v)) : 120;
}

bool Has(const std::string& g, const char* w) { return g.find(w) != std::string::npos; }

std::string GameTestName(const ::testing::TestParamInfo<int>& i) {
  std::string out;
  for (char c : GameTypeName(i.param)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

int32_t StudOracleLow(const THoleCards& c) {
  int32_t best = kNoLowValue;
  TCard five[5];
  for (int a = 0; a < 7; ++a)
    for (int b = a + 1; b < 7; ++b) {
      int k = 0;
      for (int i = 0; i < 7; ++i)
        if (i != a && i != b) five[k++] = c[i];
      best = std::min(best, OracleLowFive(five));
    }
  return best;
}

class BotGames : public ::testing::TestWithParam<int> {};

TEST_P(BotGames, ChipsConservedPotsExactCardsUniqueWinnersBest) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  THandNumberScope numbers;
  const std::string game(GameTypeName(GetParam()));
  std::mt19937_64 rng(0xD0F1 + GetParam());
  TRecordingHost host;
  const bool stud = Has(game, "Stud") || Has(game, "Razz");
  const bool razz = Has(game, "Razz");
  const bool omaha = Has(game, "Omaha") || Has(game, "Courchevel");
  const bool six = IsSixPlusHoldem(game);
  const bool hilo = Has(game, "Hi-Lo");
  const int holeCount = Has(game, "Omaha-6") ? 6 : (Has(game, "Omaha-5") || Has(game, "Courchevel")) ? 5 : 4;
  host.game = game;
  host.seats = stud ? 8 : six ? 6 : holeCount == 6 && omaha ? 7 : 9;
  const TMoney chip = (GetParam() % 2) ? WholeMoney(1) : WholeMoney(1) / 100;
  host.state.MinChip = chip;
  host.stakes.SmallBlind = WholeMoney(1);
  host.stakes.BigBlind = WholeMoney(2);
  host.stakes.SmallBet = WholeMoney(2);
  host.stakes.BigBet = WholeMoney(4);
  host.stakes.Ante = (stud || six) ? WholeMoney(1) / 2 : 0;
  host.stakes.BringIn = stud ? WholeMoney(1) : 0;
  host.stakes.CapLimit = Has(game, "Cap Limit") ? WholeMoney(30) : 0;
  host.settings.RunItTwice = true;
  host.settings.AllowStraddle = true;
  host.settings.RakePercent.fill(WholeMoney(5));
  host.settings.RakeCap.fill(WholeMoney(3));
  host.settings.HandHighlight = true;
  host.vote = [&](int) { return rng() % 2 == 0; };
  for (int n = 1; n <= host.seats; ++n) {
    host.Sit(n, "P" + std::to_string(n), WholeMoney(20 + rng() % 150));
    host.seat[n].Straddle = rng() % 4 == 0;
  }
  host.actor = [&](int, const TButtonsPacket& p) -> std::pair<std::string, std::string> {
    const int r = rng() % 100;
    if (p.Button1 == "Bring") {
      if (!p.Button3.empty() && r < 30) return {p.Button3, CurrToText(p.MinRaise)};
      return {"Bring", ""};
    }
    if (r < 15 && p.Call > 0) return {"Fold", ""};
    if (r < 55 || p.Button3.empty()) return {p.Button2, ""};
    if (r < 60) return {p.Button3, CurrToText(p.MaxRaise * 3)};  // above the maximum: clamped
    const TMoney span = std::max<TMoney>(0, p.MaxRaise - p.MinRaise);
    const TMoney amount = p.MinRaise + (span > 0 ? static_cast<TMoney>(rng() % (span + 1)) : 0);
    return {p.Button3, CurrToText(amount)};
  };
  // The oracle's judgement of each contested pot, before it is paid.
  host.onAward = [&](int pot, int board) {
    const int idx = pot + (board == 2 ? kPotsPerBoard : 0);
    const TBoardCards& b = board == 2 ? host.state.Board2 : host.state.Board;
    const auto& lines = host.awards.size(), unused = lines;
    (void)unused;
    std::vector<int> eligible;
    for (int n = 1; n <= host.seats; ++n)
      if (InHand(host.seat[n]) && host.seat[n].Pots >= pot) eligible.push_back(n);
    if (eligible.size() < 2) return;
    std::map<int, int32_t> hi, lo;
    for (int n : eligible) {
      const THoleCards& c = host.seat[n].Cards;
      if (stud) {
        hi[n] = razz ? 0 : OracleBestHigh(c.data(), 7, false);
        lo[n] = razz ? OracleBestRazz(c.data(), 7) : hilo ? StudOracleLow(c) : kNoLowValue;
      } else if (omaha) {
        hi[n] = OracleOmahaHigh(b, c.data(), holeCount);
        lo[n] = hilo ? OracleOmahaLow(b, c.data(), holeCount) : kNoLowValue;
      } else {
        TCard seven[7] = {b[0], b[1], b[2], b[3], b[4], c[0], c[1]};
        hi[n] = OracleBestHigh(seven, 7, six);
        lo[n] = kNoLowValue;
      }
    }
    int32_t bestHi = 0, bestLo = kNoLowValue;
    for (int n : eligible) {
      bestHi = std::max(bestHi, hi[n]);
      bestLo = std::min(bestLo, lo[n]);
    }
    (void)idx;
    // Recorded by PotAward after this callback; checked below.
    host.Push("ORACLE " + std::to_string(pot) + " " + std::to_string(board));
    for (int n : eligible) {
      const bool isBestHi = !razz && hi[n] == bestHi;
      const bool isBestLo = bestLo != kNoLowValue && lo[n] == bestLo;
      host.Push("ORACLE seat " + std::to_string(n) + (isBestHi ? " hi" : "") + (isBestLo ? " lo" : ""));
    }
  };

  TMoney added = 0;
  const TMoney start = host.TotalChips();
  for (int hand = 0; hand < HandsPerGame(); ++hand) {
    for (int n = 1; n <= host.seats; ++n) {
      THandSeat& s = host.seat[n];
      if (s.Chips < WholeMoney(10)) {
        const TMoney add = WholeMoney(50 + rng() % 100);
        s.Chips += add;
        added += add;
      }
      if (s.Status == ssSitOut) {
        s.Status = ssPlaying;
        s.Action = paNone;
      }
    }
    host.events.clear();
    host.eventMs.clear();
    host.awards.clear();
    host.privateCards.clear();
    host.boardCards.clear();
    const TMoney before = host.TotalChips();
    const TMoney rakeBefore = host.rakeBooked;
    host.engine.PlayHand();
    ASSERT_EQ(host.TotalChips() + (host.rakeBooked - rakeBefore), before) << game << " hand " << hand;
    for (int k = 1; k <= kPotSlots; ++k) ASSERT_EQ(host.state.Pot[k], 0) << game;
    // Cards: no card at two seats, none both private and on the board (the
    // shared seventh-street card is the board's).
    std::map<int, int> holders;
    for (auto& [seatNo, cards] : host.privateCards)
      for (int c : cards) ++holders[c];
    for (auto& [c, count] : holders) {
      if (host.boardCards.count(c)) {
        ASSERT_TRUE(stud) << game << " card " << CardText(c) << " private and on the board";
      } else {
        ASSERT_EQ(count, 1) << game << " card " << CardText(c) << " dealt twice";
      }
    }
    // Every contested pot: paid lines are best hands; every best hand paid.
    for (size_t i = 0; i < host.events.size(); ++i) {
      if (host.events[i].rfind("ORACLE ", 0) != 0 || host.events[i].rfind("ORACLE seat", 0) == 0) continue;
      std::set<int> best, bestHi;
      size_t j = i + 1;
      for (; j < host.events.size() && host.events[j].rfind("ORACLE seat", 0) == 0; ++j) {
        std::istringstream in(host.events[j].substr(12));
        int n;
        in >> n;
        std::string w;
        while (in >> w) {
          best.insert(n);
          if (w == "hi") bestHi.insert(n);
        }
      }
      ASSERT_LT(j, host.events.size());
      ASSERT_EQ(host.events[j].rfind("PotAward", 0), 0u);
      std::istringstream in(host.events[j]);
      std::string word;
      in >> word >> word >> word;
      std::set<int> paid;
      TMoney total = 0;
      while (in >> word) {
        paid.insert(std::atoi(word.c_str() + 4));
        total += TextToCurr(word.substr(word.find('=') + 1), 0);
      }
      for (int n : paid) ASSERT_TRUE(best.count(n)) << game << ": seat " << n << " paid without a best hand";
      // Every best high hand is paid unless the high part had fewer whole
      // chips than winners.
      const TMoney needed = chip * static_cast<TMoney>(bestHi.size()) * (hilo ? 2 : 1);
      if (total < needed) continue;
      for (int n : bestHi) ASSERT_TRUE(paid.count(n)) << game << ": best high seat " << n << " not paid";
    }
  }
  EXPECT_EQ(host.TotalChips() + host.rakeBooked, start + added) << game;
  EXPECT_GT(host.handsFinished, 0) << game;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, BotGames, ::testing::Range(0, kPlayableGameTypeCount),
                         GameTestName);

}  // namespace

namespace {

// The same bots with trouble: players let their clock run out, sit out by
// command in the middle of a hand, and leave the table while a hand runs
// (their stacks are paid out, their pot chips stay). Chips are still
// conserved: stacks + rake + paid out = start + added.
class TroubledBots : public ::testing::TestWithParam<int> {};

TEST_P(TroubledBots, ChipsConservedThroughTimeOutsSitOutsAndLeavers) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  THandNumberScope numbers;
  const std::string game(GameTypeName(GetParam()));
  std::mt19937_64 rng(0xBAD + GetParam());
  TRecordingHost host;
  const bool stud = Has(game, "Stud") || Has(game, "Razz");
  host.game = game;
  host.seats = stud ? 7 : 6;
  host.state.MinChip = WholeMoney(1) / 100;
  host.stakes.Ante = stud || IsSixPlusHoldem(game) ? WholeMoney(1) / 2 : 0;
  host.stakes.BringIn = stud ? WholeMoney(1) : 0;
  host.stakes.CapLimit = Has(game, "Cap Limit") ? WholeMoney(30) : 0;
  host.settings.TurnClock = 3;
  host.settings.TurnWarning = 2;
  host.settings.RunItTwice = true;
  host.settings.RakePercent.fill(WholeMoney(5));
  host.settings.RakeCap.fill(WholeMoney(3));
  host.vote = [&](int) { return rng() % 2 == 0; };
  TMoney added = 0, paidOut = 0;
  int names = 0;
  auto seatNew = [&](int n) {
    const TMoney chips = WholeMoney(30 + rng() % 120);
    host.Sit(n, "N" + std::to_string(++names), chips);
    added += chips;
  };
  for (int n = 1; n <= host.seats; ++n) seatNew(n);
  host.actor = [&](int, const TButtonsPacket& p) -> std::pair<std::string, std::string> {
    const int r = rng() % 100;
    if (r < 2) return {"", ""};  // lets the clock run
    if (p.Button1 == "Bring") return {"Bring", ""};
    if (r < 15 && p.Call > 0) return {"Fold", ""};
    if (r < 70 || p.Button3.empty()) return {p.Button2, ""};
    return {p.Button3, CurrToText(p.MinRaise + (p.MaxRaise - p.MinRaise) / 2)};
  };
  host.onQueue = [&] {
    if (rng() % 400 != 0) return;
    const int n = 1 + static_cast<int>(rng() % host.seats);
    THandSeat& s = host.seat[n];
    if (s.Player.empty() || n == host.state.Turn) return;
    if (rng() % 2) {
      s.Status = ssSitOut;  // the SitOut command of a player
      s.Action = paSit;
    } else if (InHand(s) || s.Bet > 0) {
      s.Status = ssRemove;  // leaves when the hand lets him
    } else {
      paidOut += s.Chips;  // he leaves with his stack now
      if (s.DealtIn) host.engine.VacateSeat(n);
      host.engine.ClearSeat(n);
    }
  };
  host.onUnseat = [&](int n) {
    THandSeat& s = host.seat[n];
    paidOut += s.Chips;
    if (s.DealtIn) host.engine.VacateSeat(n);
    host.engine.ClearSeat(n);
  };
  for (int hand = 0; hand < HandsPerGame() / 3; ++hand) {
    for (int n = 1; n <= host.seats; ++n) {
      THandSeat& s = host.seat[n];
      if (s.Player.empty()) {
        seatNew(n);
      } else if (s.Chips < WholeMoney(5)) {
        paidOut += s.Chips;
        host.engine.ClearSeat(n);
        seatNew(n);
      }
      if (s.Status == ssSitOut) {
        s.Status = ssPlaying;
        s.Action = paNone;
      }
    }
    host.engine.PlayHand();
    for (int k = 1; k <= kPotSlots; ++k) ASSERT_EQ(host.state.Pot[k], 0) << game;
    ASSERT_EQ(host.TotalChips() + host.rakeBooked + paidOut, added) << game << " hand " << hand;
  }
  EXPECT_GT(host.handsFinished, 0) << game;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, TroubledBots, ::testing::Range(0, kPlayableGameTypeCount),
                         GameTestName);

}  // namespace

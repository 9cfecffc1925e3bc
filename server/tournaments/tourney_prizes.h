// The prize arithmetic of a tournament run as a pure function, so the
// tournament, its tests and the benchmark share one computation.
//
// Percentages are read as exact hundredths, each share is computed in 128-bit
// integers and rounded half to even, and no structure fills more than 1000
// places. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/money.h"

inline constexpr int kPrizePlacesMax = 1000;

struct TPrizeInputs {
  TMoney BuyIn = 0, Bounty = 0, RebuyCost = 0, PrizeBonus = 0;
  TMoney MinPrize = kMoneyUnit;  // 0.01 (100) or 1 (10000)
  std::string MultiplyBonus = "No";
  std::string Payout;
  std::string PayoutTickets;
  std::string AutoChop = "No";
  bool TicketRequired = false, TicketFunded = false;
  int Entrants = 0, NoShowCount = 0, NoShowTickets = 0, PreviousTickets = 0, TicketPlayers = 0;
  int RebuyCount = 0, AddOnCount = 0;
};

struct TPrizeResult {
  TMoney PrizePool = 0;
  TMoney NetBonus = 0;
  int PrizePlaces = 0;
  int ChopCount = 0;
  std::array<TMoney, kPrizePlacesMax + 1> Prizes{};  // 1..1000
  std::vector<std::string> TicketPrizes;
};

// Fills Out from In (Out.Prizes entirely rewritten).
void CalcPrizes(const TPrizeInputs& In, TPrizeResult& Out);

// Round(Value / Unit) with halves to even. REQUIRES: Unit > 0.
int64_t RoundDivEven(__int128 Value, __int128 Unit);

// The equal share of Remaining among N players, cut down to MinPrize:
// (round(Remaining / MinPrize) div N) * MinPrize; 0 when N < 1.
TMoney EqualShare(TMoney Remaining, int N, TMoney MinPrize);

// A rebuy tournament's field for the chip-ledger tests, on TableEnv's
// tournament: rebuys at 10+1 up to the starting stack, add-ons, blind
// levels, entrants with accounts to pay for what they buy, and the sums the
// tests compare (the house's accounts, the chips the field holds).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace tabletest {

// Players plus house: every balance the house keeps, players' included.
inline TMoney HouseTotal() {
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

// Seats a table, the starting stack, rebuys (MaxRebuys -1: no limit) and
// add-ons of AddOnChips, both periods for the caller to open, on the levels
// given (blinds and antes, one entry a level), a one-second turn clock.
inline void RebuySettings(TTournament& T, int Seats, int64_t StartingChips, int64_t AddOnChips, int MaxRebuys,
                          std::vector<TMoney> SB, std::vector<TMoney> BB, std::vector<TMoney> Ante) {
  T.SetTurnClock(1);
  T.SetLevel(1);
  T.SetSeatsPerTable(Seats);
  T.SetStartingChips(static_cast<int32_t>(StartingChips));
  T.SetRebuyCost(WholeMoney(10));
  T.SetRebuyFee(WholeMoney(1));
  T.SetRebuyThreshold(static_cast<int32_t>(StartingChips));
  T.SetMaxRebuys(MaxRebuys);
  T.SetAddOnChips(static_cast<int32_t>(AddOnChips));
  T.SetPrimaryCurrency(true);
  TWriteGuard g(T.TrnyLock());
  T.MaxLevel = static_cast<int32_t>(SB.size());
  T.SmallBlinds = std::move(SB);
  T.BigBlinds = std::move(BB);
  T.Antes = std::move(Ante);
  T.MinPrize = kMoneyUnit;
}

// An entrant holding Chips, playing, with an account of 1000 to buy from.
inline TTourneyPlayer* FundedEntrant(TableEnv& Env, const std::string& Name, int64_t Chips) {
  auto* a = new TAccountData(Name);
  EXPECT_TRUE(AccountList.AddKeyObject(Name, a));
  SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
  TTourneyPlayer* p = Env.Entrant(Name, Chips);
  p->LastChips = Chips;
  p->Status = ssPlaying;
  return p;
}

// Seats P at Table's seat Seat.
inline void SeatAt(TTourneyTableImpl& Table, int Seat, TTourneyPlayer* P) {
  P->TableNum = Table.TableNum();
  P->SeatNum = Seat;
  Table.AssignSeat(Seat, P);
}

// The field of Entrants starts: its prize pool and the entrants marked running.
inline void StartField(TTournament& T, int Entrants) {
  T.SetEntrants(Entrants);
  T.SetPayout("1-1000,50,30,20");
  T.CalcPrizePool(true);
  T.MarkEntrantsRunning();
}

// The chips every entrant holds, in play or finished. REQUIRES: the lock.
inline int64_t HeldChips(TTournament& T) DV_REQUIRES_SHARED(T.TrnyLock()) {
  int64_t held = 0;
  for (const auto* list : {&T.PlayerList, &T.FinishedList})
    for (const auto& p : *list) held += p->Chips;
  return held;
}

// The chips issued: the starting stacks, and every rebuy and add-on taken.
inline int64_t IssuedChips(TTournament& T, int Entrants) {
  return (int64_t{Entrants} + T.RebuyCount()) * T.StartingChips() + int64_t{T.AddOnCount()} * T.AddOnChips();
}

}  // namespace tabletest

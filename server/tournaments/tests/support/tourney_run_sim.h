// Test helpers that stand in for the start of a run and for hands: the
// registration list seated on fake tables as the start would seat it, and
// a bust of chosen players as a table would report it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"

// Seats everyone on the registration list at tables 1..n (dealt in turn),
// empties the list and the TReg lines, opens late registration.
inline void SimStartRun(TTournament& T, std::vector<std::shared_ptr<TFakeTourneyTable>>& Tables) {
  TWriteGuard g(T.TrnyLock());
  const int n = static_cast<int>(T.Waiting.Count());
  const int seats = T.SeatsPerTable();
  const int count = std::max(1, (n + seats - 1) / seats);
  for (int k = 1; k <= count; ++k) {
    auto t = std::make_shared<TFakeTourneyTable>(T.GameID(), k);
    T.Table[static_cast<size_t>(k)] = t;
    T.ActiveTables.push_back(t.get());
    Tables.push_back(t);
  }
  T.Tables = count;
  for (int i = 0; i < n; ++i) {
    auto p = std::make_unique<TTourneyPlayer>(T.Waiting.Names(static_cast<size_t>(i)), 0);
    p->Chips = p->LastChips = T.StartingChips();
    p->OwnBounty = T.Bounty();
    if (T.PlayerPaid(p->Player)) p->PaidChips = T.BuyIn() + T.EntryFee();
    p->PaidTicket = T.TicketPlayers.IndexOf(p->Player) >= 0;
    auto& table = *Tables[static_cast<size_t>(i % count)];
    p->TableNum = table.TableNum();
    for (int s = 1; s <= seats; ++s)
      if (table.SeatEmpty(s)) {
        p->SeatNum = s;
        break;
      }
    table.AssignSeat(p->SeatNum, p.get());
    T.PlayerList.push_back(std::move(p));
  }
  T.Waiting.Clear();
  T.CrashRegList.Clear();
  T.SetEntrants(n);
  T.SetUniques(n);
  T.CalcPrizePool(false);
  T.SetGameStatus(tsPlaying);
  T.SetLateRegPeriod(true);
  SortTables(T);
}

// The players of Table's next hand, from the SeatList its BalanceTables
// returned: those still seated at Table. A player this balancing handed to
// another table may be handed back (that table evened or broke itself) before
// the caller looks: his TableNum names Table again, but he waits in Table's
// queue, out of this hand, until Table's next balancing seats him. Only
// Table's own thread seats or unseats its players, so the answer holds until
// that thread calls the tournament again.
inline std::vector<TTourneyPlayer*> HandPlayers(TFakeTourneyTable& Table, const std::vector<TTourneyPlayer*>& SeatList) {
  std::vector<TTourneyPlayer*> out;
  for (auto* p : SeatList)
    if (Table.Holds(p)) out.push_back(p);
  return out;
}

// Busts Players (chips before the hand kept in LastChips) at Table, as the
// table reports the players out of one hand: each must sit at Table (a table
// only deals to its seats); one who does not is a fault of the caller, and is
// left in play.
inline void SimBust(TTournament& T, TFakeTourneyTable& Table, const std::vector<TTourneyPlayer*>& Players) {
  std::vector<TTourneyPlayer*> out;
  {
    TWriteGuard g(T.TrnyLock());
    for (auto* p : Players) {
      if (!Table.Holds(p)) {
        ADD_FAILURE() << p->Player << " is busted at table " << Table.TableNum() << " but sits in none of its seats (table "
                      << p->TableNum << ", seat " << p->SeatNum << ")";
        continue;
      }
      Table.ClearSeat(p->SeatNum);
      p->Chips = 0;
      out.push_back(p);
    }
  }
  if (!out.empty()) UnseatPlayers(T, out);
}

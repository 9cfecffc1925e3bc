// Balancing, shoot-out rounds, no-shows, players out and the chip ranking
// (see the header for the locking rules).
#include "server/tournaments/tourney_balancing.h"

#include <algorithm>
#include <utility>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/random_source.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_notices.h"
#include "server/tournaments/tourney_prizes.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_sends.h"
#include "shared/text_case.h"

namespace {

// The table counts of one sort, reused so a steady balancing allocates
// nothing (one buffer per table thread).
thread_local std::vector<std::pair<int, TTourneyTable*>> tSortBuffer;

int Count(const TTourneyTable* Table) { return Table->Players(false); }

// Takes the table out of play but not out of T.Table, so its slot stays filled and
// OpenLateEntryTable can bring the same object back later.
void RemoveActive(TTournament& T, TTourneyTable* Table) DV_REQUIRES(T.TrnyLock()) {
  auto& a = T.ActiveTables;
  a.erase(std::remove(a.begin(), a.end(), Table), a.end());
}

bool IsActive(const TTournament& T, const TTourneyTable* Table) DV_REQUIRES_SHARED(T.TrnyLock()) {
  return std::find(T.ActiveTables.begin(), T.ActiveTables.end(), Table) != T.ActiveTables.end();
}

// Gives the final table its graphic, or leaves it to the end of late
// registration. REQUIRES: the write lock.
void FinalTableGraphic(TTournament& T) DV_REQUIRES(T.TrnyLock()) {
  if (T.ActiveTables.size() != 1) return;
  // While late entries can still open a second table, this one may not be the last. The flag
  // defers the graphic, and OpenLateEntryTable clears it when it puts another table into play.
  if (T.LateRegPeriod()) {
    T.SetFinalAfterLate(true);
    return;
  }
  const std::string final = T.GraphicFinalID();
  if (T.GraphicID() == final) return;
  TTourneyTable* t = T.ActiveTables.front();
  t->SetGraphicID(final);
  std::string id = t->GetTableID();
  // Sending is queued so that it runs from FlushNotices. The lambda owns copies of both strings
  // because it outlives this call.
  T.QueueNotice([id, final] { SendTableImage(id, "T", final); });
}

// Moves P from Table to the shortest active table. REQUIRES: the write lock.
void MoveToShortest(TTournament& T, TTourneyTable& Table, TTourneyPlayer* P) DV_REQUIRES(T.TrnyLock()) {
  // Relies on ActiveTables being non-empty and sorted, so that back() is the shortest table. The
  // SortTables call at the end restores that order for the next player moved.
  TTourneyTable* dest = T.ActiveTables.back();
  // Seat 0 means the player is queued but not yet seated, so there is no seat to clear.
  if (P->SeatNum > 0) Table.ClearSeat(P->SeatNum);
  P->TableLast = P->TableNum;
  P->TableNum = dest->TableNum();
  // With no seat yet, he waits in the new table's queue until that table collects its players.
  P->SeatNum = 0;
  dest->AddNewPlayer(P);
  SortTables(T);
}

// Moves an entrant from PlayerList to the end of FinishedList and tells his
// session he no longer sits here. REQUIRES: the write lock.
void MoveToFinished(TTournament& T, TTourneyPlayer* P) DV_REQUIRES(T.TrnyLock()) {
  // PlayerList owns the entrants. Moving the owner to FinishedList keeps the object alive, so P
  // and other raw pointers to it remain valid, including for the reads after the erase.
  auto it = std::find_if(T.PlayerList.begin(), T.PlayerList.end(), [P](const auto& u) { return u.get() == P; });
  if (it == T.PlayerList.end()) return;
  T.FinishedList.push_back(std::move(*it));
  T.PlayerList.erase(it);
  std::string name = P->Player, id = T.GameID();
  T.QueueNotice([name, id] { TourneySends()->SittingRemove(name, id); });
}

}  // namespace

// Fullest table first, ties by lower number. Tables 3, 5 and 2 with 9, 7 and 7 players sort as 3,
// 2, 5, so front() is the fullest and back() the one to fill or break next.
bool CompareTables(int CountA, int NumA, int CountB, int NumB) {
  if (CountA != CountB) return CountA > CountB;
  return NumA < NumB;
}

// Ranks by LastChips, the stack last published under the lock, because Chips can change on a
// table's thread in the meantime. Equal stacks are ordered by name so the ranking does not
// flicker.
bool ComparePlayerRank(const TTourneyPlayer& A, const TTourneyPlayer& B) {
  if (A.LastChips != B.LastChips) return A.LastChips > B.LastChips;
  return CompareText(A.Player, B.Player) < 0;
}

// Whoever comes first here gets the worse place: the smaller stack, then the lower LastPosition.
// With 10 players left and two going out on 500 and 1200 chips, they finish 10th and 9th.
bool CompareFinishOrder(const TTourneyPlayer& A, const TTourneyPlayer& B) {
  if (A.LastChips != B.LastChips) return A.LastChips < B.LastChips;
  return A.LastPosition < B.LastPosition;
}

void SortTables(TTournament& T) {
  auto& buf = tSortBuffer;
  buf.clear();
  // Each count is read once before sorting, so the comparisons all work on the same fixed numbers.
  for (TTourneyTable* t : T.ActiveTables) buf.emplace_back(Count(t), t);
  std::sort(buf.begin(), buf.end(), [](const auto& a, const auto& b) {
    return CompareTables(a.first, a.second->TableNum(), b.first, b.second->TableNum());
  });
  for (size_t i = 0; i < buf.size(); ++i) T.ActiveTables[i] = buf[i].second;
}

void SortPlayerList(TTournament& T) {
  std::stable_sort(T.PlayerList.begin(), T.PlayerList.end(),
                   [](const auto& a, const auto& b) { return ComparePlayerRank(*a, *b); });
}

// Makes the same search as OpenLateEntryTable without opening anything, so the two must change
// together. It still reorders ActiveTables, and a true answer is no guarantee, since MakeTable may
// yet return null.
bool LateEntryHasTable(TTournament& T) {
  SortTables(T);
  if (!T.ActiveTables.empty() && Count(T.ActiveTables.back()) < T.SeatsPerTable()) return true;
  for (int n = 1; n <= kMaxTables; ++n) {
    const auto& slot = T.Table[static_cast<size_t>(n)];
    if (!slot) return static_cast<bool>(TourneyTableHooks().MakeTable);
    if (!IsActive(T, slot.get())) return true;
  }
  return false;
}

TTourneyTable* OpenLateEntryTable(TTournament& T) {
  SortTables(T);
  // After the sort, a full back() means that all active tables are full. With 9 seats and counts
  // 9, 9, 8 the last table is returned; with 9, 9, 9 the search goes on to the lowest slot that is
  // empty or out of play.
  if (!T.ActiveTables.empty() && Count(T.ActiveTables.back()) < T.SeatsPerTable()) return T.ActiveTables.back();
  for (int n = 1; n <= kMaxTables; ++n) {
    auto& slot = T.Table[static_cast<size_t>(n)];
    if (!slot) {
      if (!TourneyTableHooks().MakeTable) return nullptr;
      slot = TourneyTableHooks().MakeTable(T, n);
      if (!slot) return nullptr;
      // The graphic and the packet are set before the thread starts, so the table does not begin
      // running without them.
      slot->SetGraphicID(T.GraphicID());
      slot->SetTablePacket();
      slot->StartThread();
      // Tables holds the highest table number created so far. NextRound uses it as the upper limit
      // for the tables it fills.
      T.Tables = std::max(T.Tables, n);
    } else if (IsActive(T, slot.get())) {
      continue;
    }
    T.ActiveTables.push_back(slot.get());
    T.SetFinalAfterLate(false);
    SortTables(T);
    return slot.get();
  }
  return nullptr;
}

void OfferICMChop(TTournament& T) {
  // No offer once fewer than two players are left: a chop needs two, and
  // the last ones out of a chop or a win must not reopen it.
  if (T.ICMChopOK() || T.PrizePool <= 0 || T.PlayerChopMax() < T.PlayersRemaining() || T.PlayersRemaining() < 2)
    return;
  // The flag makes later calls return at the test above, so the offer is not repeated while it
  // stays set.
  T.SetICMChopOK(true);
  if (!T.ActiveTables.empty()) T.ActiveTables.front()->ICMChopUpdate();
}

namespace {

// Answers whether any player left the table.
bool MoveFromTable(TTournament& T, TTourneyTable& Table, const std::vector<TTourneyPlayer*>& SeatList)
    DV_REQUIRES(T.TrnyLock()) {
  // The table must still be in play, and there must be another one to receive its players.
  if (T.ActiveTables.size() < 2 || !IsActive(T, &Table)) return false;
  SortTables(T);
  bool moved = false;
  const int seats = std::max(T.SeatsPerTable(), 1);
  const int remaining = static_cast<int>(T.PlayerList.size());
  // Division rounded up: 19 players at 9 seats need (19 + 8) / 9 = 3 tables, while 18 need 2.
  const int needed = (remaining + seats - 1) / seats;
  const int active = static_cast<int>(T.ActiveTables.size());
  if (needed < active) {
    // Only the shortest table breaks, itself, before its own next hand.
    if (T.ActiveTables.back() != &Table) return false;
    // Removed before anyone moves, so that back() is one of the other tables. Each move then
    // re-sorts them: three tables of 6 with 9 seats become 9 and 9, the six players going
    // alternately to each.
    RemoveActive(T, &Table);
    for (TTourneyPlayer* p : SeatList) {
      if (T.ActiveTables.empty()) break;
      MoveToShortest(T, Table, p);
      moved = true;
    }
    FinalTableGraphic(T);
  } else {
    // The average is rounded down. With 25 players at tables of 10, 8 and 7 it is 8: the table of
    // 10 moves one player, giving 9, 8, 8, and then stops because 9 is less than 8 + 2. Requiring
    // a gap of two prevents moves that would merely swap which table is longer.
    const int avg = remaining / active;
    for (TTourneyPlayer* p : SeatList) {
      TTourneyTable* shortest = T.ActiveTables.back();
      const int mine = Count(&Table);
      if (shortest == &Table || mine <= avg || mine < Count(shortest) + 2) break;
      MoveToShortest(T, Table, p);
      moved = true;
    }
  }
  return moved;
}

}  // namespace

// SeatList is refilled here and is not trimmed afterwards, so on return it still includes players
// who have just been moved to another table.
void BalanceTables(TTournament& T, TTourneyTable& Table, std::vector<TTourneyPlayer*>& SeatList) {
  bool moved = false;
  {
    TWriteGuard g(T.TrnyLock());
    SeatList.clear();
    // Seating the players queued here, under the lock, queues what their
    // sessions are told (the table opened at them): the flush below sends it
    // on every path, before this table deals them a hand, or a moved player's
    // clicks at his new table would be refused until somebody else flushed.
    Table.GetPlayerList(SeatList);
    moved = MoveFromTable(T, Table, SeatList);
  }
  T.FlushNotices();
  if (moved) {
    Table.SetTablePacket();
    SendTable(Table.GetTableID(), "T", false);
  }
}

// Takes one finished table out of the shoot-out round. The call that removes the last active table
// also shuffles the winners, seats them and starts the next round, all under a single hold of the
// write lock.
void NextRound(TTournament& T, TTourneyTable& TTab, TTourneyPlayer& Seat) {
  bool left = false, setUp = false;
  {
    TWriteGuard g(T.TrnyLock());
    // A winner of 0 means the table is still playing, and nobody leaves until all active tables
    // have one. Tables that left earlier are no longer in the list, so resetting their winner does
    // not block the rest.
    for (TTourneyTable* t : T.ActiveTables)
      if (t->RoundWinner() == 0) return;
    if (!IsActive(T, &TTab)) return;
    RemoveActive(T, &TTab);
    left = true;
    TTab.SetRoundWinner(0);
    if (Seat.SeatNum > 0) TTab.ClearSeat(Seat.SeatNum);
    Seat.SeatNum = 0;
    // Kept so that the seating step can tell whether the player changes table and which table
    // should announce it.
    Seat.TableLast = Seat.TableNum;
    if (T.ActiveTables.empty()) {
      setUp = true;
      // The status is saved, set to paused while the seats are filled, and restored as the last
      // step under the lock.
      const TTrnyStatus status = T.GameStatus();
      T.SetGameStatus(tsPaused);
      // The round winners, shuffled.
      auto& list = T.PlayerList;
      // Walks down from the end, swapping each entry with one at or before it. An entry may be
      // swapped with itself, which an even shuffle needs.
      for (size_t i = list.size(); i > 1; --i)
        std::swap(list[i - 1], list[static_cast<size_t>(RandomBelow(static_cast<int>(i)))]);
      const int n = static_cast<int>(list.size());
      const int seats = std::max(T.SeatsPerTable(), 1);
      // As many tables as the winners need, limited to those that exist: 20 winners at 9 seats
      // give 3.
      const int tables = std::min((n + seats - 1) / seats, T.Tables);
      T.GameListIndex = 0;
      int free = seats;
      for (int i = 0; i < n && tables > 0; ++i) {
        // Players are dealt round the tables in turn, so sizes differ by at most one: 20 winners
        // at 3 tables sit 7, 7 and 6.
        const int num = i % tables + 1;
        TTourneyTable* table = T.Table[static_cast<size_t>(num)].get();
        if (!table) continue;
        // Picks the r-th empty seat, counting from 0. With seats 1 and 4 taken and r = 2, the scan
        // passes 2 and 3 and stops at 5.
        int r = RandomBelow(free);
        int seat = 0;
        for (int s = 1; s <= seats; ++s) {
          if (!table->SeatEmpty(s)) continue;
          if (r-- == 0) {
            seat = s;
            break;
          }
        }
        if (seat == 0) continue;  // not reachable: every table of the round starts empty
        TTourneyPlayer* p = list[static_cast<size_t>(i)].get();
        // Both stacks are reset together, so the ranking and the packets do not show chips from
        // the previous round.
        p->Chips = p->LastChips = T.StartingChips();
        p->Added = 0;
        p->SeatNum = seat;
        p->TableNum = num;
        if (p->TableLast != num && p->TableLast >= 1 && p->TableLast <= T.Tables &&
            T.Table[static_cast<size_t>(p->TableLast)])
          // Announced after the lock: the table sends to sessions.
          T.QueueNotice([from = T.Table[static_cast<size_t>(p->TableLast)], name = p->Player, num] {
            from->AnnounceMove(name, num);
          });
        table->AssignSeat(seat, p);
        std::string name = p->Player, id = table->GetTableID();
        T.QueueNotice([name, id] { SendSitOut(name, id, "T", true); });
        // Once the last table has its player, each table has one seat fewer for the next pass, so
        // the random range shrinks with it.
        if (num == tables) --free;
      }
      // The list is rebuilt after all seats are assigned, so each packet shows the complete table.
      for (int k = 1; k <= tables; ++k) {
        TTourneyTable* table = T.Table[static_cast<size_t>(k)].get();
        if (!table) continue;
        T.ActiveTables.push_back(table);
        table->SetTablePacket();
        std::string id = table->GetTableID();
        T.QueueNotice([id] {
          SendTable(id, "T", false);
          SendTableWaitStatus(id, "T");
        });
      }
      if (T.ActiveTables.size() == 1) {
        FinalTableGraphic(T);
        OfferICMChop(T);
      }
      T.SetLevelStart(TickCount32());
      T.SetLevel(1);
      QueueSystemChat(T, lkDealerNewShootout, {});
      T.SetGameStatus(status);
    }
  }
  T.FlushNotices();
  if (left) {
    TTab.SetTablePacket();
    SendTable(TTab.GetTableID(), "T", false);
  }
  if (setUp) T.SetPlayerPacket();
}

int NoShowsLeft(const TTournament& T) {
  TReadGuard g(T.TrnyLock());
  int n = 0;
  for (const auto& p : T.PlayerList) n += p->NoShow;
  return n;
}

void ProcessNoShows(TTournament& T, TTourneyTable& Table, std::vector<TTourneyPlayer*>& SeatList) {
  bool removed = false, finished = false;
  int count = 0;
  std::string id;
  {
    TWriteGuard g(T.TrnyLock());
    id = T.GameID();
    if (T.MoneyPaid()) {
      T.SetEjectNoShows(false);
      return;
    }
    SeatList.clear();
    Table.GetNoShowList(SeatList);
    // Taken before the loop because MoveToFinished shrinks PlayerList. With 50 players left, three
    // no-shows are placed 50, 49 and 48.
    const int remaining = static_cast<int>(T.PlayerList.size());
    const bool primary = T.PrimaryCurrency();
    (void)primary;
    for (size_t i = 0; i < SeatList.size(); ++i) {
      TTourneyPlayer* p = SeatList[i];
      p->Removed = true;
      p->KO = "[removed]";
      p->Place = remaining - static_cast<int>(i);
      T.SetNoShowChips(T.NoShowChips() + p->Chips);
      T.SetNoShowCount(T.NoShowCount() + 1);
      if (T.TicketPlayers.IndexOf(p->Player) >= 0) T.SetNoShowTickets(T.NoShowTickets() + 1);
      // Read before he leaves PlayerList, and passed on to the refund below.
      const bool paid = T.PlayerPaid(p->Player);
      MoveToFinished(T, p);
      // The pool without him before his refund's booking carries the state.
      T.CalcPrizePool(false);
      TMoney refunded = 0;
      // If the account no longer exists, nothing is refunded, but the player is still removed.
      if (auto a = AccountList.GetKeyObject<TAccountData>(p->Player))
        refunded = RefundEntryMoney(T, *a, p->Player, paid, id + " removed", p->Player + " removed from " + id);
      // What went back, not the price: a ticket entry got nothing back.
      p->PaidChips -= refunded;
      if (p->SeatNum > 0) Table.ClearSeat(p->SeatNum);
      removed = true;
    }
    // A table that still has players has a new count and must be re-sorted; an emptied one goes
    // out of play.
    if (Table.Players(false) > 0)
      SortTables(T);
    else
      RemoveActive(T, &Table);
    if (removed) {
      T.CalcPrizePool(false);
      T.SetInfoPacket(false);
    }
    int left = 0;
    for (const auto& p : T.PlayerList) left += p->NoShow;
    // Counts no-shows across the whole tournament, not just this table. The call that finds none
    // left clears the flag under the lock, so the callback below runs once per request.
    if (T.EjectNoShows() && left == 0) {
      T.SetEjectNoShows(false);
      finished = true;
      count = T.NoShowCount();
    }
  }
  T.FlushNotices();
  if (removed) {
    T.SaveCrashRunList();
    T.SetLobbyPacket();
    T.SetPlayerPacket();
    SendTournamentTableInfo(id);
  }
  if (finished) T.TimerCallback("NoShowsRemoved", count);
}

bool StopByChop(const TTournament& T) {
  TReadGuard g(T.TrnyLock());
  return T.AutoChop() != "No" && T.ChopCount >= static_cast<int>(T.PlayerList.size());
}

// Half the place's own prize plus half the pool in proportion to chips. For a prize of 500, a pool
// of 1000 and 3000 of 10000 chips, that is 250 + 150 = 400. Rounding happens once, to a whole
// kMoneyUnit.
TMoney FiftyFiftyShare(TMoney Prize, TMoney Pool, int64_t Chips, int64_t ChopChips) {
  if (ChopChips <= 0) return Prize;
  // The products are formed in 128 bits because money times chips can exceed 64.
  const __int128 num = static_cast<__int128>(Prize) * ChopChips + static_cast<__int128>(Pool) * Chips;
  const __int128 den = static_cast<__int128>(2) * ChopChips * kMoneyUnit;
  return RoundDivEven(num, den) * kMoneyUnit;
}

// UnseatPlayersLocked calls this while holding the write lock, so the lock must let the same
// thread take it again.
void CalcChopPool(TTournament& T) {
  TWriteGuard g(T.TrnyLock());
  int64_t chips = 0;
  TMoney pool = 0;
  const int n = std::min<int>(T.ChopCount, static_cast<int>(T.PlayerList.size()));
  // The stacks as last published under this lock: the live ones belong to
  // their tables' threads.
  for (int i = 0; i < n; ++i) chips += T.PlayerList[static_cast<size_t>(i)]->LastChips;
  for (int k = 1; k <= T.ChopCount && k <= kMaxPrizePlaces; ++k) pool += T.Prizes[static_cast<size_t>(k)];
  T.ChopChips = chips;
  T.ChopPool = pool;
  T.ChopRemaining = pool;
}

// Takes the list by value, so the sort into finishing order leaves the caller's vector untouched.
// UnseatPlayersLocked sorts the vector it is given and leaves flushing, saving and packets to its
// caller.
void UnseatPlayers(TTournament& T, std::vector<TTourneyPlayer*> Finished) {
  UnseatPlayersLocked(T, Finished);
  T.FlushNotices();
  T.SaveCrashRunList();
  T.SetLobbyPacket();
  T.SetPlayerPacket();
}

void UnseatPlayersLocked(TTournament& T, std::vector<TTourneyPlayer*>& Finished) {
  {
    TWriteGuard g(T.TrnyLock());
    std::stable_sort(Finished.begin(), Finished.end(),
                     [](const TTourneyPlayer* a, const TTourneyPlayer* b) { return CompareFinishOrder(*a, *b); });
    // The starting count fixes the places, while the count read inside the loop falls as each
    // player leaves.
    const int remaining = static_cast<int>(T.PlayerList.size());
    const bool fifty = T.AutoChop() == "50/50";
    for (size_t i = 0; i < Finished.size(); ++i) {
      TTourneyPlayer* p = Finished[i];
      const int place = remaining - static_cast<int>(i);
      p->Place = place;
      if (place >= 1 && static_cast<int>(T.TicketPrizes.Count()) >= place)
        p->TicketWon = T.TicketPrizes[static_cast<size_t>(place - 1)];
      const int in = static_cast<int>(T.PlayerList.size());
      // Done while this player is still in PlayerList, so his chips are part of the total the
      // shares are measured against.
      if (in == T.ChopCount && fifty) CalcChopPool(T);
      p->Winnings = T.ICMChopAccepted()
                        ? p->ICMShare
                        : (place >= 1 && place <= kMaxPrizePlaces ? T.Prizes[static_cast<size_t>(place)] : 0);
      if (fifty && T.ChopChips > 0 && T.ChopCount >= in) {
        // The last player takes whatever is left instead of a computed share, so rounding cannot
        // make the payouts miss the pool: after 400 and 350 from 1000 he gets 250.
        if (in == 1)
          p->Winnings = T.ChopRemaining;
        else
          p->Winnings = FiftyFiftyShare(p->Winnings, T.ChopPool, p->Chips, T.ChopChips);
        T.ChopRemaining -= p->Winnings;
      }
      T.PayPrize(p->Player, p->TicketWon, p->Winnings);
      MoveToFinished(T, p);
    }
    SortTables(T);
    // While late registration is open the field can still grow, so no chop is offered yet.
    if (!T.LateRegPeriod()) OfferICMChop(T);
  }
}

void UpdateChips(TTournament& T, const std::vector<TTourneyPlayer*>& SeatList) {
  {
    TWriteGuard g(T.TrnyLock());
    // Publishes the stacks of one table: other threads rank and total by LastChips, which changes
    // under this lock.
    for (TTourneyPlayer* p : SeatList) {
      p->LastChips = p->Chips;
      p->Added = 0;
    }
    SortPlayerList(T);
  }
  T.SetPlayerPacket();
}

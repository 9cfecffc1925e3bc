// The cross-table view of a running tournament, called by its tables'
// threads between hands: balancing and breaking tables, shoot-out rounds,
// no-show removal, players out with their places and prizes, the chip
// ranking, and the 50/50 chop pool; with the orders that keep PlayerList and
// ActiveTables sorted and the choice of a late entry's table.
//
// Thread safety: each routine holds the tournament's write lock for its whole
// change of the lists (so one table rebalances at a time) and calls into
// tables only through their locked methods (lock order: tournament, table,
// account). Session notices and packets are queued under the lock and sent
// after it; the TRun file is written after it (numbered: the latest wins).
#pragma once

#include <vector>

#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_player.h"
#include "server/tournaments/tourney_table.h"


// Orders. CompareTables: more players (seated plus queued) first, then lower
// table number. ComparePlayerRank: more LastChips first, then name without
// case. CompareFinishOrder: fewer LastChips first, then lower LastPosition
// (the first takes the worst place). Each answers "a before b".
bool CompareTables(int CountA, int NumA, int CountB, int NumB);
bool ComparePlayerRank(const TTourneyPlayer& A, const TTourneyPlayer& B);
bool CompareFinishOrder(const TTourneyPlayer& A, const TTourneyPlayer& B);

// Re-sorts ActiveTables / PlayerList. REQUIRES: the write lock.
void SortTables(TTournament& T) DV_REQUIRES(T.TrnyLock());
void SortPlayerList(TTournament& T) DV_REQUIRES(T.TrnyLock());

// Whether a late entry has a table (the shortest active one has a free seat,
// counting queued players, or a slot can be opened or revived).
// REQUIRES: the write lock.
bool LateEntryHasTable(TTournament& T) DV_REQUIRES(T.TrnyLock());
// The late entry's table: the shortest active table, or, when it is full,
// the first table slot not in play (a new table is made and started there).
// nullptr when none. REQUIRES: the write lock.
TTourneyTable* OpenLateEntryTable(TTournament& T) DV_REQUIRES(T.TrnyLock());
// ICMChopOK set and the first active table's offer refreshed when a chop is
// possible now. REQUIRES: the write lock.
void OfferICMChop(TTournament& T) DV_REQUIRES(T.TrnyLock());

void BalanceTables(TTournament& T, TTourneyTable& Table, std::vector<TTourneyPlayer*>& SeatList);
void NextRound(TTournament& T, TTourneyTable& TTab, TTourneyPlayer& Seat);
void ProcessNoShows(TTournament& T, TTourneyTable& Table, std::vector<TTourneyPlayer*>& SeatList);
int NoShowsLeft(const TTournament& T);
void UnseatPlayers(TTournament& T, std::vector<TTourneyPlayer*> Finished);
// UnseatPlayers' change of the lists, in one hold of the write lock; the
// caller sends the queued notices and writes the TRun file after it.
void UnseatPlayersLocked(TTournament& T, std::vector<TTourneyPlayer*>& Finished);
void UpdateChips(TTournament& T, const std::vector<TTourneyPlayer*>& SeatList);
// ChopChips, ChopPool and ChopRemaining from the chip leaders.
// REQUIRES: the write lock.
void CalcChopPool(TTournament& T);
// AutoChop is not "No" and ChopCount >= the players still in.
bool StopByChop(const TTournament& T);
// The 50/50 share of one chop player: Prize / 2 + Pool / 2 * Chips /
// ChopChips, rounded to a whole unit (halves to even), in 128 bits.
TMoney FiftyFiftyShare(TMoney Prize, TMoney Pool, int64_t Chips, int64_t ChopChips);

// The tournament table as its tournament calls it.
//
// The tournament owns up to 100 tables (its Table slots hold shared handles,
// so a session that still holds a table keeps it alive past the close). The
// table implementation lives with the tournament-table engine; it registers,
// once at start-up, a factory for table n and the two start-up steps that
// belong to it (CheckStart, ProcessStartNow). Until then no table exists and
// the tournament never starts play.
//
// Thread safety: as TTournamentIntf's tables: the locked readers take the
// table's read lock; AssignSeat and ClearSeat write one seat slot without the
// lock (the seat slot is read old-or-new); AddNewPlayer takes the write lock.
// Lock order: a tournament's lock before its table's, never the reverse.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/tournament_services.h"

class TTourneyPlayer;
class TTournament;

// Extends the table as the player side reads it (TTourneyTableIntf).
class TTourneyTable : public TTourneyTableIntf {
 public:
  // "<tournament ID> - Table <n>", and n (1..100); neither ever changes.
  virtual std::string GetTableID() const = 0;
  virtual int TableNum() const = 0;
  // Whether an occupied seat's player equals Name without regard to case.
  virtual bool IsSeated(std::string_view Name) const = 0;
  // Starts the table's thread; StopThread asks it to end and returns at once
  // (the tournament then polls HasClosed).
  virtual void StartThread() = 0;
  virtual void StopThread() = 0;
  virtual bool HasClosed() const = 0;
  virtual bool OnPause() const = 0;
  // Seats the queued players, then lists the seated ones from the seat under
  // the gun round the table.
  virtual void GetPlayerList(std::vector<TTourneyPlayer*>& SeatList) = 0;
  // Seats the queued players, then lists, in seat order, those still marked
  // as no-shows.
  virtual void GetNoShowList(std::vector<TTourneyPlayer*>& SeatList) = 0;
  // Queues a player to be seated by the table's own thread before its next hand.
  virtual void AddNewPlayer(TTourneyPlayer* Player) = 0;
  virtual void ClearSeat(int SeatNum) = 0;
  virtual void AssignSeat(int SeatNum, TTourneyPlayer* Player) = 0;
  virtual bool SeatEmpty(int SeatNum) const = 0;
  // Tells the table Player leaves for table Dest (read by the caller under
  // the tournament's lock: another table may be moving him on meanwhile).
  virtual void AnnounceMove(const std::string& Player, int Dest) = 0;
  // Shoot-out: seat of this table's round winner, 0 = none.
  virtual int RoundWinner() const = 0;
  virtual void SetRoundWinner(int Seat) = 0;
  // Shows another table image from now on (the final-table switch); the
  // caller sends the TableImage packet.
  virtual void SetGraphicID(std::string_view Graphic) = 0;
  // Rebuilds the cached table packet.
  virtual void SetTablePacket() = 0;
  virtual void SendAddOnMessages() = 0;
  // Posts a refresh of the chop offer to the table's own thread.
  virtual void ICMChopUpdate() = 0;
  // Wakes the table's thread from a wait: the tournament's status (or its
  // pause after hand) changed. A table waiting out a break, a sync or a
  // pause waits for this instead of looking at the status every 100 ms.
  // Safe from any thread; REQUIRES: no lock of the table held.
  virtual void Wake() {}
};

using TTourneyTableHandle = std::shared_ptr<TTourneyTable>;

// What the tournament-table engine registers at start-up. Empty slots: no
// table can be made, nothing starts, a start-now vote is only recorded.
struct TTourneyTableHooks {
  // A new table n (1..100) of Tourney, reset, without a thread.
  std::function<TTourneyTableHandle(TTournament& Tourney, int TableNum)> MakeTable;
  // The start decision and seating of a tournament (its own thread).
  std::function<void(TTournament& Tourney)> CheckStart;
  // A player's start-now vote (its own thread).
  std::function<void(TTournament& Tourney, const std::string& Player, const std::string& Checked)> ProcessStartNow;
};

// The registered hooks. REQUIRES: written only before the service starts.
TTourneyTableHooks& TourneyTableHooks();

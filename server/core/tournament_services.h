// What the server core, the player side and the ring engine use of the
// tournaments: the global tournament list and the interface every tournament
// object offers through it.
//
// The tournaments subsystem sits above the core, so the core cannot name its
// TTournament class. Instead the list lives here, empty until the tournaments
// subsystem adds its objects at start-up, and each of those objects derives
// from TTournamentIntf. Code below the tournaments subsystem reaches a
// tournament only through this interface (open it from the list, use it,
// release it).
//
// Thread safety: the list follows DVObjectList's rules. Every operation of a
// tournament takes the tournament's own reader/writer lock (read for getters,
// write for setters) and none raises.
#pragma once

#include <string>
#include <string_view>

#include "server/core/dv_object.h"
#include "server/core/tournament_table_services.h"

class DVObjectList;

// In this order: a tournament is open from tsRegistering on.
enum TTrnyStatus {
  tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused, tsSync, tsBreak, tsPlaying, tsResetting
};

// Why a tournament starts play.
enum TStartReason { srNone, srTimer, srAdmin, srCode, srNow, srFull, srRemote, srAPI };

class TTournamentIntf : public DVObject {
 public:
  // The tournament's ID (its key in TournamentList).
  virtual std::string GameID() const = 0;
  virtual TTrnyStatus GameStatus() const = 0;
  // The join password; empty for a public tournament.
  virtual std::string Password() const = 0;
  // Appends a table-command text to the tournament's queue; its own thread
  // runs it later.
  virtual void QueueAdd(std::string_view Packet) = 0;
  // Opens registration (only from tsClosed); Source names who asked.
  virtual void StartGame(std::string_view Source) = 0;
  // Closes the tournament (unless tsClosed) without waiting for it.
  virtual void StopGame(std::string_view Source) = 0;

  // What the core's start and stop walks read. Defaults describe a
  // tournament that is never put online by itself and has nobody in play.
  virtual bool AutoStart() const { return false; }
  // "YYYY-MM-DD HH:MM", "0000-00-00 00:00" when none.
  virtual std::string StartTime() const { return "0000-00-00 00:00"; }
  // Players still in the current run.
  virtual int PlayersRemaining() const { return 0; }
  // The definition checked as the console's edit checks it ("" when valid,
  // else the first failing rule's message); VStrict also wants image files.
  virtual std::string Validate(bool VStrict) const {
    (void)VStrict;
    return {};
  }
  // Table slots in use, and the table in slot TableNum (1..GetTableCount) as
  // a counted handle (empty when none); a held table outlives the close.
  virtual int GetTableCount() const { return 0; }
  virtual TTournamentTableHandle GetTable(int TableNum) const {
    (void)TableNum;
    return {};
  }
};

// Every tournament by its GameID. Empty until the tournaments subsystem fills
// it; objects in it are TTournamentIntf.
DVObjectList& TournamentList();

// The open tournaments (registering or later): those without a password in
// Public, the others in Private. Taken fresh on every call.
void CountOpenTournaments(int& Public, int& Private);

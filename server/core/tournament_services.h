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
};

// Every tournament by its GameID. Empty until the tournaments subsystem fills
// it; objects in it are TTournamentIntf.
DVObjectList& TournamentList();

// The open tournaments (registering or later): those without a password in
// Public, the others in Private. Taken fresh on every call.
void CountOpenTournaments(int& Public, int& Private);

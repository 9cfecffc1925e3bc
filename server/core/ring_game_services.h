// What the server core uses of the ring tables: the global ring-game list and
// the interface every ring table offers through it.
//
// The ring engine sits above the core; its TRingGame derives from
// TRingGameIntf and its tables are added to RingGameList at start-up. Until
// then the list is empty.
//
// Thread safety: the list follows DVObjectList's rules. The getters take the
// table's own reader/writer lock and never raise.
#pragma once

#include <string>

#include "server/core/dv_object.h"

class DVObjectList;

// In this order: a table is open while above rsCloseNow, and its thread plays
// while it is rsPaused, rsRunning or rsWaiting.
enum TRingStatus { rsClosed, rsCloseNow, rsCloseHand, rsPaused, rsRunning, rsWaiting };

class TRingGameIntf : public DVObject {
 public:
  virtual std::string GameID() const = 0;
  virtual TRingStatus GameStatus() const = 0;
  // The table's password; empty for a public table.
  virtual std::string Password() const = 0;
};

// Every ring table by its GameID; objects in it are TRingGameIntf.
DVObjectList& RingGameList();

// The tables whose status is paused, running or waiting: those without a
// password in Public, the others in Private. Taken fresh on every call.
void CountOpenRingGames(int& Public, int& Private);

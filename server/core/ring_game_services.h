// What the server core uses of the ring tables: the global ring-game list and
// the interface every ring table offers through it.
//
// The ring engine sits above the core; its TRingGame derives from
// TRingGameIntf and its tables are added to RingGameList at start-up. Until
// then the list is empty. The core's own walks over the list (starting and
// stopping the game server, the status figures) call only what is declared
// here.
//
// Thread safety: the list follows DVObjectList's rules. Every operation of a
// table takes the table's own reader/writer lock (read for getters, write for
// the rest) and none raises: a fault inside answers the neutral value (0,
// false, "") or, for Validate, a text. A caller holds the table opened (a
// DVHandle from the list) for the length of the call, and holds no list mutex
// while calling.
#pragma once

#include <string>
#include <string_view>

#include "server/core/dv_object.h"

class DVObjectList;

// In this order: a table is open while above rsCloseNow, and its thread plays
// while it is rsPaused, rsRunning or rsWaiting.
enum TRingStatus { rsClosed, rsCloseNow, rsCloseHand, rsPaused, rsRunning, rsWaiting };

class TRingGameIntf : public DVObject {
 public:
  // The table's ID (its key in RingGameList).
  virtual std::string GameID() const = 0;
  virtual TRingStatus GameStatus() const = 0;
  // The table's password; empty for a public table.
  virtual std::string Password() const = 0;
  // The number of seated players.
  virtual int Players() const = 0;
  // Whether the table is put online when the game server starts.
  virtual bool AutoStart() const = 0;
  // Loads the table's settings into a fresh ring-game property table and
  // validates them strictly; "" when valid, else the first failure's text
  // (without the "Error in ring game <ID>: " the caller adds).
  virtual std::string Validate() const = 0;
  // Puts a closed table online; Source names who asked ("*Auto*" for the
  // game server's start). Does nothing when the table is not closed.
  virtual void StartGame(std::string_view Source) = 0;
  // Tells an open table to close now (the hand in play is cancelled by the
  // table's own thread); Source names who asked ("*System*" for the game
  // server's stop). Never waits; does nothing when closed or closing now.
  virtual void StopGameNow(std::string_view Source) = 0;
};

// Every ring table by its GameID; objects in it are TRingGameIntf.
DVObjectList& RingGameList();

// The tables whose status is paused, running or waiting: those without a
// password in Public, the others in Private. Taken fresh on every call.
void CountOpenRingGames(int& Public, int& Private);

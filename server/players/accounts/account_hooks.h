// What the account books call outside their own folder.
//
// The accounts sit in the players subsystem, above the core and below the
// ring, tournament and administration subsystems. The calls upwards (money on
// tables, tournament registrations, a player's session, the console's own
// settings store) and the calls into stores that the service wires at start-up
// (event log, transactions, callbacks) go through this one table of
// functions, filled by the service start-up before any account exists. An
// empty function means "not there": the call does nothing or answers empty.
// Settings are read directly from their own variables.
//
// Thread safety: the table is filled once, before other threads run, and only
// read afterwards (tests change it between phases, never during one). Each
// function must be callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "server/core/money.h"

class TCallbackEvent;

struct TAccountHooks {
  // Event lines of the categories "Account", "House" and "System" go to the
  // event log; a function here takes them instead (tests).
  std::function<void(const std::string& Category, const std::string& Text)> AddEvent;
  // Player data store: one transaction (dropped there when logging is off).
  std::function<void(const std::string& Player, const std::string& Currency, const std::string& Change,
                     const std::string& Balance, const std::string& Source)>
      AddTransaction;
  // Player data store and console data: what goes with a deleted account.
  std::function<void(const std::string& Player)> DeletePlayerData;
  // Callback events go to the callback queue (only while the game server
  // runs and the event's switches are on); a function here takes their text
  // (lines joined by CR) instead (tests).
  std::function<void(const std::string& Event)> QueueCallback;
  // An avatar file of that name exists on the server [no].
  std::function<bool(const std::string& File)> AvatarFileExists;

  // Higher subsystems, for the API columns of the account table [0 / ""].
  // Ring chips in both currencies from one walk of the tables: [0] primary,
  // [1] secondary.
  std::function<std::array<TMoney, 2>(const std::string& Player)> RingGamesInPlay;
  std::function<TMoney(const std::string& Player, bool Secondary)> TournamentsInPlay;
  std::function<std::string(const std::string& Player)> PlayerSessionID;

  // Millisecond tick counter for the chat flood check [steady clock].
  std::function<uint32_t()> Tick;
};

// The process's one table.
TAccountHooks& AccountHooks();

// Error lines go to the stores' error sink (the error log registers there).
// Guarded calls: each does nothing (or answers the default) for an empty slot.
void AcctEvent(const std::string& Category, const std::string& Text);
void AcctError(const std::string& Text);
void AcctTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                     const std::string& Balance, const std::string& Source);
void AcctCallback(TCallbackEvent Event);
uint32_t AcctTick();


// TRingSettings: the ring-game property table. Every setting of a ring table
// as one text value with its console key, label, kind, default, pick list and
// help, and the three name lists that expose the records (the keys of the
// stored JSON object, the console grid's columns, the API's field names).
//
// A table is filled from the defaults, from a live table (LoadFrom), from a
// stored JSON object (RingGames.db) or from a request; it is checked with
// Validate and then written into a table (SaveTo) and into RingGames.db
// (SaveToDB).
//
// Thread safety: a TRingSettings serves one operation on one thread and is
// never shared. The table it reads or writes is locked by the table's own
// accessors; SaveToDB takes the file's lock (ring_games_db.h).
#pragma once

#include <string>
#include <vector>

#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/prop_table.h"

class TRingGame;

// One ring-game property. apiInclude stays false and apiList empty.
class TRingProp : public TPropRecord {};

class TRingSettings {
 public:
  // The 50 records with Value = Default, and the three lists.
  TRingSettings();
  TRingSettings(const TRingSettings&) = delete;
  TRingSettings& operator=(const TRingSettings&) = delete;

  // Value := Default for every record of PropertyList (Status keeps its value).
  void ResetDefaults();
  // Every Value from the table's locked getters; Status as the console text.
  void LoadFrom(const TRingGame& RGame);
  // Every record but Status into the table through its setters.
  // REQUIRES: a successful Validate (an integer that is not a whole number
  // throws std::invalid_argument).
  void SaveTo(TRingGame& RGame) const;
  // The values stored in RingGames.db under GameID: the JSON object of
  // PropertyList in one transaction that also drops rows whose GameID equals
  // this one without regard to case. False on any database error.
  bool SaveToDB() const;
  // The JSON object of PropertyList, every value a JSON string.
  std::string ToJSON() const;
  // The first failing rule's message; "" when every rule holds. Never throws.
  // VStrict also checks that a TableGraphic file exists.
  std::string Validate(bool VStrict) const;

  // The records, in table order.
  TRingProp GameID, Creator, Description, AutoStart, GameType, MixedList, MixedHands, Password, PrivateGame,
      PermVisible, PermPlay, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn, Seats, StartMin,
      StartCode, PrimaryCurrency, SmallestChip, BuyInMin, BuyInMax, BuyInDef, CapLimit, RakePercent, RakeCap,
      TurnClock, TurnWarning, BankClock, BankSync, BankReset, DisconBank, SmallBlind, BigBlind, AllowStraddle,
      SmallBet, BigBet, Ante, AnteAll, BringIn, AllowDupeIPs, RatholeMinutes, RunItTwice, SitoutMinutes,
      SitoutRelaxed, Status, TableGraphic, TableColorOn, TableColorOff, Note;

  // PropertyList: the 49 stored records (all but Status) under their stored
  // names. GridList: "Name", "Status", then the others without StartCode (49).
  // APIList: "Name", "Status", then all the others (50).
  TPropList<TRingProp> PropertyList, GridList, APIList;
};

// The (AdminKey, PropLabel) of a fresh table's PropertyList records in order,
// then its Status record's: the ring area of the admin rights.
TRightsKeys RingRightsKeys();

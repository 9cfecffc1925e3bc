// TTrnySettings: the tournament property table - 75 records, each one setting
// as text with what the console and the API need to show and edit it - and
// the one form in which a definition is edited, exchanged, validated, stored
// in Tournaments.db and applied to a live tournament.
//
// Lists (each in the table's order): PropertyList (74, by stored name: the
// order and names of the Settings JSON and of the export files), GridList (75,
// console grid names: Name, Status, then rows 2..74) and APIList (75, API
// names, the same order). Status is row 75: never stored, loaded or reset;
// only LoadFrom fills it.
//
// A table serves one operation on one thread and is never shared; the
// tournament it reads or writes is locked by its own accessors.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/players/accounts/prop_table.h"

class TTournament;

class TTrnyProp : public TPropRecord {
 public:
  using TPropRecord::TPropRecord;
};

// An integer setting that is not an integer (SaveTo's conversion error).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTrnySettings {
 public:
  TTrnySettings();
  TTrnySettings(const TTrnySettings&) = delete;
  TTrnySettings& operator=(const TTrnySettings&) = delete;

  // Value := Default for every record of PropertyList (not Status).
  void ResetDefaults();
  // Every setting from the tournament's readers, and Status from its state,
  // all read under one hold of its read lock.
  void LoadFrom(const TTournament& TGame);
  // Every value into the tournament's writers, in table order. Every value is
  // converted first: an integer setting that is not an integer throws
  // EConvertError before anything is written. Checks nothing else (callers
  // validate first).
  void SaveTo(TTournament& TGame) const;
  // Writes the row of GameID into Tournaments.db under its lock, replacing a
  // row of the same name in another letter case (WriteGameRow); false on any
  // failure (the file is then unchanged).
  bool SaveToDB() const;
  // The Settings JSON: one flat object of the 74 stored names in order, every
  // value a JSON string.
  std::string SettingsJSON() const;
  // The message of the first rule the values break, or "". VStrict also
  // wants the table image files to exist.
  std::string Validate(bool VStrict) const;

  // The records, in declared order (Status between UnregLogout and
  // TableGraphic).
  TTrnyProp GameID, Creator, Description, AutoStart, GameType, MixedList, Shootout, Password, PrivateGame,
      PermVisible, PermRegister, PermUnregister, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn,
      Seats, MaxEntrants, StartFull, StartNow, StartCode, StartTime, StartTimeHold, RegMinutes, LateRegMinutes,
      LatePenalty, MinPlayers, RecurMinutes, ResetSeconds, MaxRuns, NoShowMinutes, PrimaryCurrency, BuyIn, Bounty,
      PKOBounty, EntryFee, Ticket, TicketRequired, TicketFunded, PrizeBonus, MultiplyBonus, StartingChips,
      BonusTicket, AddOnChips, TurnClock, TurnWarning, BankClock, BankSync, BankReset, DisconBank, LevelDuration,
      RebuyLevels, RebuyThreshold, MaxRebuys, RebuyCost, RebuyFee, MaxReentries, CanResign, BreakTime,
      BreakInterval, BreakSync, AutoChop, PlayerChopMax, BringInPercent, Blinds, Payout, PayoutFractions,
      PayoutTickets, UnregLogout, Status, TableGraphic, TableGraphicFinal, TableColorOn, TableColorOff, Note;

  TPropList<TTrnyProp> PropertyList, GridList, APIList;
};

// An integer setting's text as SaveTo reads it and Validate checks it: an
// optional sign and decimal digits only, in the 32-bit range; none otherwise.
std::optional<int32_t> TrnyIntValue(std::string_view Text);

// The 32 games a tournament may play (the catalogue without its cap-limit
// games and the two mixed forms), in catalogue order.
const std::vector<std::string>& TrnyGameNames();

// The admin-rights catalogue's tournament area: PropertyList's (AdminKey,
// PropLabel) pairs in order, then Status's.
std::vector<std::pair<std::string, std::string>> TrnyRightsKeys();

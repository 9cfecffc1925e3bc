// TAcctSettings: the account property table. 49 records, one per field that
// the console and the API edit, in field order; its DB list is also the
// column list of the Players table of Accounts.db.
//
// Lists (each in the table's order): DBList (42, the Players columns),
// GridList (42, console grid), EditList (43, console form), APIList (48).
//
// A table serves one operation on one thread; the account it reads or writes
// is locked by the account's own accessors.
#pragma once

#include <string>
#include <vector>

#include "server/players/accounts/prop_table.h"

class TAccountData;

// The account table's record: a property record that also knows whether the
// next partial SaveTo writes it.
class TAcctProp : public TPropRecord {
 public:
  bool canEdit = false;
};

class TAcctSettings {
 public:
  // Builds the records and lists; Balance and Balance2 default to the
  // starting balances, LastReset and LastReset2 to the local time now.
  TAcctSettings();
  TAcctSettings(const TAcctSettings&) = delete;
  TAcctSettings& operator=(const TAcctSettings&) = delete;

  // Every record's Value from the account; with API also the requested
  // (apiInclude) live figures RingChips .. SessionID.
  void LoadFrom(TAccountData& Acct, bool API);
  // The values into the account: every record when All, otherwise those with
  // canEdit. The balances are set through the account and their net change
  // booked against Master (Source + " " + the player name) in one booking,
  // before anything else: false when Accounts.db did not take it (or the
  // account is deleted), and then nothing else was changed. A new account
  // (its row never queued) gets its other values first, so its whole row
  // goes with that booking. Durable waits for the file (TMoneyMove::
  // CommitAndWait: an answer given after it is what the file holds).
  bool SaveTo(TAccountData& Acct, bool All, const std::string& Source, const std::string& Log,
              bool Durable = false);
  // The account's PlayerUpdate record: the kind, then each DB-list value.
  std::vector<std::string> DBSave() const;
  // Value := Default for every record of EditList.
  void ResetDefaults();
  // PasswordHash := a new salted hash of Password.
  void PasswordToHash();
  // PasswordHash has the stored form (8 hex digits, "-", 64 hex digits).
  bool HashOK() const;
  // The first failing rule's message, or "".
  std::string Validate1(bool CheckName, bool CheckDupeEmail) const;
  std::string Validate2() const;

  // The records, in field order.
  TAcctProp Player, LoggedIn, Creator, AdminProfile, Title, Level, RealName, Password, PasswordHash, Gender,
      Location, Balance, Balance2, LastReset, LastReset2, Permissions, Tickets, ChipsTransfer, ChipsTransfer2,
      ChipsAccept, ChipsAccept2, Suspend, Chat, ChatColor1, ChatColor2, FirstLogin, LastLogin, Logins, Email,
      ValCode, Avatar, AvatarFile, Custom1, Custom2, Custom3, Custom4, Custom5, Note, ERake, ERake2, PRake,
      PRake2, TFees, TFees2, RingChips, RingChips2, RegChips, RegChips2, SessionID;

  TPropList<TAcctProp> DBList, GridList, EditList, APIList;

  // Every record in field order.
  std::vector<TAcctProp*> Records();

 private:
  // SaveTo's booking; WithRow queues the account's row with it.
  bool SaveBalances(TAccountData& A, bool All, const std::string& Source, const std::string& Log, bool Durable,
                    bool WithRow);
};

// The Players columns in order (the DB list's names).
const std::vector<std::string>& AccountColumns();

// The administrative balance changes shared by the console and the HTTP
// API: one routine per rule, so both sides move money the same way. Each
// account change and its mirror in the house Master (or Master2) balance is
// one TMoneyMove: one commit, and the players' total plus the house total
// stays constant. When the house refuses its leg the account's leg is undone.
//
// Thread safety: any thread; the caller holds no account lock and no house
// lock (TMoneyMove's order).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/core/dv_object_list.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"

// The console's amount: a decimal number with "." (TextToCurr). False for
// a text that is no number and for the one value that stands for "none"
// (-9999999999999), so neither can move money.
bool AdminAmount(std::string_view Text, TMoney& Amount);

enum class TAdminBalanceAction { Set, Inc, DecAllow, DecZero, DecSkip };

struct TAdminMoveResult {
  TMoney Moved = 0;     // the account's net change (0 when not stored)
  bool Stored = true;   // in Accounts.db's file; false: nothing changed
  bool Gone = false;    // the account was deleted meanwhile: nothing changed
};

// Applies Action with Amount to A's primary (Second false) or secondary
// balance against the Master (Master2) house balance. Inc of a negative
// amount credits nothing; Dec takes what its rule allows. Answered once the
// booking is in Accounts.db's file (TMoneyMove::CommitAndWait).
TAdminMoveResult AdminBalanceMove(TAccountData& A, bool Second, TAdminBalanceAction Action, TMoney Amount,
                                  const std::string& Source, const std::string& HouseSource);

struct TAdminHouseResult {
  bool InRange = false;  // false: the change would leave the money range
  bool Stored = false;   // in Accounts.db's file; false: nothing changed
  TMoney Change = 0;     // what the balance moved by
  TMoney Balance = 0;    // the balance afterwards (as it is when refused)
};

// The one change of a house balance by an administrator, for the console
// and the API alike: Set (to Amount) or Inc (by Amount, any sign), logged
// with Source and answered once Accounts.db has it in the file.
TAdminHouseResult AdminHouseChange(THouseBalance Which, bool Set, TMoney Amount, const std::string& Source);

class TAcctSettings;

// Queues A's row and waits until Accounts.db has it in the file: false when
// it did not take it (an administrator's edit is answered after this).
bool AdminStoreAccount(TAccountData& A);

// What differs between the creators of accounts: the console's editor, the
// API and the import. The rules themselves are one.
struct TAdminCreateRules {
  std::string Source;          // the balance legs' source: "Admin: X", "API", "Import"
  std::string Log;             // the API's Log text, added to Source
  std::string CallbackSource;  // the NewAccount callback's Source: "Admin", "API", "Import"
  bool CheckDupeEmail = false;
  std::string NoPassword;      // the answer when no password hash was given
  std::string Exists;          // the answer when the name is taken
  bool LogCreated = false;     // the "New account created for" event line
};

// The one creation of an account: the console's whole validation
// (Validate1 with the name, Validate2, a password hash), the account listed
// and saved with its balances booked against the masters, answered once
// Accounts.db has it in the file; then "Add" for the grid and the
// NewAccount callback. "" when created, else the refusal (or "Server
// error", with nothing left behind, when Accounts.db did not take it).
std::string AdminCreateAccount(TAcctSettings& S, const TAdminCreateRules& R);

enum class TAdminDelete { Deleted, NotFound, LoggedIn, Seated, Denied, NotStored };

// The one deletion, for the console and the API alike (each maps the answer
// to its own texts). Refuses a logged-in or seated player and, through
// MayWrite, an account the caller may not change. Forces the player out of
// every tournament waiting list and waits (bounded, no lock held) for the
// refunds. Then one booking under the account's lock: the logged-in check
// again, both balances back to the Master balances, the row's PlayerDelete
// and the account marked deleted, answered after Accounts.db has it in the
// file. Only then the account leaves AccountList (and "Del" is queued for
// the grid); a booking that comes later is refused, and a registration that
// charged him meanwhile is refunded to Master when it is dropped. NotStored
// (an error line says so) changes nothing in memory or on disk.
// HousePrefix + the player's name is the Master legs' source.
TAdminDelete AdminDeleteAccount(const std::string& Name, const std::string& Source, const std::string& HousePrefix,
                                const std::function<bool(const TAccountData&)>& MayWrite = {});

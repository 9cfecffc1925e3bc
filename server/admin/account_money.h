// The administrative balance changes shared by the console and the HTTP
// API: one routine per rule, so both sides move money the same way. Each
// account change and its mirror in the house Master (or Master2) balance is
// one TMoneyMove: one commit, and the players' total plus the house total
// stays constant. When the house refuses its leg the account's leg is undone.
//
// Thread safety: any thread; the caller holds no account lock and no house
// lock (TMoneyMove's order).
#pragma once

#include <string>
#include <string_view>

#include "server/core/dv_object_list.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"

// The console's amount: a decimal number with "." (TextToCurr). False for
// a text that is no number and for the one value that stands for "none"
// (-9999999999999), so neither can move money.
bool AdminAmount(std::string_view Text, TMoney& Amount);

enum class TAdminBalanceAction { Set, Inc, DecAllow, DecZero, DecSkip };

struct TAdminMoveResult {
  TMoney Moved = 0;     // the account's net change
  bool Stored = true;   // Commit's answer
};

// Applies Action with Amount to A's primary (Second false) or secondary
// balance against the Master (Master2) house balance. Inc of a negative
// amount credits nothing; Dec takes what its rule allows.
TAdminMoveResult AdminBalanceMove(TAccountData& A, bool Second, TAdminBalanceAction Action, TMoney Amount,
                                  const std::string& Source, const std::string& HouseSource);

// Returns both balances to the Master balances, deletes the account's row
// and removes it from AccountList, then queues "Del" for the grid. The
// caller has already refused logged-in and seated players; this forces the
// player out of every tournament waiting list first and waits (bounded,
// no lock held) for the refunds, so no refund credits a deleted account.
// False when a booking was not stored (the error log says so).
bool AdminDeleteAccount(DVHandle<TAccountData> A, const std::string& Source, const std::string& HouseSource);

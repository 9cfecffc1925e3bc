// An account's side of the per-currency money rules (Primary true = the
// primary currency, false = the secondary): the buy-in, rebuy and transfer
// code picks the flag or balance of the currency it moves. Safe from any
// thread (the account's own getters lock).
#pragma once

#include "server/core/money.h"

class TAccountData;

// Whether the account may send money of that currency (ChipsTransfer or ChipsTransfer2).
bool CanTransferChips(const TAccountData& Account, bool Primary);
// Whether the account may receive money of that currency (ChipsAccept or ChipsAccept2).
bool CanAcceptChips(const TAccountData& Account, bool Primary);
// The account's balance of that currency (Balance or Balance2).
TMoney AccountBalance(const TAccountData& Account, bool Primary);

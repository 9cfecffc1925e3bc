/*
 * Selects an account's primary or secondary getter by flag; each call reads separately, so a
 * permission and a balance may come from different moments.
 */
#include "server/players/accounts/account_currency.h"

#include "server/players/accounts/account_data.h"

bool CanTransferChips(const TAccountData& Account, bool Primary) {
  return Primary ? Account.ChipsTransfer() : Account.ChipsTransfer2();
}

bool CanAcceptChips(const TAccountData& Account, bool Primary) {
  return Primary ? Account.ChipsAccept() : Account.ChipsAccept2();
}

TMoney AccountBalance(const TAccountData& Account, bool Primary) {
  return Primary ? Account.Balance() : Account.Balance2();
}

#include "server/players/accounts/account_record.h"

#include "server/core/rw_lock.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"

TAccountsRecord PlayerUpdateRecord(TAccountData& A) {
  TAcctSettings s;
  s.LoadFrom(A, false);
  TAccountsRecord r = s.DBSave();
  if (A.RowKind() == TAccountsRecordKind::Insert) r[0] = "PlayerInsert";
  return r;
}

TWriteTicket TAccountData::SaveAccount() {
  // Not ready (never loaded, or the writer died): the change stays marked
  // modified, since nothing would write it.
  if (!AccountsManager.DBReady()) return 0;
  TWriteGuard g(Lock);
  if (FDeleted) return 0;
  const TWriteTicket ticket = AccountsManager.QueueAdd(PlayerUpdateRecord(*this));
  if (ticket != 0) RowQueued();
  return ticket;
}

// An account's stored row: the record that writes it to Accounts.db (the 42
// values of the account property table's DB list, in order), and
// TAccountData::SaveAccount, which queues it. The record is a PlayerInsert
// until the account's row was queued once, then a PlayerUpdate, which only
// changes a row that exists: a deleted row never comes back.
//
// Kept apart from the record itself (account_data.*) so that the record does
// not depend on the property table, which depends on the record.
//
// Thread safety: PlayerUpdateRecord reads the account under its read lock;
// call it while holding the account's write lock when the record must match
// a change just made (SaveAccount and the money moves do), and call the
// account's RowQueued under the same hold once the record is queued.
#pragma once

#include "server/players/accounts/accounts_db.h"

class TAccountData;

TAccountsRecord PlayerUpdateRecord(TAccountData& A);

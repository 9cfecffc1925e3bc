// Accounts.db and its writer thread "DV_Accounts".
//
// At start-up LoadAccounts reads the whole file into memory: every Players
// row becomes a TAccountData in AccountList, the Admin rows go to AdminRights
// and the House rows to HouseAccounts. From then on memory is the truth and
// the file is written behind it: each change is one record (a vector of
// fields, kind first, so no value can shift another column) appended to one
// queue, and the writer writes what is queued every 100 ms in one
// transaction. Nothing else writes the file. A money move and its house move
// are queued together (QueueAddAll, see money_move.h), so they always land in
// the same transaction.
//
// Tables (every column TEXT): Meta (Version 7.00); Admin (Name PRIMARY KEY,
// Value); Players (the 42 columns of the account table's DB list, Player
// PRIMARY KEY); House (Name PRIMARY KEY, Value), twelve rows: the ten house
// balances, LastHandNumber and LastTournamentNumber; CrashMarks (Name
// PRIMARY KEY, Value): per crash-protection file name, what changed since
// the file was last rewritten, one mark a line (CrashMarks below).
//
// Records: PlayerInsert + 42 values (a new account's row); PlayerUpdate +
// 42 values (an UPDATE of the player's row, which never creates one, so a
// deleted account's late record writes nothing); PlayerDelete + player;
// AdminUpdate + name + rights; AdminDelete + name; HouseUpdate + row name +
// value; CrashMarkUpdate + file name + marks; CrashMarkDelete + file name.
// Any other kind is dropped unwritten. PlayerUpdate (by player) and
// HouseUpdate (by row) set whole rows: of several in one pass only the last
// is written.
//
// Durability and failures (write_behind.h): the connection runs with
// synchronous=FULL, so a committed balance survives a power cut. A busy or
// locked file (an outside reader or writer) only delays the writer; the
// producers never wait on it. A row the file refuses for a constraint is
// refused alone: its booking is left out (its waiting caller answered false,
// which undoes it in memory) and the rest is written. Any other failure ends
// the writer with the
// error line "FATAL DATABASE ERROR - Restart Server: " + the reason; the
// store is then not ready: nothing more is queued, SaveAccount leaves the
// account modified, and the game server refuses to start.
//
// Thread safety: every public method is safe from any thread. The queue lock
// is held only to append or swap; the database lock for a whole pass.
// Lock order: an account's lock, the admin rights' lock or the house
// accounts' order lock, then the queue lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/core/write_behind.h"

// One write-behind record: the kind, then the statement's parameters.
using TAccountsRecord = TWriteRecord;

class TAccountData;

class TAccountsManager {
 public:
  TAccountsManager();
  // Stops the writer after its last pass and closes the file.
  ~TAccountsManager() = default;
  TAccountsManager(const TAccountsManager&) = delete;
  TAccountsManager& operator=(const TAccountsManager&) = delete;

  // Opens (creating when missing) DataFolder + "Accounts.db", loads it and
  // starts the writer. True when ready; false after a version error (logged;
  // nothing loaded, no writer). Throws ESQLite3Error on a database failure.
  // REQUIRES: start-up, before other threads use the accounts.
  bool LoadAccounts(const std::string& DataFolder);
  bool DBReady() const { return Store.Ready(); }

  // Appends one record and answers its ticket (write_behind.h); 0 (dropped)
  // while the store is not ready.
  TWriteTicket QueueAdd(TAccountsRecord Rec) { return Store.QueueAdd(std::move(Rec)); }
  // Appends the records under one hold of the queue lock: they are written
  // in the same transaction, as one add with one ticket.
  TWriteTicket QueueAddAll(std::vector<TAccountsRecord> Recs) { return Store.QueueAddAll(std::move(Recs)); }
  // The fatal line once the writer died, else "".
  std::string FatalError() const { return Store.FatalError(); }
  // SaveAccount on every modified account (every account when SaveAll).
  void SaveAccounts(bool SaveAll);
  // True takes the database and queue locks, false releases them (tests).
  // REQUIRES: the same thread takes and releases.
  void LockDatabase(bool DBLock) { Store.LockDatabase(DBLock); }
  // The file's lock alone (write_behind.h LockFile): balance changes keep
  // queueing while a download holds it.
  void LockDatabaseFile(bool DBLock) { Store.LockFile(DBLock); }
  // A copy of the file as it is now (write_behind.h SnapshotTo).
  std::string SnapshotFile(const std::string& Path) { return Store.SnapshotTo(Path); }
  // Compacts the file; "" or the error text.
  std::string Vacuum() { return Store.Vacuum(); }

  // Tells the writer to stop and waits for it; its last passes write what
  // is queued (retrying a busy file for a few seconds, or until the bound
  // of the service's stop: write_behind.h BoundStoresStop).
  void StopWriter() { Store.StopWriter(); }
  // StopWriter, close the file, and forget every account, house value and
  // profile (service end; a restart within one process in tests).
  void CloseAccounts();

  size_t QueueCount() const { return Store.QueueCount(); }
  // A copy of the queued records, oldest first (tests and diagnostics).
  std::vector<TAccountsRecord> QueueSnapshot() const { return Store.QueueSnapshot(); }
  bool WriterRunning() const { return Store.WriterRunning(); }
  // Transactions committed by the writer so far.
  uint64_t CommittedPasses() const { return Store.CommittedPasses(); }
  // The latest queued add's number, and whether all up to one numbered
  // Seq are settled (write_behind.h).
  uint64_t QueuedSeq() const { return Store.QueuedSeq(); }
  bool Committed(uint64_t Seq) const { return Store.Committed(Seq); }
  // Waits at most TimeoutMs until every add queued before the call is
  // settled (write_behind.h); true when it is.
  bool FlushAndWait(int TimeoutMs) { return Store.FlushAndWait(TimeoutMs); }
  // Waits at most TimeoutMs for the one add of Ticket: true once it is in
  // the file; false when refused, dropped or not there in time.
  bool FlushAndWait(TWriteTicket Ticket, int TimeoutMs) { return Store.FlushAndWait(Ticket, TimeoutMs); }
  // How many waits for the writer began (write_behind.h).
  uint64_t WaitsBegun() const { return Store.WaitsBegun(); }
  // Committed asks of the calling thread answered "not yet" (write_behind.h).
  static uint64_t NotYetAnswersOnThisThread() { return TWriteBehindStore::NotYetAnswersOnThisThread(); }
  // Waits until every add queued before the call is settled (true) or never
  // will be (false: the writer died or stopped): for a change another thread
  // queued. A file another process holds busy is waited out however long it
  // takes, with an error line every ReportMs.
  bool WaitAllStored(int ReportMs = kStoredReportMs);
  // Waits until the one add of Ticket is in the file (true) or never will
  // be (false: the file refused it, it was dropped, or the writer died or
  // stopped), however long a busy file holds it, with an error line every
  // ReportMs: what is answered after this is what the file holds. The wait
  // of a request that answers for its own change.
  bool WaitStored(TWriteTicket Ticket, int ReportMs = kStoredReportMs);
  static constexpr int kStoredReportMs = 30000;
  // Queues A's row (TAccountData::SaveAccount) and waits for that add's
  // ticket: true once the file has it; false when it did not take it (also
  // for a deleted account, which writes nothing). REQUIRES: the caller holds
  // no account, house or store lock.
  bool StoreAccount(TAccountData& A);

  // Every crash-protection file's marks as committed: (file name without the
  // folder, its marks). A crash file is rewritten only after the money
  // moves behind it are committed, so a stop can fall between a move and
  // the rewrite. Each move commits, in its own booking
  // (TMoneyMove::SetCrashMarks), what the file does not show yet:
  //   "-" + player          refunded: a line of his in the file is not paid;
  //   "+" + a line of the file   charged: paid as a line when the file has
  //                         none of his (or there is no file);
  //   "*Rake " + hand       a ring hand's rake booked from Ring to Rake;
  //   "~" + player "=" before "|" after   a ring seat's money move: a line
  //                         still showing `before` is paid `after`.
  // Crash recovery reads them (crash_recovery.h).
  std::vector<std::pair<std::string, std::vector<std::string>>> CrashMarks();

  // The next global hand number (ServerHooks().NextHandNumber): from
  // LoadAccounts until CloseAccounts; otherwise throws std::logic_error, as
  // a shuffle without hand numbers always did. Safe from any thread.
  int64_t NextHandNumber();

 private:
  // The queue, the connection, its lock and the writer (write_behind.h).
  TWriteBehindStore Store;
  std::atomic<bool> handNumbers_{false};
};

extern TAccountsManager AccountsManager;

// Fills the service's start-up and shutdown hooks for the accounts: load
// Accounts.db from the data folder (start-up), build the admin-rights keys,
// queue every modified account and stop the writer after its last pass
// (shutdown). DVService's main calls it before the service starts.
void RegisterAccountsHooks();
// The hand-number slot alone (RegisterAccountsHooks fills it too), for tests
// that open Accounts.db and shuffle.
void RegisterAccountsHandNumbers();

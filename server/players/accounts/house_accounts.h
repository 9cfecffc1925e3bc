// THouseAccounts: the server's own books beside the players' balances, and
// the two global numbers (last hand, last tournament).
//
// Per currency six balances: Master (the operator's reserve), Ring (money on
// ring tables), Rake, Tourney (buy-ins held), Fee (entry fees) and Player (the
// sum of every player balance, rebuilt at each load and never stored). Every
// other value is stored in the House table of Accounts.db through one
// "HouseUpdate" write-behind record per change, so a number handed out is
// never handed out again while the file lives.
//
// Money never appears or vanishes here: an Inc answers the new balance, a Set
// the net change, and the caller books the other side. A result outside the
// money range is refused: the balance stays, an error line says so, and Inc
// answers the unchanged balance (Set answers 0).
//
// Thread safety: every method is safe from any thread. Lock guards every
// field and is held only around the field update; the record is queued and
// the log line written after it is released, so Lock never nests with the
// Accounts.db queue lock or the log's lock. OrderLock is held from the update
// until its record is queued, so records of one value reach the queue in the
// order of the updates and the stored value is always the latest (two
// concurrent changes could otherwise queue their records the other way round
// and leave a stale balance in the file). Lock order: OrderLock, then Lock or
// the Accounts.db queue lock (shuffles take NextHandNumber after leaving the
// random lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include <mutex>
#include <string>

#include "server/core/money.h"
#include "server/core/rw_lock.h"

class TSQLite3Database;

// The ten stored balances.
enum THouseBalance {
  hbMaster, hbMaster2, hbRing, hbRing2, hbRake, hbRake2, hbTourney, hbTourney2, hbFee, hbFee2, hbCount
};

class THouseAccounts {
 public:
  THouseAccounts() = default;
  THouseAccounts(const THouseAccounts&) = delete;
  THouseAccounts& operator=(const THouseAccounts&) = delete;

  // Reads the House table (a missing row or a bad text reads 0). The Player
  // sums are left alone: the account loader rebuilds them.
  // REQUIRES: start-up, before other threads use the object.
  void LoadAccounts(TSQLite3Database& DB);
  // Everything back to 0 (a store closed for a restart within the process).
  void Reset();

  TMoney MasterBalance() const { return Get(hbMaster); }
  TMoney MasterBalance2() const { return Get(hbMaster2); }
  TMoney RingBalance() const { return Get(hbRing); }
  TMoney RingBalance2() const { return Get(hbRing2); }
  TMoney RakeBalance() const { return Get(hbRake); }
  TMoney RakeBalance2() const { return Get(hbRake2); }
  TMoney TourneyBalance() const { return Get(hbTourney); }
  TMoney TourneyBalance2() const { return Get(hbTourney2); }
  TMoney FeeBalance() const { return Get(hbFee); }
  TMoney FeeBalance2() const { return Get(hbFee2); }
  TMoney PlayerBalance() const;
  TMoney PlayerBalance2() const;
  void SetPlayerBalance(TMoney Value);
  void SetPlayerBalance2(TMoney Value);

  // The six balances of one currency under one read lock.
  void GetAll(TMoney& Master, TMoney& Ring, TMoney& Rake, TMoney& Tourney, TMoney& Fee, TMoney& Player) const;
  void GetAll2(TMoney& Master2, TMoney& Ring2, TMoney& Rake2, TMoney& Tourney2, TMoney& Fee2,
               TMoney& Player2) const;

  // Adds Amount (any sign); answers the new balance. A change Accounts.db
  // does not take (not ready) is undone and logged as not stored; *Stored
  // (when given) says whether it was queued. An administrator's change goes
  // through AdminHouseChange (server/admin/account_money.h), which also
  // waits for the file.
  TMoney IncBalance(THouseBalance Which, TMoney Amount, const std::string& Source, bool* Stored = nullptr);
  // Sets the balance; answers the net change (0 when refused or not
  // stored). The line is logged also when the net change is 0.
  TMoney SetBalance(THouseBalance Which, TMoney Amount, const std::string& Source, bool* Stored = nullptr);

  TMoney IncMasterBalance(TMoney A, const std::string& S) { return IncBalance(hbMaster, A, S); }
  TMoney IncMasterBalance2(TMoney A, const std::string& S) { return IncBalance(hbMaster2, A, S); }
  TMoney IncRingBalance(TMoney A, const std::string& S) { return IncBalance(hbRing, A, S); }
  TMoney IncRingBalance2(TMoney A, const std::string& S) { return IncBalance(hbRing2, A, S); }
  TMoney IncRakeBalance(TMoney A, const std::string& S) { return IncBalance(hbRake, A, S); }
  TMoney IncRakeBalance2(TMoney A, const std::string& S) { return IncBalance(hbRake2, A, S); }
  TMoney IncTourneyBalance(TMoney A, const std::string& S) { return IncBalance(hbTourney, A, S); }
  TMoney IncTourneyBalance2(TMoney A, const std::string& S) { return IncBalance(hbTourney2, A, S); }
  TMoney IncFeeBalance(TMoney A, const std::string& S) { return IncBalance(hbFee, A, S); }
  TMoney IncFeeBalance2(TMoney A, const std::string& S) { return IncBalance(hbFee2, A, S); }
  TMoney SetMasterBalance(TMoney A, const std::string& S) { return SetBalance(hbMaster, A, S); }
  TMoney SetMasterBalance2(TMoney A, const std::string& S) { return SetBalance(hbMaster2, A, S); }
  TMoney SetRingBalance(TMoney A, const std::string& S) { return SetBalance(hbRing, A, S); }
  TMoney SetRingBalance2(TMoney A, const std::string& S) { return SetBalance(hbRing2, A, S); }
  TMoney SetRakeBalance(TMoney A, const std::string& S) { return SetBalance(hbRake, A, S); }
  TMoney SetRakeBalance2(TMoney A, const std::string& S) { return SetBalance(hbRake2, A, S); }
  TMoney SetTourneyBalance(TMoney A, const std::string& S) { return SetBalance(hbTourney, A, S); }
  TMoney SetTourneyBalance2(TMoney A, const std::string& S) { return SetBalance(hbTourney2, A, S); }
  TMoney SetFeeBalance(TMoney A, const std::string& S) { return SetBalance(hbFee, A, S); }
  TMoney SetFeeBalance2(TMoney A, const std::string& S) { return SetBalance(hbFee2, A, S); }

  // Adjust the Player sums (the account record and the loader only). No
  // record, no log line; a sum outside the money range is refused and logged.
  void IncPlayerBalance(TMoney Amount);
  void IncPlayerBalance2(TMoney Amount);

  // The next global hand / tournament number (64-bit, never repeating while
  // the file lives). A tournament number queues its House row; hand numbers
  // are taken on every shuffle, so the writer asks for the last one once per
  // pass instead (TakeHandNumberRecord), and a shuffle only adds 1 to an
  // atomic counter.
  int64_t NextHandNumber();
  int64_t NextTourneyNumber();
  int64_t LastHandNumber() const;
  int64_t LastTourneyNumber() const;

  // The LastHandNumber row when hand numbers were taken since the last call
  // (the Accounts.db writer, once per pass).
  void TakeHandNumberRecord(std::vector<std::vector<std::string>>& Out);
  // Called by the first NextHandNumber after each TakeHandNumberRecord (the
  // writer's wake, so that a number taken after a quiet spell is stored
  // within a pass).
  void SetHandNumberWake(void (*Fn)()) { FHandNumberWake.store(Fn); }

  // The House row name of a balance ("MasterAccount" ...).
  static const char* RowName(THouseBalance Which);

 private:
  friend class TMoneyMove;  // holds OrderLock across a whole booking
  // Adds Amount under Lock; false (nothing changed) out of the money range.
  bool ApplyInc(THouseBalance Which, TMoney Amount, TMoney& Old, TMoney& Value);
  // The event line of an Inc, or its refusal's error line.
  void LogInc(THouseBalance Which, TMoney Amount, bool Ok, TMoney Value, const std::string& Source);
  // The event line of a Set, or its refusal's error line.
  void LogSet(THouseBalance Which, TMoney Amount, bool Ok, TMoney Net, const std::string& Source);
  TMoney Get(THouseBalance Which) const;
  void IncSum(TMoney& Sum, TMoney Amount, const char* Name);
  int64_t NextNumber(int64_t& Field, const char* Row);

  std::mutex OrderLock;  // orders update + queueing, see above
  mutable TRWLock Lock;
  // Guarded by Lock:
  TMoney FBalance[hbCount] = {};
  TMoney FPlayerBalance = 0;
  TMoney FPlayerBalance2 = 0;
  std::atomic<int64_t> FHandNumber{0};  // atomic: no lock on a shuffle
  std::atomic<bool> FHandNumberDirty{false};
  std::atomic<void (*)()> FHandNumberWake{nullptr};
  int64_t FTourneyNumber = 0;
};

// The process's one set of books.
extern THouseAccounts HouseAccounts;

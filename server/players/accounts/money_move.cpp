/*
 * Applies each leg of a booking to player and house balances at once in memory, remembers it as a
 * signed delta, and on commit turns the final state of the touched rows into one batch of records
 * for Accounts.db. If the batch is not taken, or the file later refuses it, the deltas are
 * reversed from the last to the first. Locks are held from construction until a commit or cancel
 * ends the move, which can happen once per object. The free functions at the end build two-leg
 * moves on this and cancel them when a leg is refused.
 */
#include "server/players/accounts/money_move.h"

#include <algorithm>
#include <functional>

#include "platform/threads/blocking_check.h"
#include "server/core/event_log.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_record.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/stored_money.h"

TMoneyMove::TMoneyMove(std::initializer_list<TAccountData*> Accounts)
    : TMoneyMove(std::vector<TAccountData*>(Accounts)) {}

TMoneyMove::TMoneyMove(const std::vector<TAccountData*>& Accounts) {
  // Dropping repeats means each lock is taken once here, matching the single EndWrite per entry in
  // Release.
  for (TAccountData* a : Accounts)
    if (a && std::find(accounts_.begin(), accounts_.end(), a) == accounts_.end()) accounts_.push_back(a);
  // std::less gives a total order even for pointers to unrelated objects, which the built-in <
  // does not promise; the deadlock rule rests on that order.
  std::sort(accounts_.begin(), accounts_.end(), std::less<TAccountData*>());
  for (TAccountData* a : accounts_) a->Lock.BeginWrite();
}

TMoneyMove::~TMoneyMove() {
  if (done_) return;
  // A move that applied no leg and set no mark ends quietly, so an early return before the first
  // leg logs nothing.
  if (!legs_.empty() || !marks_.empty())
    LogData.AddError("A money move was left without its commit; its " + std::to_string(legs_.size()) +
                     " legs were undone and nothing was booked");
  Cancel();
}

// Guards the player operations: changing an account whose write lock this move does not hold would
// race with other threads, so it throws before anything is changed.
TAccountData* TMoneyMove::Named(TAccountData& A) const {
  if (std::find(accounts_.begin(), accounts_.end(), &A) == accounts_.end())
    throw std::logic_error("money move on an account it did not lock");
  return &A;
}

bool TMoneyMove::Credit(TAccountData& A, bool Second, TMoney Chips, const std::string& Source) {
  TAccountData* a = Named(A);
  bool ok = a->IncBal(Second, Chips, Source);
  if (ok) {
    touched_.push_back(a);
    // hbMaster only fills the slot: Undo tests Account first and ignores House for a player leg.
    legs_.push_back({a, Second, hbMaster, Chips});
  }
  return ok;
}

TMoney TMoneyMove::Debit(TAccountData& A, bool Second, TMoney Chips, const std::string& Source,
                         TAllowNegative AllowNeg) {
  TAccountData* a = Named(A);
  TMoney taken = a->DecBal(Second, Chips, Source, AllowNeg);
  if (taken != 0) {
    touched_.push_back(a);
    // The delta is what was really taken, negated: a debit that takes 500 is kept as -500, and
    // Undo credits 500 back.
    legs_.push_back({a, Second, hbMaster, -taken});
  }
  return taken;
}

TMoney TMoneyMove::SetBalance(TAccountData& A, bool Second, TMoney Chips, const std::string& Source) {
  TAccountData* a = Named(A);
  TMoney net = a->SetBal(Second, Chips, Source);
  if (net != 0) {
    touched_.push_back(a);
    legs_.push_back({a, Second, hbMaster, net});
  }
  return net;
}

// The lock stays held until Release, even when the leg that asked for it is refused, so later
// house legs find it already taken.
void TMoneyMove::HoldOrder() {
  if (!orderHeld_) {
    HouseAccounts.OrderLock.lock();
    orderHeld_ = true;
  }
}

bool TMoneyMove::SetHouse(THouseBalance Which, TMoney Amount, const std::string& Source, TMoney& Net) {
  HoldOrder();  // no other booking moves the row between the read and the change
  Net = 0;
  TMoney old = 0, value = 0;
  // The set is applied as a difference: with the row at 1000 and Amount 1500, Net is 500, and that
  // is the delta Undo would subtract. A subtraction out of range stops the && before ApplyInc
  // runs.
  bool ok = MoneySub(Amount, HouseAccounts.Get(Which), Net) && HouseAccounts.ApplyInc(Which, Net, old, value);
  if (ok) {
    houseRows_[Which] = true;
    legs_.push_back({nullptr, false, Which, Net});
  } else {
    Net = 0;
  }
  HouseAccounts.LogSet(Which, Amount, ok, Net, Source);
  return ok;
}

bool TMoneyMove::House(THouseBalance Which, TMoney Amount, const std::string& Source) {
  HoldOrder();
  TMoney old = 0, value = 0;
  bool ok = HouseAccounts.ApplyInc(Which, Amount, old, value);
  if (ok) {
    houseRows_[Which] = true;
    legs_.push_back({nullptr, false, Which, Amount});
  }
  HouseAccounts.LogInc(Which, Amount, ok, value, Source);
  return ok;
}

void TMoneyMove::Touch(TAccountData& A) { touched_.push_back(Named(A)); }

void TMoneyMove::Delete(TAccountData& A) {
  TAccountData* a = Named(A);
  if (std::find(deleting_.begin(), deleting_.end(), a) == deleting_.end()) deleting_.push_back(a);
}

void TMoneyMove::SetCrashMarks(const std::string& Name, const std::vector<std::string>& Marks) {
  // The file's seal is queued before this move, so its record is written no
  // later than the move the file will show.
  CrashSeal(Name);
  std::vector<std::string> rec;
  if (Marks.empty()) {
    rec = {"CrashMarkDelete", Name};
  } else {
    std::string value;
    for (const auto& m : Marks) {
      if (!value.empty()) value += '\n';
      value += m;
    }
    rec = {"CrashMarkUpdate", Name, std::move(value)};
  }
  // A file has at most one record here, whichever kind it is: marks followed by an empty list
  // leave just the delete record.
  for (auto& r : marks_)
    if (r[1] == Name) {
      r = std::move(rec);
      return;
    }
  marks_.push_back(std::move(rec));
}

bool TMoneyMove::Commit() {
  // A second call answers false even when the first one succeeded, so only the first answer tells
  // whether the booking was taken.
  if (done_) return false;
  done_ = true;
  if (!AccountsManager.DBReady()) {
    // Nothing would take the records: memory must not keep what the file
    // will never have.
    Undo();
    Release();
    return false;
  }
  std::vector<TAccountsRecord> recs;
  // Several legs may touch one account; sorting brings the repeats together for unique, so one row
  // is written per account, holding its final balance.
  std::sort(touched_.begin(), touched_.end());
  touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
  auto deleting = [&](TAccountData* a) { return std::find(deleting_.begin(), deleting_.end(), a) != deleting_.end(); };
  for (TAccountData* a : touched_)
    if (!a->FDeleted && !deleting(a)) recs.push_back(PlayerUpdateRecord(*a));
  for (TAccountData* a : deleting_) recs.push_back({"PlayerDelete", a->FPlayer});
  for (int i = 0; i < hbCount; ++i) {
    if (!houseRows_[i]) continue;
    const auto which = static_cast<THouseBalance>(i);
    // The order lock is still held, so this reads the balance after all legs of this move: +100
    // and -30 on one row give a single record 70 higher than before.
    recs.push_back({"HouseUpdate", THouseAccounts::RowName(which), StoredMoneyText(HouseAccounts.Get(which))});
  }
  for (auto& r : marks_) recs.push_back(std::move(r));
  const bool nothing = recs.empty();
  // With a non-empty batch, ticket 0 means the queue took nothing. With an empty batch ticket_
  // keeps its initial 0, which CommitAndWait reads as nothing to wait for.
  if (!nothing) ticket_ = AccountsManager.QueueAddAll(std::move(recs));
  const bool queued = nothing || ticket_ != 0;
  if (queued) {
    // Runs before Release, so no other thread can lock these accounts between the queueing and the
    // change of their state.
    for (TAccountData* a : touched_) a->RowQueued();
    for (TAccountData* a : deleting_) a->FDeleted = true;
  } else {
    Undo();
  }
  Release();
  if (queued)
    if (auto& hook = MoneyMoveCommitHook()) hook();
  return queued;
}

std::function<void()>& MoneyMoveCommitHook() {
  static std::function<void()> hook;
  return hook;
}

bool TMoneyMove::CommitAndWait() {
  AssertMayWait("TMoneyMove::CommitAndWait");
  // Copied first because Release, inside Commit, empties accounts_, and Relock needs the list,
  // still in address order.
  const std::vector<TAccountData*> held = accounts_;
  if (!Commit()) return false;
  // Nothing to write (no leg moved, no row touched): nothing to wait for.
  if (ticket_ == 0 || AccountsManager.WaitStored(ticket_)) return true;
  // The file refused the booking, or the writer died or stopped with it
  // unwritten: the file will never hold it, so memory goes back to what the
  // file holds.
  Relock(held);
  // Cleared before Undo, so the legs are reversed on accounts that no longer count as deleted.
  for (TAccountData* a : deleting_) a->FDeleted = false;
  Undo();
  Release();
  return false;
}

void TMoneyMove::Relock(const std::vector<TAccountData*>& Held) {
  accounts_ = Held;
  for (TAccountData* a : accounts_) a->Lock.BeginWrite();
  // The legs are still there because a commit that was taken leaves legs_ alone. The order lock
  // comes after the account locks, as in the first pass, and only if a house leg needs it.
  for (const TLeg& l : legs_)
    if (!l.Account) HoldOrder();
}

void TMoneyMove::Cancel() {
  if (done_) return;
  done_ = true;
  Undo();
  Release();
}

void TMoneyMove::Undo() {
  // Latest first, each leg by its own operation in reverse; the house legs
  // cannot be refused (they restore a value that was in range).
  for (auto it = legs_.rbegin(); it != legs_.rend(); ++it) {
    if (it->Account) {
      // The sign picks the operation, so both get a non-negative amount. negAllow lets the debit
      // go through even if it leaves the balance below zero.
      if (it->Delta > 0)
        it->Account->DecBal(it->Second, it->Delta, "Booking not written", negAllow);
      else
        it->Account->IncBal(it->Second, -it->Delta, "Booking not written");
    } else {
      TMoney old = 0, value = 0;
      const bool ok = HouseAccounts.ApplyInc(it->House, -it->Delta, old, value);
      HouseAccounts.LogInc(it->House, -it->Delta, ok, value, "Booking not written");
    }
  }
  // Emptied so that the same legs cannot be reversed twice.
  legs_.clear();
  marks_.clear();
}

void TMoneyMove::Release() {
  if (orderHeld_) {
    HouseAccounts.OrderLock.unlock();
    orderHeld_ = false;
  }
  for (auto it = accounts_.rbegin(); it != accounts_.rend(); ++it) (*it)->Lock.EndWrite();
  accounts_.clear();
}

TMoney MoveToHouse(TAccountData& A, bool Second, TMoney Chips, TAllowNegative AllowNeg, THouseBalance To,
                   const std::string& Source, const std::string& HouseSource) {
  TMoneyMove m({&A});
  TMoney taken = m.Debit(A, Second, Chips, Source, AllowNeg);
  if (taken == 0) {
    // Cancelling explicitly marks the move as finished, which keeps the destructor from treating
    // it as abandoned.
    m.Cancel();
    return 0;
  }
  if (!m.House(To, taken, HouseSource)) {
    m.Cancel();  // the house refused: give it back
    return 0;
  }
  return m.Commit() ? taken : 0;
}

bool MoveFromHouse(TAccountData& A, bool Second, TMoney Chips, THouseBalance From, const std::string& Source,
                   const std::string& HouseSource) {
  TMoneyMove m({&A});
  // The credit goes first; if it is refused, || skips the house leg and there is nothing to
  // reverse.
  if (!m.Credit(A, Second, Chips, Source) || !m.House(From, -Chips, HouseSource)) {
    m.Cancel();
    return false;
  }
  return m.Commit();
}

TMoney TransferBalance(TAccountData& From, TAccountData& To, bool Second, TMoney Chips, TAllowNegative AllowNeg,
                       const std::string& FromSource, const std::string& ToSource, bool* Stored, bool Durable) {
  // Set up front, so a transfer to the same account or a refused leg leaves *Stored true with an
  // answer of 0; that pair tells a refusal from a booking that was not stored.
  if (Stored) *Stored = true;
  if (&From == &To) return 0;
  TMoneyMove m({&From, &To});
  TMoney taken = m.Debit(From, Second, Chips, FromSource, AllowNeg);
  // Credits what was taken, not Chips, so a partial debit still balances.
  if (taken == 0 || !m.Credit(To, Second, taken, ToSource)) {
    m.Cancel();
    return 0;
  }
  const bool stored = Durable ? m.CommitAndWait() : m.Commit();
  if (Stored) *Stored = stored;
  return stored ? taken : 0;
}

bool MoveHouse(THouseBalance From, THouseBalance To, TMoney Amount, const std::string& Source) {
  TMoneyMove m;
  if (!m.House(From, -Amount, Source) || !m.House(To, Amount, Source)) {
    m.Cancel();
    return false;
  }
  return m.Commit();
}

TMoney SetBalanceAgainst(TAccountData& A, bool Second, TMoney Chips, THouseBalance Counter,
                         const std::string& Source, const std::string& HouseSource, bool* Stored, bool Durable) {
  TMoneyMove m({&A});
  TMoney net = m.SetBalance(A, Second, Chips, Source);
  // The counter row moves the opposite way: raising a player from 200 to 500 gives net 300 and
  // books -300 on Counter.
  if (net == 0 || !m.House(Counter, -net, HouseSource)) {
    // Unchanged counts as stored; a refusal (range, deleted) does not.
    if (Stored) *Stored = net == 0 && (Second ? A.Balance2() : A.Balance()) == Chips;
    m.Cancel();
    return 0;
  }
  const bool stored = Durable ? m.CommitAndWait() : m.Commit();
  if (Stored) *Stored = stored;
  return stored ? net : 0;
}

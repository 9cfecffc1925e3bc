// TMoneyMove: one booking that moves money between player balances and the
// house books, applied in memory and handed to Accounts.db in one piece.
//
// Every path that moves money (a buy-in, a cash-out, a refund, rake, a fee,
// an administrator's balance change, a transfer between two players) books
// both sides through one TMoneyMove. The move holds the write locks of the
// accounts it names for its whole life and, from its first house leg, the
// house books' order lock; Commit queues the PlayerUpdate record of every
// account it touched and the HouseUpdate record of every house row it
// touched under one hold of the Accounts.db queue lock, so both sides always
// land in the same transaction: a crash leaves the file before the move or
// after it, never between.
//
// Use:
//   TMoneyMove m({&Account});
//   TMoney taken = m.Debit(Account, false, BuyIn, "R1 buy-in", negSkip);
//   m.House(hbRing, taken, "R1 " + Account.Player());
//   if (!m.Commit()) { ... refused: nothing was booked ... }
// or one of the helpers below for the common two-leg moves.
//
// The legs are the account record's and the house books' own operations
// (same events, transactions, callbacks and refusals); a move only adds the
// locking and the single commit. A move whose legs do not balance is the
// caller's fault; the helpers below always balance, and undo the first leg
// when the second is refused.
//
// Thread safety: a TMoneyMove is used by one thread. Lock order: the named
// accounts' locks (taken at construction, in address order, so two moves
// over the same pair never deadlock), then the house order lock, then the
// house lock and the Accounts.db queue lock. The caller must not hold any
// other account's lock, nor the house order lock, when it starts a move.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "server/core/money.h"
#include "server/core/rw_lock.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"

class TMoneyMove {
 public:
  // Takes the write locks of Accounts (null entries and repeats ignored).
  explicit TMoneyMove(std::initializer_list<TAccountData*> Accounts = {});
  // The same for a list known only at run time (one booking of many players).
  explicit TMoneyMove(const std::vector<TAccountData*>& Accounts);
  // A move left without Commit is a defect: it books nothing, undoes the
  // legs it applied in memory and logs an error line.
  ~TMoneyMove();
  TMoneyMove(const TMoneyMove&) = delete;
  TMoneyMove& operator=(const TMoneyMove&) = delete;

  // Player legs. REQUIRES: A was named at construction.
  // Credit: false when refused (negative, or out of the money range).
  bool Credit(TAccountData& A, bool Second, TMoney Chips, const std::string& Source);
  // Debit: the amount taken (0 when refused or short under negSkip).
  TMoney Debit(TAccountData& A, bool Second, TMoney Chips, const std::string& Source, TAllowNegative AllowNeg);
  // Set: the net change (0 when refused or unchanged).
  TMoney SetBalance(TAccountData& A, bool Second, TMoney Chips, const std::string& Source);

  // House leg: adds Amount (any sign). False (nothing changed) when the
  // result would leave the money range.
  bool House(THouseBalance Which, TMoney Amount, const std::string& Source);
  // House leg that sets Which to Amount (an administrator's Set): Net is
  // the change. False (nothing changed) when the change is out of range.
  bool SetHouse(THouseBalance Which, TMoney Amount, const std::string& Source, TMoney& Net);

  // Writes account A's row with this booking even when no balance leg moved
  // (a ticket handed back in the same step). REQUIRES: A was named.
  void Touch(TAccountData& A);
  // Writes the marks of crash-protection file Name (accounts_db.h,
  // CrashMarks) with this booking: the marks land in the same transaction
  // as the money move they stand for. An empty list deletes them. The last
  // call for a file wins; marks of several files go in the one transaction.
  void SetCrashMarks(const std::string& Name, const std::vector<std::string>& Marks);

  // Deletes A with this booking: Commit queues its row's PlayerDelete in
  // place of its update and marks A deleted under the lock this move holds,
  // so no later booking (a credit, a refund, a transfer, a buy-in) reaches
  // it. The caller empties A's balances in the same move. REQUIRES: A was
  // named.
  void Delete(TAccountData& A);

  // Queues every touched account's row and every touched house row under one
  // hold of the queue lock, then releases the locks. Answers false when the
  // store took nothing (not ready): the legs are then undone in memory, so
  // memory never shows a booking Accounts.db will not have, and the caller
  // treats the move as refused (a crash line it would settle stays).
  bool Commit();
  // Commit, then waits until Accounts.db has this booking in the file (the
  // wait for its own add's ticket, never for another's), so the caller
  // answers what the file holds: true once it is there, however long
  // another process holds the file busy (TAccountsManager::WaitStored), or
  // at once when it wrote nothing; false when it never will be (the file
  // refused it, the writer died or stopped), the legs then undone in
  // memory. Other waiting bookings share the writer's pass.
  // REQUIRES: the caller holds no account, house or store lock, and runs
  // on no network loop (the wait is the file's).
  bool CommitAndWait();

  // Undoes the legs applied so far and releases the locks; nothing is
  // queued. For a caller that finds, mid-move, that it must not book.
  void Cancel();

 private:
  struct TLeg {
    TAccountData* Account;  // null: a house leg
    bool Second;
    THouseBalance House;
    TMoney Delta;  // what the leg added
  };
  TAccountData* Named(TAccountData& A) const;
  void Undo();
  // Lets go of the holds the constructor took (a run-time list of locks,
  // which the compiler's lock checking cannot follow).
  void Release() DV_NO_THREAD_SAFETY_ANALYSIS;
  // Takes the house order lock unless held (from the first house leg on).
  void HoldOrder() DV_NO_THREAD_SAFETY_ANALYSIS;
  // Takes the locks again after a commit the file refused, to undo.
  void Relock(const std::vector<TAccountData*>& Held) DV_NO_THREAD_SAFETY_ANALYSIS;

  std::vector<TLeg> legs_;

  std::vector<TAccountData*> accounts_;  // write-locked, in address order
  std::vector<TAccountData*> touched_;
  std::vector<TAccountData*> deleting_;  // named, deleted at Commit
  bool houseRows_[hbCount] = {};
  std::vector<std::vector<std::string>> marks_;  // CrashMark records, one per file
  bool orderHeld_ = false;
  bool done_ = false;
  TWriteTicket ticket_ = 0;  // the add Commit queued (0: none)
};

// Test seam: called after each commit Accounts.db took, once the move's
// locks are released (a kill probe flushes and copies the disk there). Set
// it only while no other thread books; empty in production.
std::function<void()>& MoneyMoveCommitHook();

// The common two-leg moves. Each balances, and undoes its first leg when the
// second is refused. Second picks the secondary currency of the player; the
// house balance is named in full (hbRing or hbRing2 ...).
//
// Every helper answers a refusal (0 or false) also when Accounts.db is not
// ready to take the booking; nothing moved then.
//
// Player -> house (buy-in, entry fee, registration): takes up to Chips from
// the player under AllowNeg and adds what was taken to To. Answers it.
TMoney MoveToHouse(TAccountData& A, bool Second, TMoney Chips, TAllowNegative AllowNeg, THouseBalance To,
                   const std::string& Source, const std::string& HouseSource);
// House -> player (cash-out, refund, prize): credits Chips and takes them from
// From. False (nothing moved) when the credit is refused.
bool MoveFromHouse(TAccountData& A, bool Second, TMoney Chips, THouseBalance From, const std::string& Source,
                   const std::string& HouseSource);
// Player -> player: takes up to Chips from From under AllowNeg and credits
// what was taken to To. Answers it (0 when refused). *Stored (when given) is
// false only when Accounts.db did not take the booking; Durable waits for
// the file (TMoneyMove::CommitAndWait).
TMoney TransferBalance(TAccountData& From, TAccountData& To, bool Second, TMoney Chips, TAllowNegative AllowNeg,
                       const std::string& FromSource, const std::string& ToSource, bool* Stored = nullptr,
                       bool Durable = false);
// House -> house (rake from the ring account, ...): false when refused.
bool MoveHouse(THouseBalance From, THouseBalance To, TMoney Amount, const std::string& Source);
// An administrator's new balance: sets it and books the net change against
// Counter (the master account), in the opposite direction. Answers the net
// (0 when unchanged or refused). *Stored (when given) is whether the balance
// is now Chips in memory and in what Accounts.db took (an unchanged balance
// counts); Durable waits for the file (TMoneyMove::CommitAndWait).
TMoney SetBalanceAgainst(TAccountData& A, bool Second, TMoney Chips, THouseBalance Counter,
                         const std::string& Source, const std::string& HouseSource, bool* Stored = nullptr,
                         bool Durable = false);

// TAccountData: one player account in memory, listed in the global
// AccountList under the player name (without regard to case) for as long as
// the server runs.
//
// The record is where money enters and leaves a player. Each balance
// operation changes the balance under the object's write lock and, after
// releasing it, in this order: moves the house Player sum by the same amount,
// writes an "Account" event line, books a transaction, asks the consoles to
// refresh the row ("Ref") and posts a "Balance" callback (the last two only
// for a real change). A result outside the money range is refused: nothing
// changes, an error line says so, and the operation answers as if nothing was
// asked. None of them saves: the caller calls SaveAccount when its change is
// complete, which queues one "PlayerUpdate" record for the Accounts.db writer.
//
// Thread safety: every method is safe from any thread. The inherited Lock
// (re-entrant) guards every field: getters take the read side, setters and
// operations the write side. SaveAccount reads the getters while holding the
// write lock. Lock order: the account's Lock, then the Accounts.db queue lock
// (SaveAccount, DeleteRecord); the balance operations release Lock before
// touching the house books, the log, the transactions, the GUI queue or the
// callbacks. The token operations log and book while still holding Lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/dv_object.h"
#include "server/core/dv_object_list.h"
#include "server/core/money.h"
#include "server/core/write_ticket.h"

enum class TAccountsRecordKind { Insert, Update };

enum TAllowNegative {
  negAllow,  // take the whole amount; the balance may go below zero
  negZero,   // take at most the balance
  negSkip,   // take nothing when the balance is short
};

class TAccountData : public DVObject {
 public:
  explicit TAccountData(std::string APlayer);
  ~TAccountData() override;

  // Plain fields: getter under the read lock, setter under the write lock
  // (marks the record modified).
  std::string AdminProfile() const;
  void SetAdminProfile(std::string_view v);
  int Avatar() const;
  void SetAvatar(int v);
  std::string AvatarFile() const;
  void SetAvatarFile(std::string_view v);
  std::string Chat() const;
  void SetChat(std::string_view v);
  std::string ChatColor1() const;
  void SetChatColor1(std::string_view v);
  std::string ChatColor2() const;
  void SetChatColor2(std::string_view v);
  bool ChipsAccept() const;
  void SetChipsAccept(bool v);
  bool ChipsAccept2() const;
  void SetChipsAccept2(bool v);
  bool ChipsTransfer() const;
  void SetChipsTransfer(bool v);
  bool ChipsTransfer2() const;
  void SetChipsTransfer2(bool v);
  std::string Creator() const;
  void SetCreator(std::string_view v);
  // Custom fields 1..5 (any other index reads "" and writes nothing).
  std::string Custom(int i) const;
  void SetCustom(int i, std::string_view v);
  std::string Email() const;
  void SetEmail(std::string_view v);
  TMoney ERake() const;
  void SetERake(TMoney v);
  TMoney ERake2() const;
  void SetERake2(TMoney v);
  std::string FirstLogin() const;
  void SetFirstLogin(std::string_view v);
  std::string Gender() const;
  void SetGender(std::string_view v);
  std::string LastLogin() const;
  void SetLastLogin(std::string_view v);
  std::string LastReset() const;
  void SetLastReset(std::string_view v);
  std::string LastReset2() const;
  void SetLastReset2(std::string_view v);
  std::string Level() const;
  void SetLevel(std::string_view v);
  std::string Location() const;
  void SetLocation(std::string_view v);
  int Logins() const;
  void SetLogins(int v);
  std::string Note() const;
  void SetNote(std::string_view v);
  std::string PasswordHash() const;
  void SetPasswordHash(std::string_view v);
  TMoney PRake() const;
  void SetPRake(TMoney v);
  TMoney PRake2() const;
  void SetPRake2(TMoney v);
  std::string RealName() const;
  void SetRealName(std::string_view v);
  std::string Player() const;
  void SetPlayer(std::string_view v);
  std::string Suspend() const;
  void SetSuspend(std::string_view v);
  TMoney TFees() const;
  void SetTFees(TMoney v);
  TMoney TFees2() const;
  void SetTFees2(TMoney v);
  std::string Title() const;
  void SetTitle(std::string_view v);
  std::string ValCode() const;
  void SetValCode(std::string_view v);

  // Read-only: the balance operations below are the only writers.
  TMoney Balance() const;
  TMoney Balance2() const;

  // Not stored: the setters leave Modified alone.
  bool LoggedIn() const;
  void SetLoggedIn(bool v);
  std::string SessionKey() const;
  void SetSessionKey(std::string_view v);
  bool Modified() const;
  void SetModified(bool v);

  // Tokens joined by ", ". The setters take a ","-separated text and rebuild
  // the sorted lists (permissions without duplicates; a repeated ticket is
  // kept only while duplicate tickets are allowed). No token check here.
  std::string Permissions() const;
  void SetPermissions(std::string_view v);
  std::string Tickets() const;
  void SetTickets(std::string_view v);

  // Credit; a negative Chips does nothing. False when refused (out of range
  // or negative).
  bool IncBalance(TMoney Chips, const std::string& Source);
  bool IncBalance2(TMoney Chips, const std::string& Source);
  // Debit; answers the amount taken (0 for a negative Chips or a refusal).
  TMoney DecBalance(TMoney Chips, const std::string& Source, TAllowNegative AllowNeg);
  TMoney DecBalance2(TMoney Chips, const std::string& Source, TAllowNegative AllowNeg);
  // Sets the balance; answers the net change (0 when refused).
  TMoney SetBalance(TMoney Chips, const std::string& Source);
  TMoney SetBalance2(TMoney Chips, const std::string& Source);
  // Sets the balance with no other effect (the loader only).
  void LoadBalance(TMoney Chips);
  void LoadBalance2(TMoney Chips);

  // Running totals; each sets Modified and asks for a refresh. A total that
  // would leave the money range is refused and logged.
  void IncRake(TMoney ERake, TMoney PRake);
  void IncRake2(TMoney ERake2, TMoney PRake2);
  void IncFees(TMoney Fee);
  void IncFees2(TMoney Fee2);
  int IncLogins();

  bool AddPermission(std::string_view Perm, const std::string& Source);
  bool DeletePermission(std::string_view Perm, const std::string& Source);
  // Whether a room requiring Perm admits this player ("" admits everybody;
  // "-VIP" everybody without VIP). Exact comparison.
  bool HasPermission(std::string_view Perm) const;
  int CountPermissions() const;

  bool AddTicket(std::string_view Ticket, const std::string& Source);
  bool DeleteTicket(std::string_view Ticket, const std::string& Source);
  int HasTicket(std::string_view Ticket) const;
  int CountTickets() const;
  // The bonus number of the first ticket starting with Prefix (removed when
  // above 0); 0 when none, or when the number is not a number (or beyond 32
  // bits).
  int RedeemBonusTicket(std::string_view Prefix, const std::string& Source);

  // One more chat line; false when it breaks the flood limit (chat is then
  // barred for the penalty time and the account saved).
  bool FloodCheck();

  // Deletion is a state of the account, set once by the booking that
  // deletes it (TMoneyMove::Delete) under the write lock: from then on no
  // balance operation takes or gives money, and no row of it is written,
  // so a credit racing the deletion cannot bring the row back.
  bool Deleted() const;
  // The player's notes and settings go with the account (after its booking).
  void DeletePlayerData();

  // Queues this account's row when Accounts.db is ready and clears
  // Modified; otherwise nothing happens. A deleted account writes nothing.
  // Answers the add's ticket (0: nothing queued), for a caller that waits
  // for the file (TAccountsManager::WaitStored).
  TWriteTicket SaveAccount();
  // The loader's rows are in the file already: their records update them.
  void MarkStored();
  // The record that writes the row: PlayerInsert for an account whose row
  // was never queued, else PlayerUpdate (which never creates a row).
  // RowQueued records that it was queued. REQUIRES: the write lock.
  TAccountsRecordKind RowKind() const;
  void RowQueued();
  // Whether the row is in the file or queued, for a caller without the lock.
  bool Stored() const;

 private:
  friend class TMoneyMove;  // holds Lock across a whole booking
  bool IncBal(bool second, TMoney Chips, const std::string& Source);
  TMoney DecBal(bool second, TMoney Chips, const std::string& Source, TAllowNegative AllowNeg);
  TMoney SetBal(bool second, TMoney Chips, const std::string& Source);
  void Announce(bool second, TMoney Change, const std::string& NewBalance, const std::string& Source);
  void IncTotals(TMoney& A, TMoney AddA, TMoney* B, TMoney AddB, const char* What);
  void RebuildPermissions();
  void RebuildTickets();
  void AddTicketToList(std::string Ticket);

  // Guarded by Lock:
  std::string FAdminProfile;
  int FAvatar = 0;
  std::string FAvatarFile;
  TMoney FBalance = 0;
  TMoney FBalance2 = 0;
  std::string FChat = "0000-00-00 00:00";
  std::string FChatColor1;
  std::string FChatColor2;
  std::vector<uint32_t> FChatTimes;  // ticks of recent chat lines, oldest first
  bool FChipsAccept = true;
  bool FChipsAccept2 = true;
  bool FChipsTransfer = true;
  bool FChipsTransfer2 = true;
  std::string FCreator;
  std::string FCustom[5];
  std::string FEmail;
  TMoney FERake = 0;
  TMoney FERake2 = 0;
  std::string FFirstLogin;
  std::string FGender;
  std::string FLastLogin;
  std::string FLastReset;
  std::string FLastReset2;
  std::string FLevel;
  std::string FLocation;
  int FLogins = 0;
  std::string FNote;
  std::string FPasswordHash;
  std::string FPermissions;
  std::string FPlayer;
  TMoney FPRake = 0;
  TMoney FPRake2 = 0;
  std::string FRealName;
  std::string FSessionKey;
  std::string FSuspend;
  TMoney FTFees = 0;
  TMoney FTFees2 = 0;
  std::string FTickets;
  std::string FTitle;
  std::string FValCode;
  bool FLoggedIn = false;
  bool FModified = false;
  bool FDeleted = false;
  bool FStored = false;  // the row is in the file or its insert queued
  std::vector<std::string> FPermList;    // sorted, unique, case-sensitive
  std::vector<std::string> FTicketList;  // sorted, case-sensitive, repeats allowed
};

// Every account, keyed by player name without regard to case. A name may
// also be reserved: Accounts.db holds a row of it that is not listed (a
// second spelling of a listed name, met at load). A reserved name answers as
// taken to the look-up every creation and rename asks (IsObject), and is
// refused by AddKeyObject and ResortObject, so no new row ever clashes with
// the hidden one. These hide the list's own methods of the same names: the
// accounts are always reached through AccountList itself.
class TAccountList : public DVObjectList {
 public:
  bool IsObject(std::string_view key) const { return DVObjectList::IsObject(key) || Reserved(key); }
  bool AddKeyObject(std::string_view key, DVObject* obj);
  bool ResortObject(DVObject* obj, std::string_view newKey);
  // Whether a listed account holds `key`, reservations aside.
  bool Listed(std::string_view key) const { return DVObjectList::IsObject(key); }
  // Reserves `key` (the loader), and forgets every reservation (a close).
  void Reserve(std::string_view key);
  void ClearReserved();
  bool Reserved(std::string_view key) const;

 private:
  mutable std::mutex reservedLock_;  // a leaf: guards reserved_
  std::vector<std::string> reserved_;
};
extern TAccountList AccountList;

// Some other listed account (name differing from Player, ignoring case)
// holds the non-empty address Email, ignoring case. A look-up in the e-mail
// index: its cost does not grow with the number of accounts.
bool EmailInUse(std::string_view Email, std::string_view Player);

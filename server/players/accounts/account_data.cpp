/*
 * Keeps player accounts in memory: stored fields, two balances, running totals, permission and
 * ticket tokens and chat flood state, with an e-mail index and a list that refuses reserved names.
 * A balance call goes through IncBal, DecBal or SetBal, which change the field under the account's
 * Lock and release it before a successful change reaches the house sum, log, transactions and
 * callback. Token operations edit a sorted list, then rebuild the joined text the getters return.
 * SetEmail, SetPlayer and the destructor keep the index in step for EmailInUse. Saving is left to
 * the caller, except when FloodCheck bars a player's chat.
 */
#include "server/players/accounts/account_data.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "server/core/callbacks.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/token_text.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "shared/text_case.h"

namespace {

// Items of a ","-separated text, trimmed, empty ones dropped.
std::vector<std::string> SplitTokens(std::string_view text) {
  // "VIP, Gold,,x" gives VIP, Gold and x. The loop also runs once with start equal to the size, so
  // a trailing comma or an empty text yields one empty item, which is dropped.
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string item = Trim(text.substr(start, comma - start));
    if (!item.empty()) out.push_back(std::move(item));
    start = comma + 1;
  }
  return out;
}

std::string JoinTokens(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& t : list) {
    // An empty out stands for "first item", which holds because the lists contain no empty tokens;
    // an empty first token would lose its separator.
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// SetTickets and AddTicket both ask this before taking the account's Lock, so one call applies one
// answer throughout.
bool DupeTickets() { return Setting::AllowDupeTickets.bValue(); }

// A booking that came after the deletion (a credit, a refund, a transfer):
// nothing moves, and the line names who asked.
void RefusedDeleted(const std::string& Player, const std::string& Source) {
  AcctError(Player + " balance change refused, the account is deleted (" + Source + ")");
}

// The e-mail index: every account object's e-mail (case-folded as
// SameText compares) to the objects holding it, kept by SetEmail, SetPlayer
// and the destructor, so a registration's duplicate check looks at the few
// accounts sharing its address instead of every account of the site. It
// names candidates only: EmailInUse confirms each through AccountList, so an
// object not (or no longer) listed never counts. Lock order: an account's
// Lock, then EmailIndexLock (a leaf, never held while anything else is taken).
struct TEmailHolder {
  // Serves only as an identity to find an entry again; it is compared and never dereferenced, as
  // the index does not keep the account alive.
  const TAccountData* Account;
  std::string Player;
};
// Both outlive every account, a static one included.
std::mutex& EmailIndexLock() {
  // Allocated on first use and never freed, so an account destroyed during static teardown still
  // finds a usable mutex. The index below is made the same way.
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_map<std::string, std::vector<TEmailHolder>>& EmailIndex() {
  static auto* index = new std::unordered_map<std::string, std::vector<TEmailHolder>>;
  return *index;
}

// Moves A's entry from OldEmail to Email, held by Player. REQUIRES: A's write
// lock (or its destruction), so its entries change in the order its fields do.
void Reindex(const TAccountData* A, std::string_view OldEmail, std::string_view Player, std::string_view Email) {
  std::lock_guard g(EmailIndexLock());
  auto& index = EmailIndex();
  // Accounts without an e-mail are not indexed, so an empty OldEmail has no entry to look for.
  if (auto it = OldEmail.empty() ? index.end() : index.find(FoldCase(OldEmail)); it != index.end()) {
    // Matches by object, not by name: several accounts may share an address, and on a rename the
    // entry still carries the old name.
    std::erase_if(it->second, [A](const TEmailHolder& h) { return h.Account == A; });
    // Without this, each address ever used would leave an empty entry in the map.
    if (it->second.empty()) index.erase(it);
  }
  // Runs even when only the name changed: SetPlayer passes the same address twice, so the entry is
  // removed above and added again with the new name.
  if (!Email.empty()) index[FoldCase(Email)].push_back({A, std::string(Player)});
}

}  // namespace

// A new account has no e-mail yet, so there is nothing to index until SetEmail runs.
TAccountData::TAccountData(std::string APlayer) : FPlayer(std::move(APlayer)) {}

// Takes the entry out of the index, so a later object allocated at the same address cannot be
// mistaken for this one.
TAccountData::~TAccountData() { Reindex(this, FEmail, "", ""); }

// Plain accessors: read lock to copy out, write lock to store and mark.
#define DV_ACCT_GETTER(Name, Field, Type) \
  Type TAccountData::Name() const {       \
    TReadGuard g(Lock);                   \
    return Field;                         \
  }
// Each setter marks the record modified even when the value is unchanged. Fields needing more than
// a store, or no mark, are written out by hand below.
#define DV_ACCT_FIELD(Name, Field, Type, Arg)    \
  DV_ACCT_GETTER(Name, Field, Type)              \
  void TAccountData::Set##Name(Arg v) {          \
    TWriteGuard g(Lock);                         \
    Field = v;                                   \
    FModified = true;                            \
  }
// Pastes F before the name: DV_ACCT_STR(Chat) defines Chat() and SetChat() on FChat.
#define DV_ACCT_STR(Name) DV_ACCT_FIELD(Name, F##Name, std::string, std::string_view)

// Email and Player get only a getter here, because their setters must also update the e-mail
// index. The balances are absent so that no plain setter can bypass the house sum and the log.
DV_ACCT_STR(AdminProfile)
DV_ACCT_FIELD(Avatar, FAvatar, int, int)
DV_ACCT_STR(AvatarFile)
DV_ACCT_STR(Chat)
DV_ACCT_STR(ChatColor1)
DV_ACCT_STR(ChatColor2)
DV_ACCT_FIELD(ChipsAccept, FChipsAccept, bool, bool)
DV_ACCT_FIELD(ChipsAccept2, FChipsAccept2, bool, bool)
DV_ACCT_FIELD(ChipsTransfer, FChipsTransfer, bool, bool)
DV_ACCT_FIELD(ChipsTransfer2, FChipsTransfer2, bool, bool)
DV_ACCT_STR(Creator)
DV_ACCT_GETTER(Email, FEmail, std::string)
DV_ACCT_FIELD(ERake, FERake, TMoney, TMoney)
DV_ACCT_FIELD(ERake2, FERake2, TMoney, TMoney)
DV_ACCT_STR(FirstLogin)
DV_ACCT_STR(Gender)
DV_ACCT_STR(LastLogin)
DV_ACCT_STR(LastReset)
DV_ACCT_STR(LastReset2)
DV_ACCT_STR(Level)
DV_ACCT_STR(Location)
DV_ACCT_FIELD(Logins, FLogins, int, int)
DV_ACCT_STR(Note)
DV_ACCT_STR(PasswordHash)
DV_ACCT_FIELD(PRake, FPRake, TMoney, TMoney)
DV_ACCT_FIELD(PRake2, FPRake2, TMoney, TMoney)
DV_ACCT_STR(RealName)
DV_ACCT_GETTER(Player, FPlayer, std::string)
DV_ACCT_STR(Suspend)
DV_ACCT_FIELD(TFees, FTFees, TMoney, TMoney)
DV_ACCT_FIELD(TFees2, FTFees2, TMoney, TMoney)
DV_ACCT_STR(Title)
DV_ACCT_STR(ValCode)
#undef DV_ACCT_STR
#undef DV_ACCT_FIELD
#undef DV_ACCT_GETTER

void TAccountData::SetEmail(std::string_view v) {
  TWriteGuard g(Lock);
  // Must come before the store: FEmail is still the old address here, the key under which the
  // present entry is found. An empty v just removes the entry.
  Reindex(this, FEmail, FPlayer, v);
  FEmail = v;
  FModified = true;
}

void TAccountData::SetPlayer(std::string_view v) {
  TWriteGuard g(Lock);
  Reindex(this, FEmail, v, FEmail);  // the index names the holder, for EmailInUse's owner test
  FPlayer = v;
  FModified = true;
}

std::string TAccountData::Custom(int i) const {
  if (i < 1 || i > 5) return {};
  TReadGuard g(Lock);
  // Callers count from 1, the array from 0: Custom(1) reads FCustom[0] and Custom(5) reads
  // FCustom[4].
  return FCustom[i - 1];
}

void TAccountData::SetCustom(int i, std::string_view v) {
  if (i < 1 || i > 5) return;
  TWriteGuard g(Lock);
  FCustom[i - 1] = v;
  FModified = true;
}

TMoney TAccountData::Balance() const {
  TReadGuard g(Lock);
  return FBalance;
}

TMoney TAccountData::Balance2() const {
  TReadGuard g(Lock);
  return FBalance2;
}

bool TAccountData::LoggedIn() const {
  TReadGuard g(Lock);
  return FLoggedIn;
}

void TAccountData::SetLoggedIn(bool v) {
  TWriteGuard g(Lock);
  FLoggedIn = v;
}

std::string TAccountData::SessionKey() const {
  TReadGuard g(Lock);
  return FSessionKey;
}

void TAccountData::SetSessionKey(std::string_view v) {
  TWriteGuard g(Lock);
  FSessionKey = v;
}

bool TAccountData::Modified() const {
  TReadGuard g(Lock);
  return FModified;
}

void TAccountData::SetModified(bool v) {
  TWriteGuard g(Lock);
  FModified = v;
}

std::string TAccountData::Permissions() const {
  TReadGuard g(Lock);
  return FPermissions;
}

// Replaces the whole set. "VIP, Gold,VIP" becomes the list Gold, VIP and the text "Gold, VIP".
void TAccountData::SetPermissions(std::string_view v) {
  TWriteGuard g(Lock);
  FPermList.clear();
  for (auto& t : SplitTokens(v)) {
    // Inserting at the lower bound keeps the list sorted after each token, which this search and
    // HasPermission's binary search rely on.
    auto it = std::lower_bound(FPermList.begin(), FPermList.end(), t);
    if (it == FPermList.end() || *it != t) FPermList.insert(it, std::move(t));
  }
  RebuildPermissions();
  FModified = true;
}

std::string TAccountData::Tickets() const {
  TReadGuard g(Lock);
  return FTickets;
}

// Replaces all tickets. "B,A,B" becomes "A, B, B" when duplicates are allowed and "A, B" when they
// are not.
void TAccountData::SetTickets(std::string_view v) {
  bool dupes = DupeTickets();
  TWriteGuard g(Lock);
  FTicketList.clear();
  for (auto& t : SplitTokens(v)) {
    if (!dupes && std::binary_search(FTicketList.begin(), FTicketList.end(), t)) continue;
    AddTicketToList(std::move(t));
  }
  RebuildTickets();
  FModified = true;
}

// The getters return this joined text, not the list, so each change to a list must be followed by
// its rebuild under the same write lock.
void TAccountData::RebuildPermissions() { FPermissions = JoinTokens(FPermList); }
void TAccountData::RebuildTickets() { FTickets = JoinTokens(FTicketList); }

void TAccountData::AddTicketToList(std::string Ticket) {
  // std::move is only a cast here; the string is moved inside insert, so upper_bound reads it
  // intact whichever argument is evaluated first. A repeated ticket lands after its equals.
  FTicketList.insert(std::upper_bound(FTicketList.begin(), FTicketList.end(), Ticket), std::move(Ticket));
}

// ---- balances ----

void TAccountData::Announce(bool second, TMoney Change, const std::string& NewBalance, const std::string& Source) {
  // Player() takes the read lock itself; the balance operations call this after releasing their
  // write lock.
  std::string player = Player();
  AccountsGUIUpdate.QueueAdd("Ref", player);
  // The console refresh above is queued regardless of these settings; only the callback depends on
  // them.
  if (!GlobalVar.Running() || !Setting::CallbackEnable.bValue()) return;
  if (!(second ? Setting::CallbackBalance2 : Setting::CallbackBalance).bValue()) return;
  // Used twice: as the event's name and as the key that carries the new balance.
  const char* kind = second ? "Balance2" : "Balance";
  TCallbackEvent ev(kind);
  ev.Add("Player", player).Add("Change", CurrToText(Change)).Add(kind, NewBalance).Add("Source", Source);
  AcctCallback(std::move(ev));
}

bool TAccountData::IncBal(bool second, TMoney Chips, const std::string& Source) {
  // A negative credit would be a debit that skips DecBal's TAllowNegative rules, so it is turned
  // away before anything is logged.
  if (Chips < 0) return false;
  std::string player, text;
  TMoney old;
  bool ok;
  {
    TWriteGuard g(Lock);
    // The comma expression logs the refusal, then yields false. The check sits under the same lock
    // as the change, so a deletion cannot slip in between.
    if (FDeleted) return RefusedDeleted(FPlayer, Source), false;
    TMoney& bal = second ? FBalance2 : FBalance;
    old = bal;
    TMoney nb = 0;
    // The sum goes to nb first, so a refused addition leaves the balance as it was.
    ok = MoneyAdd(bal, Chips, nb);
    if (ok) {
      bal = nb;
      FModified = true;
      // Formatted under the lock, so the log, transaction and callback show the balance this
      // credit produced and not one left by a concurrent operation.
      text = CurrToText(nb);
    }
    player = FPlayer;
  }
  const char* word = second ? " balance2 " : " balance ";
  if (!ok) {
    AcctError(player + " +" + CurrToText(Chips) + word + CurrToText(old) + " refused, out of the money range (" +
              Source + ")");
    return false;
  }
  if (second) HouseAccounts.IncPlayerBalance2(Chips);
  else HouseAccounts.IncPlayerBalance(Chips);
  AcctEvent("Account", player + " +" + CurrToText(Chips) + word + text + " (" + Source + ")");
  AcctTransaction(player, second ? "Secondary" : "Primary", CurrToText(Chips), text, Source);
  // A credit of 0 is still logged and booked, but is not announced.
  if (Chips > 0) Announce(second, Chips, text, Source);
  return true;
}

// With a balance of 30 and Chips of 50, negAllow leaves -20 and answers 50, negZero leaves 0 and
// answers 30, and negSkip leaves 30 and answers 0.
TMoney TAccountData::DecBal(bool second, TMoney Chips, const std::string& Source, TAllowNegative AllowNeg) {
  if (Chips < 0) return 0;
  std::string player, text;
  TMoney amount = Chips, old;
  bool ok = true;
  {
    TWriteGuard g(Lock);
    if (FDeleted) return RefusedDeleted(FPlayer, Source), 0;
    TMoney& bal = second ? FBalance2 : FBalance;
    old = bal;
    switch (AllowNeg) {
      case negAllow: {
        TMoney nb = 0;
        // Only this case can leave the money range; the other two never take more than a positive
        // balance holds.
        ok = MoneySub(bal, amount, nb);
        if (ok) bal = nb;
        break;
      }
      case negZero:
        // A balance already below zero gives nothing and stays where it is, instead of being
        // raised to 0.
        if (Chips > bal) amount = bal > 0 ? bal : 0;
        bal -= amount;
        break;
      case negSkip:
        if (Chips <= bal) bal -= Chips;
        else amount = 0;
        break;
    }
    if (ok) {
      text = CurrToText(bal);
      if (amount > 0) FModified = true;
    }
    player = FPlayer;
  }
  const char* word = second ? " balance2 " : " balance ";
  if (!ok) {
    AcctError(player + " -" + CurrToText(Chips) + word + CurrToText(old) + " refused, out of the money range (" +
              Source + ")");
    return 0;
  }
  // Uses amount, not Chips: the house sum must move by what was really taken, which negZero and
  // negSkip may have reduced.
  if (second) HouseAccounts.IncPlayerBalance2(-amount);
  else HouseAccounts.IncPlayerBalance(-amount);
  AcctEvent("Account", player + " -" + CurrToText(amount) + word + text + " (" + Source + ")");
  AcctTransaction(player, second ? "Secondary" : "Primary", CurrToText(-amount), text, Source);
  if (amount > 0) Announce(second, -amount, text, Source);
  return amount > 0 ? amount : 0;
}

TMoney TAccountData::SetBal(bool second, TMoney Chips, const std::string& Source) {
  std::string player;
  TMoney net = 0;
  bool ok;
  {
    TWriteGuard g(Lock);
    if (FDeleted) return RefusedDeleted(FPlayer, Source), 0;
    TMoney& bal = second ? FBalance2 : FBalance;
    // Net is new minus old: setting 200 over 500 gives -300, the amount by which the house sum
    // then moves. If that difference does not fit the money range, the balance is not stored.
    ok = MoneySub(Chips, bal, net);
    if (ok) {
      bal = Chips;
      FModified = true;
    }
    player = FPlayer;
  }
  const char* word = second ? " set balance2 " : " set balance ";
  if (!ok) {
    AcctError(player + word + CurrToText(Chips) + " refused, out of the money range (" + Source + ")");
    return 0;
  }
  // Setting the present balance again writes no log line, transaction or callback, though the
  // record is still marked modified. An answer of 0 therefore means either no change or a refusal.
  if (net == 0) return 0;
  if (second) HouseAccounts.IncPlayerBalance2(net);
  else HouseAccounts.IncPlayerBalance(net);
  std::string text = CurrToText(Chips);
  AcctEvent("Account", player + word + text + " net " + (net > 0 ? "+" : "") + CurrToText(net) + " (" + Source + ")");
  AcctTransaction(player, second ? "Secondary" : "Primary", CurrToText(net), text, Source);
  Announce(second, net, text, Source);
  return net;
}

bool TAccountData::IncBalance(TMoney Chips, const std::string& Source) { return IncBal(false, Chips, Source); }
bool TAccountData::IncBalance2(TMoney Chips, const std::string& Source) { return IncBal(true, Chips, Source); }
TMoney TAccountData::DecBalance(TMoney Chips, const std::string& Source, TAllowNegative AllowNeg) {
  return DecBal(false, Chips, Source, AllowNeg);
}
TMoney TAccountData::DecBalance2(TMoney Chips, const std::string& Source, TAllowNegative AllowNeg) {
  return DecBal(true, Chips, Source, AllowNeg);
}
TMoney TAccountData::SetBalance(TMoney Chips, const std::string& Source) { return SetBal(false, Chips, Source); }
TMoney TAccountData::SetBalance2(TMoney Chips, const std::string& Source) { return SetBal(true, Chips, Source); }

// Leaves FModified alone and does not move the house sum, unlike SetBal.
void TAccountData::LoadBalance(TMoney Chips) {
  TWriteGuard g(Lock);
  FBalance = Chips;
}

void TAccountData::LoadBalance2(TMoney Chips) {
  TWriteGuard g(Lock);
  FBalance2 = Chips;
}

// ---- totals ----

void TAccountData::IncTotals(TMoney& A, TMoney AddA, TMoney* B, TMoney AddB, const char* What) {
  std::string player;
  bool ok;
  {
    TWriteGuard g(Lock);
    TMoney na = 0, nb = 0;
    // Both sums are worked out before either is stored, so a pair such as FERake and FPRake
    // changes together or not at all. B is null for the single fee totals.
    ok = MoneyAdd(A, AddA, na) && (!B || MoneyAdd(*B, AddB, nb));
    if (ok) {
      A = na;
      if (B) *B = nb;
      FModified = true;
    }
    player = FPlayer;
  }
  if (!ok) {
    AcctError(player + " " + What + " total refused, out of the money range");
    return;
  }
  AccountsGUIUpdate.QueueAdd("Ref", player);
}

void TAccountData::IncRake(TMoney ERake, TMoney PRake) { IncTotals(FERake, ERake, &FPRake, PRake, "rake"); }
void TAccountData::IncRake2(TMoney ERake2, TMoney PRake2) { IncTotals(FERake2, ERake2, &FPRake2, PRake2, "rake2"); }
void TAccountData::IncFees(TMoney Fee) { IncTotals(FTFees, Fee, nullptr, 0, "fee"); }
void TAccountData::IncFees2(TMoney Fee2) { IncTotals(FTFees2, Fee2, nullptr, 0, "fee2"); }

int TAccountData::IncLogins() {
  TWriteGuard g(Lock);
  // Stops at the largest value, since incrementing past it would be signed overflow.
  if (FLogins < INT32_MAX) ++FLogins;
  FModified = true;
  // Read under the same lock as the increment, so two simultaneous logins get different counts
  // below the limit.
  return FLogins;
}

// ---- permissions ----

bool TAccountData::AddPermission(std::string_view Perm, const std::string& Source) {
  std::string t = Trim(Perm);
  // Perm is trimmed first, so " VIP " is stored as "VIP"; a blank or invalid token is refused.
  if (t.empty() || !ValidToken(t, false)) return false;
  TWriteGuard g(Lock);
  auto it = std::lower_bound(FPermList.begin(), FPermList.end(), t);
  if (it != FPermList.end() && *it == t) return false;
  // The position found above is still valid because the write lock has been held since the search.
  FPermList.insert(it, t);
  RebuildPermissions();
  AcctEvent("Account", "Permission " + t + " added to " + FPlayer + " (" + Source + ")");
  FModified = true;
  return true;
}

bool TAccountData::DeletePermission(std::string_view Perm, const std::string& Source) {
  // No token check here, so an odd token brought in by SetPermissions, which does not check
  // either, can still be removed.
  std::string t = Trim(Perm);
  TWriteGuard g(Lock);
  auto it = std::lower_bound(FPermList.begin(), FPermList.end(), t);
  if (it == FPermList.end() || *it != t) return false;
  FPermList.erase(it);
  RebuildPermissions();
  AcctEvent("Account", "Permission " + t + " removed from " + FPlayer + " (" + Source + ")");
  FModified = true;
  return true;
}

bool TAccountData::HasPermission(std::string_view Perm) const {
  if (TrimView(Perm).empty()) return true;
  TReadGuard g(Lock);
  // "-VIP" looks up "VIP" and inverts the answer. Perm[0] exists, since the line above has
  // answered for empty and blank text.
  if (Perm[0] == '-') return !std::binary_search(FPermList.begin(), FPermList.end(), std::string(Perm.substr(1)));
  return std::binary_search(FPermList.begin(), FPermList.end(), std::string(Perm));
}

int TAccountData::CountPermissions() const {
  TReadGuard g(Lock);
  return static_cast<int>(FPermList.size());
}

// ---- tickets ----

bool TAccountData::AddTicket(std::string_view Ticket, const std::string& Source) {
  // Unlike AddPermission this does not trim; the ticket is checked and stored exactly as given.
  if (Ticket.empty() || !ValidToken(Ticket, false)) return false;
  std::string t(Ticket);
  bool dupes = DupeTickets();
  TWriteGuard g(Lock);
  if (!dupes && std::binary_search(FTicketList.begin(), FTicketList.end(), t)) return false;
  AddTicketToList(t);
  RebuildTickets();
  AcctEvent("Account", FPlayer + " +ticket " + t + " (" + Source + ")");
  AcctTransaction(FPlayer, "Ticket", "+" + t, "", Source);
  AccountsGUIUpdate.QueueAdd("Ref", FPlayer);
  FModified = true;
  return true;
}

bool TAccountData::DeleteTicket(std::string_view Ticket, const std::string& Source) {
  if (Ticket.empty()) return false;
  std::string t(Ticket);
  TWriteGuard g(Lock);
  auto it = std::lower_bound(FTicketList.begin(), FTicketList.end(), t);
  if (it == FTicketList.end() || *it != t) return false;
  // Removes a single copy; with repeats allowed, the others stay.
  FTicketList.erase(it);
  RebuildTickets();
  AcctEvent("Account", FPlayer + " -ticket " + t + " (" + Source + ")");
  AcctTransaction(FPlayer, "Ticket", "-" + t, "", Source);
  AccountsGUIUpdate.QueueAdd("Ref", FPlayer);
  FModified = true;
  return true;
}

int TAccountData::HasTicket(std::string_view Ticket) const {
  if (Ticket.empty()) return 0;
  TReadGuard g(Lock);
  // Answers how many copies are held, so it works both as a yes or no and as a count.
  return static_cast<int>(std::count(FTicketList.begin(), FTicketList.end(), Ticket));
}

int TAccountData::CountTickets() const {
  TReadGuard g(Lock);
  return static_cast<int>(FTicketList.size());
}

// Only the first match is tried, and the list is in text order: with prefix "Bonus", "Bonus100" is
// taken before "Bonus50".
int TAccountData::RedeemBonusTicket(std::string_view Prefix, const std::string& Source) {
  if (Prefix.empty()) return 0;
  TWriteGuard g(Lock);
  auto it = std::find_if(FTicketList.begin(), FTicketList.end(),
                         [&](const std::string& t) { return t.starts_with(Prefix); });
  if (it == FTicketList.end()) return 0;
  // A view into the stored ticket, valid only until the erase below.
  std::string_view rest = std::string_view(*it).substr(Prefix.size(), 15);
  // A decimal number with an optional sign that fits 32 bits; anything else
  // is not a number.
  int32_t bonus = 0;
  std::string_view digits = rest;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is removed by hand.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bonus);
  // "50" and "+50" give 50. For "50x" from_chars stores 50 but stops at the x, so the value has to
  // be reset; a bare prefix or a number beyond 32 bits also gives 0.
  if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) bonus = 0;
  if (bonus > 0) {
    // Copied before the erase destroys the ticket, because the log line needs its full text.
    std::string whole = *it;
    FTicketList.erase(it);
    RebuildTickets();
    AcctEvent("Account", FPlayer + " -ticket " + whole + " (" + Source + ")");
    FModified = true;
  }
  return bonus;
}

// ---- chat flood ----

bool TAccountData::FloodCheck() {
  int64_t period = Setting::ChatFloodPeriod.iValue();
  int max = Setting::ChatFloodMax.iValue();
  int penalty = Setting::ChatFloodPenalty.iValue();
  bool ok = true;
  {
    TWriteGuard g(Lock);
    uint32_t now = AcctTick();
    // Ticks are oldest first, so counting from the front finds all expired ones. The subtraction
    // is unsigned and survives a wrap of the tick counter: now 100 and a tick of 4294967196 are
    // 200 apart.
    size_t drop = 0;
    while (drop < FChatTimes.size() && static_cast<int64_t>(now - FChatTimes[drop]) > period * 1000) ++drop;
    FChatTimes.erase(FChatTimes.begin(), FChatTimes.begin() + static_cast<ptrdiff_t>(drop));
    FChatTimes.push_back(now);
    // The present line is already counted: with max 5, the sixth line inside the period is the one
    // that fails. Its tick stays in the list, so writing on at once sets the bar again from the
    // new time.
    if (static_cast<int64_t>(FChatTimes.size()) > max) {
      // A penalty of 5 gives 5 * 60 + 30 = 330 seconds from now.
      auto until = ::Now() + std::chrono::seconds(static_cast<int64_t>(penalty) * 60 + 30);
      FChat = DateTimeText(16, until);
      FModified = true;
      ok = false;
    }
  }
  // Saves only when a line is refused; a permitted line changes nothing but the tick list, which
  // does not mark the record modified.
  if (!ok) SaveAccount();
  return ok;
}

// ---- deletion and saving ----

bool TAccountData::Deleted() const {
  TReadGuard g(Lock);
  return FDeleted;
}

void TAccountData::DeletePlayerData() {
  // The work is done by a hook; when none is set, nothing happens.
  if (auto& f = AccountHooks().DeletePlayerData) f(Player());
}

void TAccountData::MarkStored() {
  TWriteGuard g(Lock);
  FStored = true;
}

TAccountsRecordKind TAccountData::RowKind() const {
  // Takes no lock itself, so that the choice and the following RowQueued can happen within one
  // hold of the caller's write lock.
  return FStored ? TAccountsRecordKind::Update : TAccountsRecordKind::Insert;
}

bool TAccountData::Stored() const {
  TReadGuard g(Lock);
  return FStored;
}

void TAccountData::RowQueued() {
  // From here on RowKind answers Update, so the account is inserted only once. Clearing FModified
  // outside the lock hold that read the fields could lose the mark of a change made in between.
  FStored = true;
  FModified = false;
}

bool EmailInUse(std::string_view Email, std::string_view Player) {
  if (Email.empty()) return false;
  // Names are copied out so the index lock is free before AccountList and the account's Lock are
  // used. Reindex runs with an account's Lock held and then takes the index lock; the opposite
  // order here could deadlock.
  std::vector<std::string> holders;
  {
    std::lock_guard g(EmailIndexLock());
    auto& index = EmailIndex();
    if (auto it = index.find(FoldCase(Email)); it != index.end())
      for (const auto& h : it->second) holders.push_back(h.Player);
  }
  for (const auto& name : holders) {
    // An account may keep its own address, also when only the case of its name differs.
    if (SameText(name, Player)) continue;
    auto a = AccountList.GetKeyObject<TAccountData>(name);
    if (!a) continue;
    // Asks the account again, since its e-mail may have changed after the names were copied.
    std::string e = a->Email();
    if (!e.empty() && SameText(e, Email)) return true;
  }
  return false;
}

// ---- the list and its reserved names ----

bool TAccountList::Reserved(std::string_view key) const {
  std::lock_guard g(reservedLock_);
  for (const auto& r : reserved_)
    if (CompareText(r, key) == 0) return true;
  return false;
}

void TAccountList::Reserve(std::string_view key) {
  // Asked before the lock is taken: Reserved locks the same std::mutex, which is not re-entrant.
  if (Reserved(key)) return;
  std::lock_guard g(reservedLock_);
  reserved_.emplace_back(key);
}

void TAccountList::ClearReserved() {
  std::lock_guard g(reservedLock_);
  reserved_.clear();
}

bool TAccountList::AddKeyObject(std::string_view key, DVObject* obj) {
  if (Reserved(key)) return false;
  return DVObjectList::AddKeyObject(key, obj);
}

// If Bob is listed and BOB reserved, Bob may still be respelled "bOb", because the name is listed.
// Renaming to a name that is only reserved is refused.
bool TAccountList::ResortObject(DVObject* obj, std::string_view newKey) {
  // A listed holder of the name (the account itself, in another case) is
  // the list's own question.
  if (Reserved(newKey) && !Listed(newKey)) return false;
  return DVObjectList::ResortObject(obj, newKey);
}

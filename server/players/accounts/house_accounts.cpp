/*
 * Keeps the house balances, the two player sums and the last hand and tournament numbers in
 * memory, and passes changes of the balances and numbers on to Accounts.db. LoadAccounts fills
 * them from the House table; after that a balance change is made in memory and queued as a
 * HouseUpdate row under OrderLock, while Lock guards the values themselves and is taken inside it.
 * Event and error lines are written after both locks are released. Hand numbers bypass both locks:
 * an atomic counter and a dirty flag let many draws share one record.
 */
#include "server/players/accounts/house_accounts.h"

#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "platform/sqlite/sqlite_db.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/stored_money.h"
#include "shared/string_list.h"

namespace {

struct BalanceNames {
  const char* row;
  const char* addName;
  const char* setName;
};

// Indexed by THouseBalance, so the order must follow that enum. The first text is the key of the
// stored row: a changed one would no longer find its saved balance. The trailing spaces matter, as
// the amount is appended directly.
constexpr BalanceNames kNames[hbCount] = {
    {"MasterAccount", "Master ", "Master set balance "},
    {"MasterAccount2", "Master2 ", "Master set balance2 "},
    {"RingAccount", "Ring ", "Ring set balance "},
    {"RingAccount2", "Ring2 ", "Ring set balance2 "},
    {"RakeAccount", "Rake ", "Rake account set balance "},
    {"RakeAccount2", "Rake2 ", "Rake account set balance2 "},
    {"TourneyAccount", "Tourney ", "Tourney set balance "},
    {"TourneyAccount2", "Tourney2 ", "Tourney set balance2 "},
    {"EntryFeeAccount", "Entry Fee ", "Entry Fee set balance "},
    {"EntryFeeAccount2", "Entry Fee2 ", "Entry Fee set balance2 "},
};

// The whole text must be a number: "120" gives 120, while "120x", an empty text or an overflow
// gives 0.
int64_t ParseNumber(std::string_view text) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return (ec == std::errc() && p == text.data() + text.size()) ? v : 0;
}

std::string Signed(TMoney Amount) {
  std::string out(Amount >= 0 ? "+" : "");
  out += CurrToText(Amount);
  return out;
}

}  // namespace

const char* THouseAccounts::RowName(THouseBalance Which) { return kNames[Which].row; }

void THouseAccounts::LoadAccounts(TSQLite3Database& DB) {
  TStringList rows;
  TSQLite3Statement q(DB, "SELECT Name, Value FROM House");
  while (q.Next()) rows.AddPair(q.ColumnText(0), q.ColumnText(1));
  // Taken only once the rows are read, so readers of the balances do not wait for the query.
  TWriteGuard g(Lock);
  for (int i = 0; i < hbCount; ++i) FBalance[i] = StoredTextToMoney(rows.Values(kNames[i].row), 0);
  FHandNumber = ParseNumber(rows.Values("LastHandNumber"));
  FHandNumberDirty = false;
  FTourneyNumber = ParseNumber(rows.Values("LastTournamentNumber"));
}

// Clears memory only; nothing is queued, so the stored rows stay as they are.
void THouseAccounts::Reset() {
  TWriteGuard g(Lock);
  for (auto& b : FBalance) b = 0;
  FPlayerBalance = FPlayerBalance2 = 0;
  FHandNumber = 0;
  FHandNumberDirty = false;
  FTourneyNumber = 0;
}

TMoney THouseAccounts::Get(THouseBalance Which) const {
  TReadGuard g(Lock);
  return FBalance[Which];
}

TMoney THouseAccounts::PlayerBalance() const {
  TReadGuard g(Lock);
  return FPlayerBalance;
}

TMoney THouseAccounts::PlayerBalance2() const {
  TReadGuard g(Lock);
  return FPlayerBalance2;
}

void THouseAccounts::SetPlayerBalance(TMoney Value) {
  TWriteGuard g(Lock);
  FPlayerBalance = Value;
}

void THouseAccounts::SetPlayerBalance2(TMoney Value) {
  TWriteGuard g(Lock);
  FPlayerBalance2 = Value;
}

void THouseAccounts::GetAll(TMoney& Master, TMoney& Ring, TMoney& Rake, TMoney& Tourney, TMoney& Fee,
                            TMoney& Player) const {
  // One lock spans all six reads, so no change can fall between two of the figures.
  TReadGuard g(Lock);
  Master = FBalance[hbMaster];
  Ring = FBalance[hbRing];
  Rake = FBalance[hbRake];
  Tourney = FBalance[hbTourney];
  Fee = FBalance[hbFee];
  Player = FPlayerBalance;
}

void THouseAccounts::GetAll2(TMoney& Master2, TMoney& Ring2, TMoney& Rake2, TMoney& Tourney2, TMoney& Fee2,
                             TMoney& Player2) const {
  TReadGuard g(Lock);
  Master2 = FBalance[hbMaster2];
  Ring2 = FBalance[hbRing2];
  Rake2 = FBalance[hbRake2];
  Tourney2 = FBalance[hbTourney2];
  Fee2 = FBalance[hbFee2];
  Player2 = FPlayerBalance2;
}

bool THouseAccounts::ApplyInc(THouseBalance Which, TMoney Amount, TMoney& Old, TMoney& Value) {
  TWriteGuard g(Lock);
  Old = FBalance[Which];
  if (!MoneyAdd(Old, Amount, Value)) return false;
  FBalance[Which] = Value;
  return true;
}

void THouseAccounts::LogInc(THouseBalance Which, TMoney Amount, bool Ok, TMoney Value, const std::string& Source) {
  if (!Ok) {
    AcctError(std::string("House ") + kNames[Which].addName + Signed(Amount) + " refused, out of the money range (" +
              Source + ")");
    return;
  }
  AcctEvent("House", kNames[Which].addName + Signed(Amount) + " balance " + CurrToText(Value) + " (" + Source + ")");
}

// Answers the new balance, or the old one when the change was refused or not queued; Stored tells
// these apart. With 100 and +20 it answers 120, but if the queue takes nothing, memory returns to
// 100 and 100 is answered.
TMoney THouseAccounts::IncBalance(THouseBalance Which, TMoney Amount, const std::string& Source, bool* Stored) {
  TMoney value = 0, old = 0;
  bool ok, queued = false;
  {
    // The row carries the resulting balance, not the difference, so queue order must match change
    // order. Without this lock, changes to 120 and then 150 could be queued the other way round
    // and leave 120 stored.
    std::lock_guard order(OrderLock);
    ok = ApplyInc(Which, Amount, old, value);
    if (ok) queued = AccountsManager.QueueAdd({"HouseUpdate", kNames[Which].row, StoredMoneyText(value)}) != 0;
    if (ok && !queued) {
      // Accounts.db takes nothing: memory keeps what the file has.
      TMoney back = 0;
      ApplyInc(Which, -Amount, value, back);
      value = back;
    }
  }
  if (Stored) *Stored = queued;
  if (ok && !queued) {
    AcctError(std::string("House ") + kNames[Which].addName + Signed(Amount) + " not stored, Accounts.db takes no change (" +
              Source + ")");
    return old;
  }
  LogInc(Which, Amount, ok, value, Source);
  return ok ? value : old;
}

// Answers the net change: setting 100 to 70 gives -30. A failure answers 0, as does setting the
// same value, so only Stored tells them apart.
TMoney THouseAccounts::SetBalance(THouseBalance Which, TMoney Amount, const std::string& Source, bool* Stored) {
  TMoney net = 0, old = 0;
  bool ok, queued = false;
  {
    std::lock_guard order(OrderLock);
    {
      TWriteGuard g(Lock);
      old = FBalance[Which];
      // The difference is worked out first; if it is out of range, the balance stays untouched.
      ok = MoneySub(Amount, old, net);
      if (ok) FBalance[Which] = Amount;
    }
    if (ok) queued = AccountsManager.QueueAdd({"HouseUpdate", kNames[Which].row, StoredMoneyText(Amount)}) != 0;
    if (ok && !queued) {
      TWriteGuard g(Lock);
      FBalance[Which] = old;  // Accounts.db takes nothing: memory keeps what the file has
    }
  }
  if (Stored) *Stored = queued;
  if (ok && !queued) {
    AcctError(std::string("House ") + kNames[Which].setName + CurrToText(Amount) +
              " not stored, Accounts.db takes no change (" + Source + ")");
    return 0;
  }
  LogSet(Which, Amount, ok, net, Source);
  return ok ? net : 0;
}

void THouseAccounts::LogSet(THouseBalance Which, TMoney Amount, bool Ok, TMoney Net, const std::string& Source) {
  if (!Ok) {
    AcctError(std::string("House ") + kNames[Which].setName + CurrToText(Amount) +
              " refused, out of the money range (" + Source + ")");
    return;
  }
  AcctEvent("House", kNames[Which].setName + CurrToText(Amount) + " net " + Signed(Net) + " (" + Source + ")");
}

// Sum is one of the player sums, held in memory only, so no row is queued.
void THouseAccounts::IncSum(TMoney& Sum, TMoney Amount, const char* Name) {
  bool ok;
  TMoney before;
  {
    TWriteGuard g(Lock);
    before = Sum;
    ok = MoneyAdd(Sum, Amount, Sum);
  }
  if (!ok)
    AcctError(std::string("House ") + Name + " sum " + CurrToText(before) + " " + Signed(Amount) +
              " refused, out of the money range");
}

void THouseAccounts::IncPlayerBalance(TMoney Amount) { IncSum(FPlayerBalance, Amount, "Player"); }
void THouseAccounts::IncPlayerBalance2(TMoney Amount) { IncSum(FPlayerBalance2, Amount, "Player2"); }

int64_t THouseAccounts::NextNumber(int64_t& Field, const char* Row) {
  // Keeps numbers queued in rising order, so the stored row ends on the highest one drawn.
  std::lock_guard order(OrderLock);
  int64_t value;
  {
    TWriteGuard g(Lock);
    value = ++Field;
  }
  AccountsManager.QueueAdd({"HouseUpdate", Row, std::to_string(value)});
  return value;
}

int64_t THouseAccounts::NextHandNumber() {
  const int64_t value = FHandNumber.fetch_add(1) + 1;
  // Only the draw that turns the flag on wakes the writer. If 42, 43 and 44 are drawn before the
  // record is taken, one record with 44 covers them.
  if (!FHandNumberDirty.exchange(true))
    if (auto wake = FHandNumberWake.load()) wake();
  return value;
}

void THouseAccounts::TakeHandNumberRecord(std::vector<std::vector<std::string>>& Out) {
  // The flag is cleared before the number is read. A draw in between sets it again and gets a
  // later record; in the opposite order that draw could go unrecorded.
  if (!FHandNumberDirty.exchange(false)) return;
  Out.push_back({"HouseUpdate", "LastHandNumber", std::to_string(FHandNumber.load())});
}
int64_t THouseAccounts::NextTourneyNumber() { return NextNumber(FTourneyNumber, "LastTournamentNumber"); }

int64_t THouseAccounts::LastHandNumber() const { return FHandNumber.load(); }

int64_t THouseAccounts::LastTourneyNumber() const {
  TReadGuard g(Lock);
  return FTourneyNumber;
}

#include "server/admin/account_money.h"

#include <chrono>
#include <thread>

#include "server/core/callbacks.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/money_move.h"
#include "server/core/event_log.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/session_lookups.h"

namespace {

THouseBalance MasterOf(bool Second) { return Second ? hbMaster2 : hbMaster; }

// Whether the player is on any tournament's registration list.
bool RegisteredAnywhere(const std::string& Name) {
  DVObjectList& list = TournamentList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto t = list.GetIndexObject<TTournamentIntf>(i);
    if (t && t->WaitPosition(Name) > 0) return true;
  }
  return false;
}

}  // namespace

bool AdminAmount(std::string_view Text, TMoney& Amount) {
  constexpr TMoney kNone = WholeMoney(-9999999999999);
  Amount = TextToCurr(Text, kNone);
  return Amount != kNone;
}

TAdminMoveResult AdminBalanceMove(TAccountData& A, bool Second, TAdminBalanceAction Action, TMoney Amount,
                                  const std::string& Source, const std::string& HouseSource) {
  TAdminMoveResult r;
  TMoneyMove m({&A});
  if (A.Deleted()) {  // deleted since the caller found it
    m.Cancel();
    r.Gone = true;
    return r;
  }
  const TMoney before = Second ? A.Balance2() : A.Balance();
  switch (Action) {
    case TAdminBalanceAction::Set:
      r.Moved = m.SetBalance(A, Second, Amount, Source);
      break;
    case TAdminBalanceAction::Inc:
      r.Moved = Amount > 0 && m.Credit(A, Second, Amount, Source) ? Amount : 0;
      break;
    case TAdminBalanceAction::DecAllow:
    case TAdminBalanceAction::DecZero:
    case TAdminBalanceAction::DecSkip: {
      const TAllowNegative allow = Action == TAdminBalanceAction::DecAllow  ? negAllow
                                   : Action == TAdminBalanceAction::DecZero ? negZero
                                                                            : negSkip;
      r.Moved = -m.Debit(A, Second, Amount, Source, allow);
      break;
    }
  }
  if (r.Moved != 0 && !m.House(MasterOf(Second), -r.Moved, HouseSource)) {
    m.SetBalance(A, Second, before, Source);  // the house refused: undone
    r.Moved = 0;
  }
  r.Stored = m.CommitAndWait();
  if (!r.Stored) r.Moved = 0;  // undone: nothing changed
  return r;
}

namespace {

TMoney HouseValue(THouseBalance Which) {
  TMoney b[6];
  // The balances alternate by currency in THouseBalance.
  if (Which % 2 != 0) HouseAccounts.GetAll2(b[0], b[1], b[2], b[3], b[4], b[5]);
  else HouseAccounts.GetAll(b[0], b[1], b[2], b[3], b[4], b[5]);
  return b[Which / 2];
}

}  // namespace

TAdminHouseResult AdminHouseChange(THouseBalance Which, bool Set, TMoney Amount, const std::string& Source) {
  TAdminHouseResult r;
  {
    TMoneyMove m;
    r.Change = Amount;
    r.InRange = Set ? m.SetHouse(Which, Amount, Source, r.Change) : m.House(Which, Amount, Source);
    if (r.InRange) {
      r.Stored = m.CommitAndWait();
    } else {
      m.Cancel();
    }
  }
  if (!r.Stored) r.Change = 0;
  r.Balance = HouseValue(Which);
  return r;
}

bool AdminStoreAccount(TAccountData& A) {
  return AccountsManager.StoreAccount(A) && !A.Modified();
}

std::string AdminCreateAccount(TAcctSettings& S, const TAdminCreateRules& R) {
  if (std::string e = S.Validate1(true, R.CheckDupeEmail); !e.empty()) return e;
  if (std::string e = S.Validate2(); !e.empty()) return e;
  if (S.PasswordHash.Value.empty()) return R.NoPassword;
  const std::string name = S.Player.Value;
  auto* created = new TAccountData(name);
  if (!AccountList.AddKeyObject(name, created)) {
    delete created;
    return R.Exists;
  }
  DVHandle<TAccountData> a = AccountList.OpenObject(created);
  if (!a) return R.Exists;  // deleted again meanwhile
  if (!S.SaveTo(*a, true, R.Source, R.Log, /*Durable=*/true)) {
    // Its balance was not booked (and undone): not listed either.
    AccountList.RemoveObject(a.get());
    LogData.AddError("Account " + name + " not created: Accounts.db did not take its balance");
    return "Server error";
  }
  if (!AdminStoreAccount(*a)) {
    // Its balance is in the file already, so it stays listed; the rest of
    // its row is not confirmed.
    LogData.AddError("Account " + name + " created, but Accounts.db did not confirm its row");
    return "Server error";
  }
  a.Release();
  AccountsGUIUpdate.QueueAdd("Add", name);
  if (Setting::CallbackEnable.bValue() && Setting::CallbackNewAccount.bValue())
    QueueCallback(std::move(TCallbackEvent("NewAccount").Add("Player", name).Add("Source", R.CallbackSource)));
  if (R.LogCreated) LogData.AddEvent("Account", "New account created for " + name);
  return "";
}

TAdminDelete AdminDeleteAccount(const std::string& Name, const std::string& Source, const std::string& HousePrefix,
                                const std::function<bool(const TAccountData&)>& MayWrite) {
  if (!PlayerSessionID(Name).empty()) return TAdminDelete::LoggedIn;
  if (PlayerSeatedAnywhere(Name)) return TAdminDelete::Seated;
  DVHandle<TAccountData> A = AccountList.GetKeyObject<TAccountData>(Name);
  if (!A) return TAdminDelete::NotFound;
  if (MayWrite && !MayWrite(*A)) return TAdminDelete::Denied;
  const std::string name = A->Player(), houseSource = HousePrefix + name;
  UnregisterFromTournaments(name, true);
  for (int waited = 0; waited < 5000 && RegisteredAnywhere(name); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TMoney bal = 0, bal2 = 0;
  {
    // Under the account's lock from here to the commit: a login, a buy-in,
    // a transfer or a refund either came before (and is in the balances
    // zeroed here) or comes after and finds the account deleted.
    TMoneyMove m({A.get()});
    if (A->LoggedIn()) {
      m.Cancel();
      return TAdminDelete::LoggedIn;
    }
    bal = A->Balance();
    bal2 = A->Balance2();
    for (bool second : {false, true}) {
      const TMoney net = m.SetBalance(*A, second, 0, Source);
      if (net != 0 && !m.House(MasterOf(second), -net, houseSource)) {
        m.Cancel();  // the Master balance would leave the money range
        return TAdminDelete::NotStored;
      }
    }
    m.Delete(*A);
    if (!m.CommitAndWait()) {
      LogData.AddError("Deletion of " + name + " not booked: Accounts.db did not take it");
      return TAdminDelete::NotStored;
    }
  }
  A->DeletePlayerData();
  LogData.AddEvent("Account", "Account deleted for " + name + " with balance " + CurrToText(bal) + " balance2 " +
                                  CurrToText(bal2));
  AccountList.RemoveObject(A.get());
  A.Release();
  AccountsGUIUpdate.QueueAdd("Del", name);
  // A registration charged after the first pass: dropped now, its refund
  // goes to Master (the account is deleted).
  UnregisterFromTournaments(name, true);
  return TAdminDelete::Deleted;
}

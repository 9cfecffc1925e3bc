#include "server/admin/account_money.h"

#include <chrono>
#include <thread>

#include "server/core/gui_update.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/money_move.h"
#include "server/players/session/protocol_handlers.h"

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
  r.Stored = m.Commit();
  return r;
}

bool AdminDeleteAccount(DVHandle<TAccountData> A, const std::string& Source, const std::string& HouseSource) {
  const std::string name = A->Player();
  UnregisterFromTournaments(name, true);
  for (int waited = 0; waited < 5000 && RegisteredAnywhere(name); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Both balances go back in one booking before the row is deleted: a crash
  // in between leaves an account at zero, never money gone from both sides.
  bool stored;
  {
    TMoneyMove m({A.get()});
    for (bool second : {false, true}) {
      const TMoney before = second ? A->Balance2() : A->Balance();
      const TMoney net = m.SetBalance(*A, second, 0, Source);
      if (net != 0 && !m.House(MasterOf(second), -net, HouseSource)) m.SetBalance(*A, second, before, Source);
    }
    stored = m.Commit();
  }
  TMoney bal = 0, bal2 = 0;
  A->DeleteRecord(bal, bal2);
  if (bal != 0 || bal2 != 0) {  // credited between the booking and the deletion
    TMoneyMove m;
    if (bal != 0) m.House(hbMaster, bal, HouseSource);
    if (bal2 != 0) m.House(hbMaster2, bal2, HouseSource);
    stored &= m.Commit();
  }
  AccountList.RemoveObject(A.get());
  A.Release();
  AccountsGUIUpdate.QueueAdd("Del", name);
  return stored;
}

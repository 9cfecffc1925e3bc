// The console's accounts family: balances (set, raise, lower, total, log)
// and deletion of many accounts at once. Money moves through the routines
// shared with the HTTP API (account_money.h). Runs on the console's
// connection thread; accounts are opened one at a time and released before
// the next.
#include "server/admin/account_money.h"
#include "server/admin/admin_session.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/session_lookups.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

const TAdminCommandRow kAccountRows[] = {
    {"AccountsBalance", &TAdminSession::AccountsBalance},
    {"AccountsCalcTotal", &TAdminSession::AccountsCalcTotal},
    {"AccountsDelete", &TAdminSession::AccountsDelete},
    {"AccountsLogBalance", &TAdminSession::AccountsLogBalance},
};

using TAccount = DVHandle<TAccountData>;

TStringList Names(const TStringList& Packet) { return JSONArrayToList(Packet.Values("Accounts")); }

// A bulk change is framed so the grid redraws once.
class TGridPause {
 public:
  TGridPause() { AccountsGUIUpdate.QueueAdd("Pause", "*"); }
  ~TGridPause() { AccountsGUIUpdate.QueueAdd("Resume", "*"); }
  TGridPause(const TGridPause&) = delete;
  TGridPause& operator=(const TGridPause&) = delete;
};

void StoreFailed(const std::string& Command) {
  LogData.AddError("Admin " + Command + " error: Accounts.db did not take the balance change");
}

}  // namespace

std::span<const TAdminCommandRow> AdminAccountCommands() { return kAccountRows; }

void TAdminSession::AccountsBalance(const TStringList& Packet) {
  const bool second = Packet.ValueOf("Primary") == "No";
  const std::string right = second ? "acctBalance2" : "acctBalance";
  if (!AdminWrite(right)) return AdminMessage("You do not have write access to this feature (" + right + ")");
  TMoney amount;
  if (!AdminAmount(Packet.ValueOf("Amount"), amount)) return AdminMessage("Amount is invalid: " + Packet.Values("Amount"));
  const std::string action = Packet.Values("Action");
  TAdminBalanceAction act;
  bool known = true;
  if (action == "Set") act = TAdminBalanceAction::Set;
  else if (action == "Inc") act = TAdminBalanceAction::Inc;
  else if (action == "DecAllow") act = TAdminBalanceAction::DecAllow;
  else if (action == "DecZero") act = TAdminBalanceAction::DecZero;
  else if (action == "DecSkip") act = TAdminBalanceAction::DecSkip;
  else known = false;
  const std::string admin = UserName();
  const std::string source = "Admin: " + admin;
  TStringList lines;
  int count = 0;
  {
    TGridPause pause;
    for (const std::string& name : Names(Packet)) {
      TAccount a = AccountList.GetKeyObject<TAccountData>(name);
      if (!a) {
        lines.Add("Unknown account: " + name);
        continue;
      }
      if (!CanWriteAcct(a->Creator())) {
        lines.Add("NonCreator write access denied for: " + name);
        continue;
      }
      if (!known) continue;
      if (!AdminBalanceMove(*a, second, act, amount, source, source + ", Player: " + a->Player()).Stored)
        StoreFailed("AccountsBalance");
      a->SaveAccount();
      ++count;
    }
  }
  lines.Add("Accounts updated: " + std::to_string(count));
  AdminMessage(lines.Text());
}

void TAdminSession::AccountsDelete(const TStringList& Packet) {
  if (!AdminWrite("acctDeleteButton")) return AdminMessage("You do not have write access to the Delete feature");
  const std::string source = "Admin: " + UserName();
  TStringList lines;
  int count = 0;
  {
    TGridPause pause;
    for (const std::string& name : Names(Packet)) {
      if (!PlayerSessionID(name).empty()) {
        lines.Add(name + " is currently logged in (delete failed)");
        continue;
      }
      if (PlayerSeatedAnywhere(name)) {
        lines.Add(name + " is currently seated at one or more tables (delete failed)");
        continue;
      }
      TAccount a = AccountList.GetKeyObject<TAccountData>(name);
      if (!a) {
        lines.Add(name + " account not found (delete failed)");
        continue;
      }
      if (!CanWriteAcct(a->Creator())) {
        lines.Add("NonCreator write access denied for: " + name);
        continue;
      }
      const std::string player = a->Player();
      if (!AdminDeleteAccount(std::move(a), source, source + ", Player: " + player)) StoreFailed("AccountsDelete");
      ++count;
    }
  }
  lines.Add("Account deleted: " + std::to_string(count));
  AdminMessage(lines.Text());
}

void TAdminSession::AccountsCalcTotal(const TStringList& Packet) {
  TMoney total = 0, total2 = 0;
  int count = 0;
  for (const std::string& name : Names(Packet)) {
    TAccount a = AccountList.GetKeyObject<TAccountData>(name);
    if (!a || !CanReadAcct(a->Creator())) continue;
    total += a->Balance();
    total2 += a->Balance2();
    ++count;
  }
  const char* const hidden = "(no access rights)";
  TStringList lines;
  lines.Add("Selected players: " + std::to_string(count));
  lines.Add("Primary balance total: " + (AdminRead("acctBalance") ? CurrToText(total) : hidden));
  lines.Add("Secondary balance total: " + (AdminRead("acctBalance2") ? CurrToText(total2) : hidden));
  AdminMessage(lines.Text());
}

void TAdminSession::AccountsLogBalance(const TStringList& Packet) {
  const bool read1 = AdminRead("acctBalance"), read2 = AdminRead("acctBalance2");
  if (!read1 && !read2) return AdminMessage("You do not have access to account balances");
  const TStringList names = Names(Packet);
  int count = 0;
  std::string last;
  for (const std::string& name : names) {
    TAccount a = AccountList.GetKeyObject<TAccountData>(name);
    if (!a || !CanReadAcct(a->Creator())) continue;
    const std::string player = a->Player();
    if (read1) LogData.AddEvent("Audit", "Balance for player " + player + " is " + CurrToText(a->Balance()));
    if (read2) LogData.AddEvent("Audit", "Balance2 for player " + player + " is " + CurrToText(a->Balance2()));
    last = name;
    ++count;
  }
  AdminMessage("Balance recorded to event log for " +
               (count == 1 ? last : std::to_string(count) + " selected players"));
}

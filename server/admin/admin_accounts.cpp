// The console's accounts family: balances (set, raise, lower, total, log)
// and deletion of many accounts at once. Money moves through the routines
// shared with the HTTP API (account_money.h). Runs on the console's
// connection thread; accounts are opened one at a time and released before
// the next.
#include <string>
#include <vector>

#include "server/admin/account_money.h"
#include "server/admin/admin_session.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/money.h"
#include "server/core/token_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/session/session_lookups.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

const TAdminCommandRow kAccountRows[] = {
    {"AccountsBalance", &TAdminSession::AccountsBalance},
    {"AccountsCalcTotal", &TAdminSession::AccountsCalcTotal},
    {"AccountsDelete", &TAdminSession::AccountsDelete},
    {"AccountsLogBalance", &TAdminSession::AccountsLogBalance},
    {"AccountsPermission", &TAdminSession::AccountsPermission},
    {"AccountsTicket", &TAdminSession::AccountsTicket},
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

// ---- Permission and ticket tokens.

// What differs between the two token commands.
struct TAdminTokenKind {
  const char* Key;      // the packet key and the answer's: "Permission" / "Ticket"
  const char* Right;    // "acctPermissions" / "acctTickets"
  const char* Command;  // "AccountsPermission" / "AccountsTicket"
  const char* Plural;   // "permissions" / "tickets" (refusal texts)
  bool Ticket;
};
namespace {

const TAdminTokenKind kPermission{"Permission", "acctPermissions", "AccountsPermission", "permissions", false};
const TAdminTokenKind kTicket{"Ticket", "acctTickets", "AccountsTicket", "tickets", true};

// The pieces between commas, untrimmed.
std::vector<std::string> Pieces(const std::string& Text) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t comma = Text.find(',', start);
    out.push_back(Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

}  // namespace

void TAdminSession::TokenCommand(const TAdminTokenKind& K, const TStringList& Packet) {
  const std::string action = Packet.Values("Action"), token = Packet.Values(K.Key), kind = K.Key;
  const bool find = action == "Find", set = action == "Set";
  const bool remove = action == "Remove" || (K.Ticket && (action == "RemoveOne" || action == "RemoveAll"));
  if (!find && !set && !remove && action != "Add") return;
  if (find ? !AdminRead(K.Right) : !AdminWrite(K.Right))
    return AdminMessage(std::string(find ? "You do not have access to account " : "You do not have write access to account ") +
                        K.Plural);
  if (token.empty() && !set) return;
  if (find) {
    TStringList found;
    const TStringList keys(AccountList.GetKeyList());
    for (const std::string& key : keys) {
      TAccount a = AccountList.GetKeyObject<TAccountData>(key);
      if (a && CanReadAcct(a->Creator()) && (K.Ticket ? a->HasTicket(token) > 0 : a->HasPermission(token)))
        found.Add(a->Player());
    }
    TStringList p;
    p.Add(std::string("Command=\"") + K.Command + "\"");
    p.Add(R"(Action="Find")");
    PacketAddText(p, K.Key, token);
    p.Add("Accounts=" + ListToJSONArray(found, true));
    return SendPacket(p);
  }
  TStringList lines;
  std::vector<std::string> tokens;
  if (!remove) {
    for (const std::string& piece : Pieces(token)) {
      const std::string t = Trim(piece);
      if (ValidToken(t, false)) tokens.push_back(t);
      else if (set) lines.Add(kind + " token is invalid: " + piece);
      else lines.Add(kind + " token \"" + piece + "\" is invalid (15 alphanumeric characters max)");
    }
    if (lines.Count() > 0) return AdminMessage(lines.Text());
  }
  const std::string source = "Admin: " + UserName();
  const TStringList names = JSONArrayToList(Packet.Values("Accounts"));
  int affected = 0, removed = 0;
  {
    TGridPause pause;
    for (const std::string& name : names) {
      TAccount a = AccountList.GetKeyObject<TAccountData>(name);
      if (!a) continue;
      if (!CanWriteAcct(a->Creator())) {
        lines.Add("NonCreator write accessed denied: " + name);
        continue;
      }
      bool changed = false;
      if (set) {
        const std::string before = K.Ticket ? a->Tickets() : a->Permissions();
        if (K.Ticket) a->SetTickets(token);
        else a->SetPermissions(token);
        changed = (K.Ticket ? a->Tickets() : a->Permissions()) != before;
      } else if (remove) {
        const bool all = action == "RemoveAll";
        while (K.Ticket ? a->DeleteTicket(token, source) : a->DeletePermission(token, source)) {
          changed = true;
          ++removed;
          if (!all) break;
        }
      } else {
        for (const std::string& t : tokens) changed |= K.Ticket ? a->AddTicket(t, source) : a->AddPermission(t, source);
      }
      if (changed) ++affected;
      if (!changed && !set) continue;
      a->SaveAccount();
      const std::string player = a->Player(), perms = a->Permissions();
      a.Release();
      AccountsGUIUpdate.QueueAdd("Ref", player);
      if (!K.Ticket) SendPermissions(player, perms);
    }
  }
  lines.Add("Accounts affected: " + std::to_string(affected) + " of " + std::to_string(names.Count()));
  if (K.Ticket && remove) lines.Add("Total tickets removed: " + std::to_string(removed));
  AdminMessage(lines.Text());
}

void TAdminSession::AccountsPermission(const TStringList& Packet) { TokenCommand(kPermission, Packet); }
void TAdminSession::AccountsTicket(const TStringList& Packet) { TokenCommand(kTicket, Packet); }

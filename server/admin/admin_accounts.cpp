// The console's accounts family: balances (set, raise, lower, total, log)
// and deletion of many accounts at once. Money moves through the routines
// shared with the HTTP API (account_money.h). Runs on the console's
// connection thread; accounts are opened one at a time and released before
// the next.
#include <string>
#include <utility>
#include <vector>

#include "server/admin/account_money.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_grids.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/stores/player_data_db.h"
#include "server/core/callbacks.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/prop_type.h"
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

// Answers the console's account commands: this table pairs a command name with the TAdminSession
// method that runs it. The bulk changes open one account at a time, ask CanWriteAcct and MayActOn
// before touching it, note a refusal and go on with the next name. Balances and deletions move
// through the shared money routines, while edits and new accounts are prepared and checked in a
// TAcctSettings first. The grid's layout lives in the session: AccountsConfig builds it,
// AccountsGrid and AccountsInit send it, and AccountsInit adds the rows in that same column order.
const TAdminCommandRow kAccountRows[] = {
    {"AccountsBalance", &TAdminSession::AccountsBalance},
    {"AccountsCalcTotal", &TAdminSession::AccountsCalcTotal},
    {"AccountsDelete", &TAdminSession::AccountsDelete},
    {"AccountsEdit", &TAdminSession::AccountsEdit},
    {"AccountsEditRequest", &TAdminSession::AccountsEditRequest},
    {"AccountsGrid", &TAdminSession::AccountsGrid},
    {"AccountsInit", &TAdminSession::AccountsInit},
    {"AccountsLogBalance", &TAdminSession::AccountsLogBalance},
    {"AccountsPermission", &TAdminSession::AccountsPermission},
    {"AccountsTicket", &TAdminSession::AccountsTicket},
    {"AccountsTransactions", &TAdminSession::AccountsTransactions},
};

using TAccount = DVHandle<TAccountData>;

TStringList Names(const TStringList& Packet) { return JSONArrayToList(Packet.Values("Accounts")); }

// A bulk change is framed so the grid redraws once.
class TGridPause {
 public:
  // The pair works by scope: the destructor queues "Resume" however the block is left, by its end,
  // a return or an exception, so the grid cannot stay paused.
  TGridPause() { AccountsGUIUpdate.QueueAdd("Pause", "*"); }
  ~TGridPause() { AccountsGUIUpdate.QueueAdd("Resume", "*"); }
  // A copy would queue a second "Resume" when it dies and end the pause while the loop is still
  // running.
  TGridPause(const TGridPause&) = delete;
  TGridPause& operator=(const TGridPause&) = delete;
};

// Writes only the event log's error line; the caller still has to tell the administrator in its
// own answer.
void StoreFailed(const std::string& Command) {
  LogData.AddError("Admin " + Command + " error: Accounts.db did not take the balance change");
}

}  // namespace

std::span<const TAdminCommandRow> AdminAccountCommands() { return kAccountRows; }

void TAdminSession::AccountsBalance(const TStringList& Packet) {
  // Anything but "No", a missing key included, means the primary balance. The same flag picks the
  // right to check, so a session may hold one balance's right without the other's.
  const bool second = Packet.ValueOf("Primary") == "No";
  const std::string right = second ? "acctBalance2" : "acctBalance";
  if (!AdminWrite(right)) return AdminMessage("You do not have write access to this feature (" + right + ")");
  // Has no value until AdminAmount succeeds, so nothing may read it before the check on the next
  // line has passed.
  TMoney amount;
  if (!AdminAmount(Packet.ValueOf("Amount"), amount)) return AdminMessage("Amount is invalid: " + Packet.Values("Amount"));
  const std::string action = Packet.Values("Action");
  TAdminBalanceAction act = TAdminBalanceAction::Set;
  // An action outside the five leaves this false: the loop still lists unknown and refused
  // accounts, but no money moves and the answer ends with "Accounts updated: 0".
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
    // The block ends before the answer is built, so "Resume" is queued before the message goes
    // out.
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
      if (!MayActOn(*a)) {
        lines.Add(AccessDeniedFor(name));
        continue;
      }
      if (!known) continue;
      // The two sources label the two legs: the account's names the administrator, the house's
      // adds the player. For example an Inc of 100 that goes through takes a balance from 250 to
      // 350 and the matching house balance down by 100.
      const TAdminMoveResult r = AdminBalanceMove(*a, second, act, amount, source, source + ", Player: " + a->Player());
      // The handle was opened before the booking, so the account can be deleted in between. The
      // administrator gets the same text as for a name that was never found.
      if (r.Gone) {
        lines.Add("Unknown account: " + name);
        continue;
      }
      // A booking that was not stored changed nothing, so it is not counted, and the loop goes on
      // with the next name. Bookings already made for earlier names stand.
      if (!r.Stored) {
        StoreFailed("AccountsBalance");
        lines.Add(name + ": Server error");
        continue;
      }
      a->SaveAccount();
      // Moved is not looked at here, so a stored booking counts as an update even when its rule
      // changed the balance by 0.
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
      // Tells the two reasons behind Denied apart. It is declared inside the loop so that one
      // name's refusal cannot colour the text for the next.
      bool above = false;
      // The creator rule is asked first and leaves above false; only an account that passes it and
      // then fails MayActOn sets it. The Denied case below reads the flag after the call, which is
      // why it is captured by reference.
      const auto mayWrite = [this, &above](const TAccountData& A) {
        if (!CanWriteAcct(A.Creator())) return false;
        above = !MayActOn(A);
        return !above;
      };
      // Takes the name and not an open handle: the routine finds the account itself, may wait for
      // tournament refunds, and removes the account from AccountList. No account is held here
      // during that wait.
      switch (AdminDeleteAccount(name, source, source + ", Player: ", mayWrite)) {
        case TAdminDelete::Deleted:
          ++count;
          // Goes by name because the account has already left AccountList at this point.
          RefreshConsoleUser(name);
          break;
        case TAdminDelete::LoggedIn: lines.Add(name + " is currently logged in (delete failed)"); break;
        case TAdminDelete::Seated: lines.Add(name + " is currently seated at one or more tables (delete failed)"); break;
        case TAdminDelete::NotFound: lines.Add(name + " account not found (delete failed)"); break;
        case TAdminDelete::Denied:
          lines.Add(above ? AccessDeniedFor(name) : "NonCreator write access denied for: " + name);
          break;
        case TAdminDelete::NotStored:
          StoreFailed("AccountsDelete");
          lines.Add(name + ": Server error (delete failed)");
          break;
      }
    }
  }
  lines.Add("Account deleted: " + std::to_string(count));
  AdminMessage(lines.Text());
}

// Unknown names and accounts the session may not read are skipped without a line, so "Selected
// players" can be lower than the number of names sent; it tells how many accounts the totals
// cover.
void TAdminSession::AccountsCalcTotal(const TStringList& Packet) {
  TMoney total = 0, total2 = 0;
  int count = 0;
  for (const std::string& name : Names(Packet)) {
    TAccount a = AccountList.GetKeyObject<TAccountData>(name);
    if (!a || !CanReadAcct(a->Creator())) continue;
    // Balances are read account by account with no common lock, so the sums are not a picture of
    // one moment while play goes on. Both are summed whatever the rights are; the rights decide
    // below what is shown.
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
  // One of the two rights is enough to run the command, and each balance is logged only under its
  // own right.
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
  // Names the account when exactly one was logged, else gives the number: three names of which one
  // is unknown answer "2 selected players", and none found answers "0 selected players".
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
  // Chooses between the ticket and the permission calls of the account, and which remove actions
  // TokenCommand knows.
  bool Ticket;
};
namespace {

const TAdminTokenKind kPermission{"Permission", "acctPermissions", "AccountsPermission", "permissions", false};
const TAdminTokenKind kTicket{"Ticket", "acctTickets", "AccountsTicket", "tickets", true};

// The pieces between commas, untrimmed.
std::vector<std::string> Pieces(const std::string& Text) {
  std::vector<std::string> out;
  // Empty pieces are kept: "A,,B" gives "A", "" and "B", "A," gives "A" and "", and an empty text
  // gives one empty piece. The loop leaves only through the return after the last piece.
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
  // Tickets are removed one or all at a time; "Remove" is the permissions' action only.
  const bool remove = K.Ticket ? action == "RemoveOne" || action == "RemoveAll" : action == "Remove";
  // An action this kind does not know ends without any answer, as "RemoveAll" does for
  // permissions.
  if (!find && !set && !remove && action != "Add") return;
  // Find only looks, so the read right is enough; the other actions need the write right.
  if (find ? !AdminRead(K.Right) : !AdminWrite(K.Right))
    return AdminMessage(std::string(find ? "You do not have access to account " : "You do not have write access to account ") +
                        K.Plural);
  // Only Set goes on with an empty token text; for the other actions there would be nothing to
  // look for, add or remove.
  if (token.empty() && !set) return;
  if (find) {
    TStringList found;
    // The keys are taken first and the accounts opened one by one afterwards. An account deleted
    // in between gives an empty handle and is passed over.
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
  // Only Add and Set check the text. The remove actions hand it on whole, without splitting it at
  // commas or trimming it, so they name a single token.
  if (!remove) {
    for (const std::string& piece : Pieces(token)) {
      // The trimmed piece is checked and kept, while the refusal quotes the piece as typed. "A, B"
      // therefore adds the tokens "A" and "B".
      const std::string t = Trim(piece);
      if (ValidToken(t, false)) tokens.push_back(t);
      else if (set) lines.Add(kind + " token is invalid: " + piece);
      else lines.Add(kind + " token \"" + piece + "\" is invalid (15 alphanumeric characters max)");
    }
    // One refused piece stops the command before an account is opened, so no account ends up with
    // part of the list.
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
      if (!MayActOn(*a)) {
        lines.Add(AccessDeniedFor(name));
        continue;
      }
      bool changed = false;
      if (set) {
        // The setters' results are not used, so a change is found by comparing the stored text
        // before and after. Setting the same tokens again is then not counted as affected.
        const std::string before = K.Ticket ? a->Tickets() : a->Permissions();
        if (K.Ticket) a->SetTickets(token);
        else a->SetPermissions(token);
        changed = (K.Ticket ? a->Tickets() : a->Permissions()) != before;
      } else if (remove) {
        // Only "RemoveAll" repeats until the delete call finds nothing more. With three tickets of
        // the token on an account, "RemoveOne" adds 1 to removed and "RemoveAll" adds 3, while
        // affected rises by 1 in both cases.
        const bool all = action == "RemoveAll";
        while (K.Ticket ? a->DeleteTicket(token, source) : a->DeletePermission(token, source)) {
          changed = true;
          ++removed;
          if (!all) break;
        }
      } else {
        // The |= runs the add for every token. With || the calls after the first success would be
        // skipped and their tokens lost.
        for (const std::string& t : tokens) changed |= K.Ticket ? a->AddTicket(t, source) : a->AddPermission(t, source);
      }
      if (changed) ++affected;
      // Set saves and announces the account even when the text stayed the same; the other actions
      // stop here when nothing changed.
      if (!changed && !set) continue;
      a->SaveAccount();
      // Copied out while the account is still open: the handle is released on the next line, so
      // the grid update and the permissions push run without holding the account.
      const std::string player = a->Player(), perms = a->Permissions();
      a.Release();
      AccountsGUIUpdate.QueueAdd("Ref", player);
      if (!K.Ticket) SendPermissions(player, perms);
    }
  }
  // The second number is the count of names sent, with unknown and refused ones included, so "2 of
  // 5" may hide names that were not found.
  lines.Add("Accounts affected: " + std::to_string(affected) + " of " + std::to_string(names.Count()));
  if (K.Ticket && remove) lines.Add("Total tickets removed: " + std::to_string(removed));
  AdminMessage(lines.Text());
}

void TAdminSession::AccountsPermission(const TStringList& Packet) { TokenCommand(kPermission, Packet); }
void TAdminSession::AccountsTicket(const TStringList& Packet) { TokenCommand(kTicket, Packet); }

// ---- The grid.

namespace {

constexpr const char* kDefaultWidth = "125";

// The five custom captions: each setting's text before its first ":".
TStringList CustomCaptions() {
  const TSysVar* custom[5] = {&Setting::CustomField1, &Setting::CustomField2, &Setting::CustomField3,
                              &Setting::CustomField4, &Setting::CustomField5};
  TStringList out;
  for (const TSysVar* c : custom) {
    const std::string v = c->sValue();
    // Without a ":" find gives npos and the whole text is the caption; "City:home town" gives
    // "City".
    out.Add(v.substr(0, v.find(':')));
  }
  return out;
}

// The layout members shared by AccountsGrid and AccountsInit.
void AddLayout(TStringList& P, const TAdminGridColumns& G) {
  // Fields, Numbers, Show, Widths and the row values of AccountsInit belong together by index, so
  // the lists in G must have equal length and order. Widths go out as bare numbers, not strings.
  P.Add("Fields=" + ListToJSONArray(G.Columns, true));
  P.Add("Numbers=" + ListToJSONArray(G.Num, true));
  P.Add("Show=" + ListToJSONArray(G.Show, true));
  P.Add("Widths=" + ListToJSONArray(G.Width, false));
  P.Add("Custom=" + ListToJSONArray(CustomCaptions(), true));
}

}  // namespace

// Builds the session's layout from items of the form name|show|width. The items given come first
// in their order, then the columns they left out, so the result holds each known column once.
// Columns, Show and Width grow together, and Num is filled at the end from the finished order.
void AccountsConfig(TAdminSession& Session, const std::string& Fields) {
  TAcctSettings props;
  TAdminGridColumns g;
  for (const std::string& item : JSONArrayToList(Fields)) {
    // Both bars are optional: "X|Yes|90" gives show "Yes" and width 90, "X|No" keeps width 125,
    // and "X" alone leaves show empty with width 125.
    const size_t bar = item.find('|');
    const std::string name = item.substr(0, bar);
    // Unknown columns are dropped, and a column listed twice counts once.
    if (props.GridList.IndexOf(name) < 0 || g.Columns.IndexOf(name) >= 0) continue;
    std::string show, width = kDefaultWidth;
    if (bar != std::string::npos) {
      const std::string rest = item.substr(bar + 1);
      const size_t bar2 = rest.find('|');
      show = rest.substr(0, bar2);
      if (bar2 != std::string::npos) width = rest.substr(bar2 + 1);
    }
    // The list's own spelling is stored instead of the item's, so later lookups and the duplicate
    // check compare like with like.
    g.Columns.Add(props.GridList.Names(static_cast<size_t>(props.GridList.IndexOf(name))));
    g.Show.Add(show);
    g.Width.Add(width);
  }
  // Columns missing from the layout, such as one added after it was saved, are appended. They
  // start visible only when the session may read them.
  for (size_t i = 0; i < props.GridList.Count(); ++i) {
    if (g.Columns.IndexOf(props.GridList.Names(i)) >= 0) continue;
    g.Columns.Add(props.GridList.Names(i));
    g.Show.Add(Session.AdminRead(props.GridList.Objects(i)->AdminKey) ? "Yes" : "No");
    g.Width.Add(kDefaultWidth);
  }
  // A width that is no number would break the console's array.
  for (size_t i = 0; i < g.Width.Count(); ++i)
    if (g.Width[i].empty() || g.Width[i].find_first_not_of("0123456789") != std::string::npos)
      g.Width[i] = kDefaultWidth;
  // Find cannot miss here, since the names in Columns were all taken from GridList above.
  for (const std::string& c : g.Columns) g.Num.Add(props.GridList.Find(c)->isNum() ? "Yes" : "No");
  Session.SetGridColumns(TAdminGrid::Accounts, std::move(g));
}

void RegisterAccountsLoginConfig() {
  static bool done = false;
  // Only the first call registers the callback; repeated calls would run the layout setup more
  // than once per login. The flag is a plain bool, so first calls must not race.
  if (std::exchange(done, true)) return;
  RegisterAdminLoginConfig(
      [](TAdminSession& Session, const TStringList& Settings) { AccountsConfig(Session, Settings.Values("AcctFields")); });
}

void TAdminSession::AccountsGrid(const TStringList& Packet) {
  const std::string fields = Packet.Values("Fields");
  TAcctSettings props;
  // Lets the save routine check column names against the account grid's own list.
  const auto known = [&props](const std::string& Column) { return props.GridList.IndexOf(Column) >= 0; };
  if (!AdminSaveGridFields(UserName(), "AcctFields", fields, known)) return;  // no layout: nothing to store or show
  // Runs only after the layout was accepted for saving. The answer then carries the completed
  // layout from the session, not the packet's text.
  AccountsConfig(*this, fields);
  TStringList p;
  p.Add(R"(Command="AccountsGrid")");
  AddLayout(p, GridColumns(TAdminGrid::Accounts));
  SendPacket(p);
}

void TAdminSession::AccountsInit(const TStringList&) {
  TInitScope scope(*this, TAdminArea::Accounts);
  const TAdminGridColumns g = GridColumns(TAdminGrid::Accounts);
  TAcctSettings props;
  // Per column: its record, and whether this session may read it.
  std::vector<std::pair<TAcctProp*, bool>> cols;
  // The pointers lead into props, and LoadFrom refills those same records for each account, so the
  // lookup and the right check are done once per column instead of once per cell. props must
  // outlive cols.
  for (const std::string& c : g.Columns) {
    TAcctProp* r = props.GridList.Find(c);
    cols.emplace_back(r, r != nullptr && AdminRead(r->AdminKey));
  }
  const TReader reader = Reader();
  // Without this right the session sees only the accounts it created itself, as the row loop
  // checks against reader.UserName.
  const bool nonCreator = AdminRead("acctNonCreator");
  // Every account held in key order under one walk of the list, then read
  // one by one with the list free.
  std::vector<TAccount> accounts;
  {
    DVListLock list(AccountList);
    accounts.reserve(list.Entries().size());
    // An entry that is no account or does not open is left out. Adopt hands the open just made to
    // the handle, which gives it back on release.
    for (const DVListEntry& e : list.Entries())
      if (auto* a = dynamic_cast<TAccountData*>(e.Obj); a && a->OpenObj()) accounts.push_back(TAccount::Adopt(a));
  }
  TStringList head;
  head.Add(R"(Command="AccountsInit")");
  AddLayout(head, g);
  // The frame is built in one buffer (it runs to megabytes): the head's
  // object left open, a member per row, then Count.
  std::string out = PacketToJSON(head);
  // Drops the closing brace so the rows can be appended as further members; the Count line puts it
  // back.
  out.pop_back();
  // An estimate of 32 characters per row and 12 per cell: 1000 accounts with 20 columns reserve
  // 272000 more. Longer values only make the string grow again.
  out.reserve(out.size() + accounts.size() * (32 + cols.size() * 12));
  int count = 0;
  for (TAccount& a : accounts) {
    if (!nonCreator && a->Creator() != reader.UserName) {
      a.Release();
      continue;
    }
    props.LoadFrom(*a, false);
    // The row is written from the copy in props, so the account is given back before the text is
    // built and not held until the whole frame is done.
    a.Release();
    out += ",\"Values";
    // The number rises only for rows that are sent, so they run from Values1 without gaps and the
    // last one equals Count.
    out += std::to_string(++count);
    out += "\":[";
    for (size_t i = 0; i < cols.size(); ++i) {
      if (i > 0) out += ',';
      if (cols[i].second) AppendJSONEscape(out, cols[i].first->Value);
      else out += "\"?\"";
    }
    out += ']';
  }
  out += ",\"Count\":" + std::to_string(count) + "}";
  scope.Finish(std::make_shared<const std::string>(std::move(out)));
}

void TAdminSession::AccountsTransactions(const TStringList& Packet) {
  std::string date, player, currency, change, balance, source;
  int count = 0;
  // A session without the right gets the message and then still the regular answer, with Count 0
  // and empty arrays.
  if (AdminRead("acctTransactionsButton"))
    count = PlayerData.GetTransactions(Packet.Values("DateStart"), Packet.Values("DateEnd"), Packet.Values("Player"),
                                       false, date, player, currency, change, balance, source);
  else
    AdminMessage("You do not have read access to the Transactions feature");
  TStringList p;
  p.Add(R"(Command="AccountsTransactions")");
  p.Add("Count=" + std::to_string(count));
  const std::pair<const char*, std::string*> arrays[] = {{"Date", &date},         {"Player", &player},
                                                         {"Currency", &currency}, {"Change", &change},
                                                         {"Balance", &balance},   {"Source", &source}};
  // The store fills these texts as ready JSON arrays, so they are not escaped again. One left
  // empty must become "[]", or its member would have no value.
  for (const auto& [name, text] : arrays) p.Add(std::string(name) + "=" + (text->empty() ? "[]" : *text));
  SendPacket(p);
}

// ---- The property editor.

namespace {

// Keys and Values joined pairwise into Name=Value lines.
TStringList Pairs(const TStringList& Packet) {
  const TStringList keys = JSONArrayToList(Packet.Values("Keys")), values = JSONArrayToList(Packet.Values("Values"));
  TStringList out;
  // The keys decide the length: keys A and B with the single value x give "A=x" and "B=", and
  // values beyond the last key are ignored.
  for (size_t i = 0; i < keys.Count(); ++i) out.Add(keys[i] + "=" + (i < values.Count() ? values[i] : ""));
  return out;
}

// A typed password becomes the stored hash.
void HashPassword(TAcctSettings& S) {
  // No typed password means the stored hash stays as it is. Otherwise the hash must be marked as
  // edited here, because the form's own pair marked only the password and the save takes edited
  // properties.
  if (S.Password.Value.empty()) return;
  S.PasswordToHash();
  S.PasswordHash.canEdit = true;
}

// Returns the first failure. It must run after HashPassword, or a password typed just now would
// still count as missing.
std::string Checked(const TAcctSettings& S) {
  if (std::string e = S.Validate1(false, false); !e.empty()) return e;
  if (std::string e = S.Validate2(); !e.empty()) return e;
  if (S.PasswordHash.Value.empty()) return "No password specified";
  return "";
}

}  // namespace

void TAdminSession::AccountsEditRequest(const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  // The right's name is built from the action, so "Clone" asks for acctCloneButton. An action that
  // passes but is none of the three below ends without an answer.
  if (!AdminRead("acct" + action + "Button"))
    return AdminMessage("You do not have access rights to the " + action + " feature");
  TAcctSettings props;
  if (action == "Add") {
    props.Creator.Value = UserName();
  } else if (action == "Clone") {
    const std::string name = Packet.Values("Account");
    TAccount a = AccountList.GetKeyObject<TAccountData>(name);
    if (!a) return AdminMessage("Account not found: " + name);
    if (!CanReadAcct(a->Creator())) return;
    props.LoadFrom(*a, false);
    // A clone takes over the source's values but not its identity: the name is left for the
    // administrator to fill in, and the creator becomes the one who clones.
    props.Player.Value.clear();
    props.Creator.Value = UserName();
  } else if (action == "Edit") {
    const TStringList names = JSONArrayToList(Packet.Values("Accounts"));
    // Each name must exist and be readable, or the request ends at the first that fails. Values
    // are loaded for a single account only; with several the form starts from the defaults of a
    // new TAcctSettings.
    for (const std::string& name : names) {
      TAccount a = AccountList.GetKeyObject<TAccountData>(name);
      if (!a) return AdminMessage("Account not found: " + name);
      if (!CanReadAcct(a->Creator())) return;
      if (names.Count() == 1) props.LoadFrom(*a, false);
    }
  } else {
    return;
  }
  const TStringList captions = CustomCaptions();
  const TAcctProp* custom[5] = {&props.Custom1, &props.Custom2, &props.Custom3, &props.Custom4, &props.Custom5};
  TStringList key, label, val, edit, type, pick, help;
  for (size_t i = 0; i < props.EditList.Count(); ++i) {
    const TAcctProp* r = props.EditList.Objects(i);
    // Skipped before the first Add, which keeps the seven lists aligned by index.
    if (r == &props.Password) continue;
    key.Add(props.EditList.Names(i));
    std::string l = r->PropLabel;
    for (int c = 0; c < 5; ++c)
      if (r == custom[c] && !captions[static_cast<size_t>(c)].empty()) l += " (" + captions[static_cast<size_t>(c)] + ")";
    label.Add(l);
    val.Add(AdminRead(r->AdminKey) ? r->Value : "?");
    edit.Add(AdminWrite(r->AdminKey) ? "Yes" : "No");
    type.Add(PropTypeName(r->PropType));
    // The profile's choices are asked for at each request, since the profiles are data of their
    // own; other properties carry a fixed list.
    pick.Add(r == &props.AdminProfile ? AdminRights.GetProfiles() : r->PickList);
    help.Add(r->Help);
  }
  TStringList p;
  p.Add(R"(Command="AccountsEditRequest")");
  PacketAddText(p, "Action", action);
  if (action == "Edit") p.Add("Accounts=" + ListToJSONArray(JSONArrayToList(Packet.Values("Accounts")), true));
  const std::pair<const char*, const TStringList*> arrays[] = {{"Key", &key},   {"Prop", &label}, {"Val", &val},
                                                               {"Edit", &edit}, {"Type", &type},  {"Pick", &pick},
                                                               {"Help", &help}};
  for (const auto& [name, list] : arrays) p.Add(std::string(name) + "=" + ListToJSONArray(*list, true));
  SendPacket(p);
}

void TAdminSession::AccountsEditOk() { SendText(std::string(R"({"Command":"AccountsEditOk"})")); }

// One account's edit: the writable pairs (never Player), the checks, then
// the edited properties saved. "" when saved, else the first failed check.
std::string TAdminSession::EditOne(TAccountData& A, const TStringList& Pairs) {
  TAcctSettings props;
  // Starting from the account's current values lets the checks see a complete record even when the
  // form sends only a few pairs.
  props.LoadFrom(A, false);
  for (size_t i = 0; i < Pairs.Count(); ++i) {
    TAcctProp* r = props.EditList.Find(Pairs.Names(i));
    // A pair that may not be applied is passed over without an error, so the rest of the edit
    // still goes through.
    if (r == nullptr || r == &props.Player || !AdminWrite(r->AdminKey)) continue;
    r->Value = Pairs.ValueFromIndex(i);
    r->canEdit = true;
  }
  HashPassword(props);
  // Up to here only the local copy was changed, so a failed check leaves the account untouched.
  if (std::string e = Checked(props); !e.empty()) return e;
  const std::string admin = UserName();
  LogData.AddEvent("Account", A.Player() + " edited (" + admin + ")");
  // Both steps must succeed: the row is queued and waited for only when SaveTo reported success,
  // and a failure of either is answered as a server error.
  const bool stored = props.SaveTo(A, false, "Admin: " + admin, "", /*Durable=*/true) && AdminStoreAccount(A);
  AccountsGUIUpdate.QueueAdd("Ref", A.Player());
  // A console user suspended or stripped of his profile leaves at once.
  RefreshConsoleUser(A.Player());
  if (!stored) {
    StoreFailed("AccountsEdit");
    return "Server error";
  }
  return "";
}

void TAdminSession::AccountsEdit(const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (!AdminWrite("acct" + action + "Button"))
    return AdminMessage("You do not have write access to the " + action + " feature");
  const TStringList pairs = Pairs(Packet);
  const std::string admin = UserName();
  // Nobody makes a console user above himself (every pair counts: the last
  // of several is the one stored).
  for (size_t i = 0; i < pairs.Count(); ++i)
    if (SameText(pairs.Names(i), "AdminProfile") && AdminWrite("acctAdminProfile") &&
        !HoldsProfile(pairs.ValueFromIndex(i)))
      return AdminMessage("Access denied");
  if (action == "Add" || action == "Clone") {
    TAcctSettings props;
    for (size_t i = 0; i < props.EditList.Count(); ++i) {
      TAcctProp* r = props.EditList.Objects(i);
      // A field the session may not write keeps the default of a new account. That holds for Clone
      // too, since the source account is not opened again here.
      if (AdminWrite(r->AdminKey)) r->Value = pairs.Values(props.EditList.Names(i));
    }
    // The creator named in the form counts only for who may set it; anyone
    // else creates his own accounts.
    if (!AdminWrite("acctCreator") || props.Creator.Value.empty()) props.Creator.Value = admin;
    // Must come before AdminCreateAccount, which refuses settings without a password hash.
    HashPassword(props);
    TAdminCreateRules rules;
    rules.Source = "Admin: " + admin;
    rules.CallbackSource = "Admin";
    rules.NoPassword = "No password specified";
    rules.Exists = "Player " + props.Player.Value + " already exists";
    rules.LogCreated = true;
    if (std::string e = AdminCreateAccount(props, rules); !e.empty()) return AdminMessage(e);
    return AccountsEditOk();
  }
  if (action != "Edit") return;
  const TStringList names = JSONArrayToList(Packet.Values("Accounts"));
  // A single account gets its refusal as the direct answer; several are worked through to the end
  // with the refusals collected.
  if (names.Count() == 1) {
    TAccount a = AccountList.GetKeyObject<TAccountData>(names[0]);
    if (!a) return AdminMessage("Error locating account data for " + names[0]);
    if (!CanWriteAcct(a->Creator())) return AdminMessage("NonCreator write access denied for: " + names[0]);
    if (!MayActOn(*a)) return AdminMessage(kAccessDenied);
    // The result is a string of its own, so the account can be released before the answer is sent.
    const std::string e = EditOne(*a, pairs);
    a.Release();
    return e.empty() ? AccountsEditOk() : AdminMessage(e);
  }
  // Notices are accounts passed over, errors are edits that failed. A failed edit does not undo
  // those already saved, and when there is one the answer lists only the errors, without
  // AccountsEditOk or the notices.
  TStringList notices, errors;
  {
    TGridPause pause;
    for (const std::string& name : names) {
      TAccount a = AccountList.GetKeyObject<TAccountData>(name);
      if (!a) notices.Add(name + " not found");
      else if (!CanWriteAcct(a->Creator())) notices.Add("NonCreator write access denied for: " + name);
      else if (!MayActOn(*a)) notices.Add(AccessDeniedFor(name));
      else if (std::string e = EditOne(*a, pairs); !e.empty()) errors.Add(e);
    }
  }
  if (errors.Count() > 0) return AdminMessage(errors.Text());
  AccountsEditOk();
  if (notices.Count() > 0) AdminMessage(notices.Text());
}

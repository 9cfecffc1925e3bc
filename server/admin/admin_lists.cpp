// The console's small families: the blacklist, the e-mail lists and the
// house balances. Runs on the console's connection thread; the lists lock
// themselves per operation and each entry its own fields.
#include <algorithm>

#include "server/admin/account_money.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/blacklist_edit.h"
#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/money.h"
#include "server/core/time_text.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/front/client_address.h"
#include "server/players/session/player_session.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/players/stores/mail_queue.h"
#include "server/players/stores/mail_sender.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// Command text on the left, handler on the right. A handler missing from this table is not part of
// what AdminListCommands hands out.
const TAdminCommandRow kListRows[] = {
    {"BlacklistAction", &TAdminSession::BlacklistAction},
    {"BlacklistInit", &TAdminSession::BlacklistInit},
    {"EMailListsAction", &TAdminSession::EMailListsAction},
    {"EMailListsInit", &TAdminSession::EMailListsInit},
    {"EMailListsSend", &TAdminSession::EMailListsSend},
    {"HouseAction", &TAdminSession::HouseAction},
};

using TEntry = DVHandle<TBlacklistData>;

std::string NowText() { return DateTimeText(16, Clock().Wall()); }

std::string NotFound(const std::string& ID) { return "Blacklist entry not found for ID \"" + ID + "\""; }

// The house balance named inside an action ("IncRakeBalance" -> Rake).
struct THouseName {
  // The middle of the action text, which is verb, Name and "Balance": "DecFeeBalance" is "Dec" on
  // "Fee".
  const char* Name;
  // The packet's Primary field picks between the two.
  THouseBalance Primary, Secondary;
};
// The names must stay distinct: HouseAction's search runs through the whole table without stopping
// at a match, so a repeated name would let the later row win.
const THouseName kHouseNames[] = {
    {"Master", hbMaster, hbMaster2}, {"Ring", hbRing, hbRing2}, {"Rake", hbRake, hbRake2},
    {"Tourney", hbTourney, hbTourney2}, {"Fee", hbFee, hbFee2},
};

}  // namespace

// The span points into a static table, so it stays valid for the whole run.
std::span<const TAdminCommandRow> AdminListCommands() { return kListRows; }

// ---- Blacklist.

void TAdminSession::BlacklistInit(const TStringList&) {
  // Opened before the list is read, so that a change pushed during the read is held back and
  // follows the snapshot. If the function leaves before Finish, the scope's destructor ends the
  // init without a snapshot.
  TInitScope scope(*this, TAdminArea::Blacklist);
  // Seven parallel columns: position n in each belongs to the same entry. Without the read right
  // they stay empty, and the reply still goes out with seven empty arrays.
  TStringList cols[7];
  if (AdminRead("acctBlacklist")) {
    // Only the keys are copied. Each entry is then fetched by its key, so the walk doesn't depend
    // on the list staying unchanged.
    const TStringList keys(BlacklistEntries.GetKeyList());
    for (const std::string& key : keys) {
      TEntry e = BlacklistEntries.GetKeyObject<TBlacklistData>(key);
      if (!e) continue;  // removed meanwhile
      // The order here must match the names array further down, since only the index ties a value
      // to its column name.
      const std::string row[7] = {e->ID(), e->Date(), e->Player(), e->IP(), e->PC(), e->Match(), e->Note()};
      for (int i = 0; i < 7; ++i) cols[i].Add(row[i]);
    }
  }
  TStringList p;
  p.Add(R"(Command="BlacklistInit")");
  const char* const names[7] = {"ID", "Date", "Player", "IP", "PC", "Match", "Note"};
  for (int i = 0; i < 7; ++i) p.Add(std::string(names[i]) + "=" + ListToJSONArray(cols[i], true));
  scope.Finish(p);
}

// Applies one change, or a batch of them, to the blacklist. Refusals and missing entries are
// collected in lines, the list is saved once after the whole batch, and the console gets a single
// message at the end, or none when there is nothing to report.
void TAdminSession::BlacklistAction(const TStringList& Packet) {
  if (!AdminWrite("acctBlacklist")) return AdminMessage("You do not have write access to the Blacklist feature");
  const std::string action = Packet.Values("Action");
  TStringList lines;
  // Only "Remove" can clear this; the other known actions go on to the save unless they return
  // early.
  bool save = true;
  // An entry that names a player bars his logins: only for one the user may
  // act on.
  if ((action == "Add" || action == "Edit") && !MayActOn(Packet.Values("Player"))) return AdminMessage(kAccessDenied);
  if (action == "AddAccounts") {
    // Names are judged one by one: a refused one adds a line to the message and the rest are still
    // entered.
    for (const std::string& name : JSONArrayToList(Packet.Values("Accounts"))) {
      if (!MayActOn(name)) {
        lines.Add(AccessDeniedFor(name));
        continue;
      }
      // Only the name identifies these entries: IP and PC stay empty, and the date is the current
      // time, not one from the packet.
      BlacklistAddEntry(NowText(), name, "", "", "Any", Packet.Values("Note"), false);
    }
  } else if (action == "AddConnections") {
    // These flags choose which parts of a live session go into the entry. Only the exact text
    // "Yes" counts.
    const bool player = Packet.ValueOf("Player") == "Yes", ip = Packet.ValueOf("IP") == "Yes",
               pc = Packet.ValueOf("PC") == "Yes";
    for (const std::string& id : JSONArrayToList(Packet.Values("IDs"))) {
      // The IDs are session IDs. A player who has disconnected since is passed over without a
      // message.
      auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
      if (!s) continue;
      const std::string p = player ? s->Player() : "", i = ip ? s->IP() : "", c = pc ? s->PC() : "";
      // The needed texts are already copied, so the session isn't held during the account lookup
      // and the blacklist edit.
      s.Release();
      if (!MayActOn(p)) {
        lines.Add(AccessDeniedFor(p));
        continue;
      }
      BlacklistAddEntry(NowText(), p, i, c, Packet.Values("Match"), Packet.Values("Note"), false);
    }
  } else if (action == "Add") {
    BlacklistAddEntry(Packet.Values("Date"), Packet.Values("Player"), Packet.Values("IP"), Packet.Values("PC"),
                      Packet.Values("Match"), Packet.Values("Note"), false);
  } else if (action == "Edit") {
    const std::string id = Packet.Values("BLID");
    const TBlacklistValues v{Packet.Values("Date"), Packet.Values("Player"), Packet.Values("IP"),
                             Packet.Values("PC"),   Packet.Values("Match"),  Packet.Values("Note")};
    // An unknown ID returns here, before the save, as nothing was changed.
    if (!BlacklistEditEntry(id, v, false)) return AdminMessage(NotFound(id));
  } else if (action == "Remove") {
    int removed = 0;
    // With three IDs of which one is unknown, removed ends at 2, one "not found" line is reported
    // and the list is saved. If all three are unknown, nothing is written.
    for (const std::string& id : JSONArrayToList(Packet.Values("BLIDs"))) {
      if (BlacklistDeleteEntry(id, false)) ++removed;
      else lines.Add(NotFound(id));
    }
    save = removed > 0;
  } else {
    return;
  }
  // A save error joins the lines gathered above, so the console sees it together with the
  // refusals.
  if (save)
    if (const std::string error = BlacklistSave(); !error.empty()) lines.Add(error);
  if (lines.Count() > 0) AdminMessage(lines.Text());
}

// ---- E-mail lists.

void TAdminSession::EMailListsInit(const TStringList&) {
  TInitScope scope(*this, TAdminArea::EMailLists);
  TStringList names, p;
  p.Add(R"(Command="EMailListsInit")");
  // Both rights are needed, as the reply carries the lists and the addresses in them. Without them
  // Names is an empty array and no List field follows.
  if (AdminRead("acctEmail") && AdminRead("acctEmailList")) {
    const TStringList keys(EMailLists.GetKeyList());
    for (const std::string& key : keys) {
      auto l = EMailLists.GetKeyObject<TEMailData>(key);
      if (!l) continue;  // removed meanwhile
      // The number is taken before the name is added, so the first list is List0 and List<n>
      // always matches position n in Names. A list removed meanwhile takes no number and leaves no
      // gap.
      p.Add("List" + std::to_string(names.Count()) + "=" + ListToJSONArray(l->Addresses(), true));
      names.Add(l->ID());
    }
  }
  // The names are complete only after the loop, so the field is put in afterwards, right behind
  // Command.
  p.Insert(1, "Names=" + ListToJSONArray(names, true));
  scope.Finish(p);
}

void TAdminSession::EMailListsAction(const TStringList& Packet) {
  if (!AdminWrite("acctEmailList")) return AdminMessage("You do not have write access to email list functions");
  const std::string action = Packet.Values("Action"), name = Packet.Values("Name");
  // The console sends the full list of addresses, not a difference. It is sorted here, so "Add"
  // and "Ref" both store it in order.
  TStringList list = JSONArrayToList(Packet.Values("List"));
  list.Sort();
  const std::string quoted = "Error: EMail list \"" + name + "\"";
  if (action == "Add") {
    auto* l = new TEMailData(name, list.Text());
    // On success the list owns the new object. When the name is taken it does not, so the object
    // is deleted here.
    if (!EMailLists.AddKeyObject(name, l)) {
      delete l;
      return AdminMessage(quoted + " already exists");
    }
  } else if (action == "Del") {
    if (!EMailLists.RemoveKey(name)) return AdminMessage(quoted + " not found");
  } else if (action == "Ref") {
    auto l = EMailLists.GetKeyObject<TEMailData>(name);
    if (!l) return AdminMessage(quoted + " not found");
    // Replaces the whole content of the existing list; addresses absent from the packet are gone.
    l->SetEList(list.Text());
  } else {
    return;
  }
  // Must follow the change, because for "Add" and "Ref" the push reads the list again by its name.
  // It comes before the save, so the consoles show the change even when writing fails; the error
  // goes to this console only.
  AdminPush::EMailListsUpdate(name, action);
  std::string error;
  SaveEMailLists(error);
  if (!error.empty()) AdminMessage(error);
}

void TAdminSession::EMailListsSend(const TStringList& Packet) {
  if (!AdminRead("acctEmail")) return AdminMessage("You do not have access to account email addresses");
  if (!AdminWrite("acctEmailList")) return AdminMessage("You do not have write access to email list functions");
  // Everything the mailing needs is copied into locals, since the job runs later on another thread
  // and may outlive this session.
  const std::string subject = Packet.Values("Subject"), body = Packet.Values("Body"), to = Packet.Values("To");
  const std::string cc = Packet.Values("CC"), bcc = Packet.Values("BCC"), id = ID();
  const bool separate = Packet.ValueOf("Separate") == "Yes";
  // The mailing runs on the mail sender; its report reaches this console
  // (by its ID) when the last message is out. Its place in the mail queue is
  // counted by the address key, as every other sender's.
  const bool queued = MailQueue().Queue(AddressKey(IP()), [=] {
    // Counts messages, not recipients: one mail to five addresses adds 1.
    int sent = 0;
    std::string error;
    if (separate) {
      size_t start = 0;
      // One message per comma-separated address, stopping at the first error. For "a, b, c" with b
      // failing, a is sent, c is never tried, and the report says 1 sent together with b's error.
      // CC and BCC are not used in this mode.
      while (error.empty()) {
        // No further comma means this is the last address: the rest of the text is taken and the
        // loop ends after it.
        const size_t comma = to.find(',', start);
        SendMail(Trim(to.substr(start, comma == std::string::npos ? std::string::npos : comma - start)), "", "",
                 subject, body, error);
        if (error.empty()) ++sent;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      SendMail(to, cc, bcc, subject, body, error);
      if (error.empty()) ++sent;
    }
    // If the console has gone by now, the lookup gives nothing and the report is dropped.
    if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id))
      s->AdminMessage("Emails sent: " + std::to_string(sent) + (error.empty() ? "" : "\r\nError: " + error));
  });
  // The job was not accepted, so its own report will never come; this message takes its place.
  if (!queued) AdminMessage("Emails sent: 0\r\nError: mail queue full");
}

// ---- House balances.

void TAdminSession::HouseAction(const TStringList& Packet) {
  // Changes a house balance or reports the balances. Reading needs the read right, a change the
  // write right as well. After a change the balances are read again, so the reply carries the
  // values as they stand then.
  if (!AdminRead("acctHouseButton")) return AdminMessage("You do not have access to the House feature");
  const std::string action = Packet.Values("Action");
  const bool report = action == "LogBalances" || action == "UpdateBalances";
  if (!report && !AdminWrite("acctHouseButton")) return AdminMessage("You do not have write to the House feature");
  TMoney amount;
  // Checked for the report actions too, so a bad Amount stops them as well.
  if (!AdminAmount(Packet.ValueOf("Amount"), amount)) return AdminMessage("Amount is invalid: " + Packet.Values("Amount"));
  // Only the exact text "No" selects the secondary balances.
  const bool primary = Packet.ValueOf("Primary") != "No";
  const std::string source = "Admin: " + UserName();
  if (!report) {
    const THouseName* which = nullptr;
    std::string verb;
    // Builds each verb and name pair and compares it whole, so "IncRakeBalance" gives the Rake row
    // and "Inc", while a partial or differently cased text matches nothing.
    for (const THouseName& h : kHouseNames)
      for (const char* v : {"Inc", "Dec", "Set"})
        if (action == std::string(v) + h.Name + "Balance") which = &h, verb = v;
    if (which == nullptr) return AdminMessage("Unknown House Action: " + action);
    const THouseBalance b = primary ? which->Primary : which->Secondary;
    // "Dec" is passed as a negative change: an amount of 50 becomes -50. "Set" passes the amount
    // as it stands, with the set flag on.
    const TAdminHouseResult r = AdminHouseChange(b, verb == "Set", verb == "Dec" ? -amount : amount, source);
    // Only a change that was in range but not stored is reported here. The balances are still read
    // and sent afterwards.
    if (r.InRange && !r.Stored) AdminMessage("Server error");
  }
  TMoney master, ring, rake, tourney, fee, players;
  if (primary) HouseAccounts.GetAll(master, ring, rake, tourney, fee, players);
  else HouseAccounts.GetAll2(master, ring, rake, tourney, fee, players);
  // The house total is the sum of the five accounts; the players' money is kept apart from it.
  const TMoney house = master + ring + rake + tourney + fee;
  if (action == "LogBalances") {
    // Marks the secondary set in the log texts, as in "Ring2 Account balance is".
    const std::string s = primary ? "" : "2";
    const std::pair<const char*, TMoney> rows[] = {{"Master", master}, {"Ring", ring}, {"Rake", rake},
                                                   {"Tourney", tourney}, {"Entry Fee", fee}};
    for (const auto& [name, value] : rows)
      LogData.AddEvent("Audit", name + s + " Account balance is " + CurrToText(value));
    LogData.AddEvent("Audit", "Total House" + s + " balance is " + CurrToText(house));
    LogData.AddEvent("Audit", "Total Player" + s + " balance is " + CurrToText(players));
    // Logging ends with this message; no HouseAction packet is sent.
    return AdminMessage(std::string(primary ? "Primary" : "Secondary") + " house balances recorded to event log");
  }
  TStringList p;
  p.Add(R"(Command="HouseAction")");
  const std::pair<const char*, TMoney> fields[] = {{"Master", master},   {"Ring", ring}, {"Rake", rake},
                                                   {"Tourney", tourney}, {"Fee", fee},   {"House", house},
                                                   {"Players", players}};
  for (const auto& [name, value] : fields) PacketAddText(p, name, FormatMoneyText(CurrToNumberText(value), primary));
  SendPacket(p);
}

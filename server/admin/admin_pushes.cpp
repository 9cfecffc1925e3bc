// The console's pushes (see admin_pushes.h for the lock order and the
// snapshot rule).
#include "server/admin/admin_pushes.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "server/admin/admin_data.h"
#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/core/language_slots.h"
#include "server/core/settings_console.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/session/player_session.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// The packet becomes text once, and the sessions share that one string. It is const, so no
// receiver can change what another one sends.
TSharedText Shared(const TStringList& Packet) { return std::make_shared<const std::string>(PacketToJSON(Packet)); }

// Each logged-in session in turn (a key snapshot; no list lock held).
template <class F>
void ForEachLoggedIn(F&& Fn) {
  // Spares the walk when no console is connected. Many callers make the same test first, to avoid
  // building a packet nobody would get.
  if (AdminSessions().Count() == 0) return;
  ForEachAdminSession([&](TAdminSession& s) {
    if (!s.UserName().empty()) Fn(s);
  });
}

// The common start of the update packets: Command, the key under the field name its grid uses, and
// Action. The callers append their own fields to it.
TStringList Header(const char* Command, const char* KeyName, const std::string& Key, const std::string& Action) {
  TStringList p;
  p.Add(std::string("Command=\"") + Command + "\"");
  PacketAddText(p, KeyName, Key);
  PacketAddText(p, "Action", Action);
  return p;
}

// The line is the same for all readers, so one text serves them all. The right is tested per
// session, and the push goes through the area, where it is ordered against a running init.
void LogLine(const char* Command, TAdminArea Area, const char* Right, const std::string& Line) {
  if (AdminSessions().Count() == 0) return;
  TStringList p;
  p.Add(std::string("Command=\"") + Command + "\"");
  PacketAddText(p, "Log", Line);
  TSharedText text = Shared(p);
  ForEachLoggedIn([&](TAdminSession& s) {
    if (s.AdminRead(Right)) s.AreaPush(Area, text);
  });
}

// The grid's property table of one object (an account's as the console
// sees it, without the API's members).
void LoadRow(TAcctSettings& Props, TAccountData& Account) { Props.LoadFrom(Account, false); }
// Serves ring games and tournaments. An account takes the overload above, because a plain function
// is preferred to a template that fits equally well.
template <class Props, class TObj>
void LoadRow(Props& P, TObj& Obj) {
  P.LoadFrom(Obj);
}

// One grid row ("Add"/"Ref" with per-reader Values; "Del", "Pause" and
// "Resume" unchanged to all). The object is loaded into its property table
// once and released before any session is touched; the Values object and the
// packet text are built once per distinct rights among the readers, and the
// creator test runs per reader (it depends on the user name).
template <class Props, class TObj>
void GridRow(const char* Command, const char* KeyName, TAdminArea Area, const char* NonCreatorKey, DVObjectList& List,
             const std::string& Key, const std::string& Action) {
  if (AdminSessions().Count() == 0) return;
  const TStringList p = Header(Command, KeyName, Key, Action);
  // These actions need only the key, so the object isn't looked up; after "Del" it may no longer
  // exist.
  if (Action == "Del" || Action == "Pause" || Action == "Resume") {
    TSharedText text = Shared(p);
    ForEachLoggedIn([&](TAdminSession& s) { s.AreaPush(Area, text); });
    return;
  }
  Props props;
  {
    // The block ends the handle's life before the sessions are walked. An object already removed
    // produces no row at all.
    auto object = List.GetKeyObject<TObj>(Key);
    if (!object) return;
    LoadRow(props, *object);
  }
  // One finished text for one set of rights. Ten consoles with two different sets of rights lead
  // to two entries, so the values are written out twice, not ten times.
  struct TByRights {
    uint64_t Rights;
    bool NonCreator;
    TSharedText Text;
  };
  std::vector<TByRights> built;
  ForEachAdminSession([&](TAdminSession& s) {
    // Also while its init runs: the row is buffered behind the snapshot.
    if (!s.AreaWanted(Area)) return;
    const TAdminSession::TReader reader = s.Reader();
    if (reader.UserName.empty()) return;
    // A linear search is enough, as the list holds one entry per distinct set of rights.
    auto it = std::find_if(built.begin(), built.end(), [&](const TByRights& b) { return b.Rights == reader.Rights; });
    if (it == built.end()) {
      std::string values = "{";
      for (size_t i = 0; i < props.GridList.Count(); ++i) {
        if (i > 0) values += ',';
        AppendJSONEscape(values, props.GridList.Names(i));
        values += ':';
        const auto* prop = props.GridList.Objects(i);
        // A column the reader may not see is still sent, with "?" as its value, so every reader
        // gets the same columns.
        AppendJSONEscape(values, s.AdminRead(prop->AdminKey) ? std::string_view(prop->Value) : std::string_view("?"));
      }
      values += '}';
      TStringList q = p;
      q.Add("Values=" + values);
      // insert may move the vector's storage, so the iterator is taken from its result. NonCreator
      // depends on the rights alone and can be kept with them.
      it = built.insert(built.end(), {reader.Rights, s.AdminRead(NonCreatorKey), Shared(q)});
    }
    // The row goes to the creator of the object, and to anyone whose rights cover objects made by
    // others. Other readers get nothing.
    if (props.Creator.Value == reader.UserName || it->NonCreator) s.AreaPush(Area, it->Text);
  });
}

// Reads "Count" and gives 0 for anything but one to six digits, such as "", "-3" or "1234567". The
// largest result is 999999, so stoi can neither throw nor overflow.
int CountOf(const TStringList& Lines) {
  std::string c = Lines.Values("Count");
  if (c.empty() || c.size() > 6 || c.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(c);
}

// "[" + the values of Prefix1..PrefixN + "]", quoted or bare.
std::string Column(const TStringList& Lines, const char* Prefix, int Count, bool Quote) {
  // The keys are numbered from 1: prefix "Chips" with a count of 2 reads "Chips1" and "Chips2".
  TStringList items;
  for (int i = 1; i <= Count; ++i) items.Add(Lines.Values(Prefix + std::to_string(i)));
  if (Quote) return ListToJSONArray(items, true);
  // A money text that is empty would break the array: it reads as 0.
  for (std::string& v : items)
    if (v.empty()) v = "0";
  return ListToJSONArray(items, false);
}

// Count is added bare, as a number, while Table goes in as text.
TStringList ListHead(const char* Command, const std::string& Table, int Count) {
  TStringList p;
  p.Add(std::string("Command=\"") + Command + "\"");
  PacketAddText(p, "Table", Table);
  p.Add("Count=" + std::to_string(Count));
  return p;
}

TStringList BuildWaiting(const char* Command, const std::string& Table, const TStringList& Lines) {
  // Count is the number of lines here, unlike the playing lists, which read it from a "Count"
  // line.
  TStringList p = ListHead(Command, Table, static_cast<int>(Lines.Count()));
  TStringList names;
  // A line may be "name=something" or a plain name. Only the part before "=" is kept; a line
  // without one is taken whole.
  for (size_t i = 0; i < Lines.Count(); ++i) names.Add(Lines.Names(i).empty() ? Lines[i] : Lines.Names(i));
  p.Add("Players=" + ListToJSONArray(names, true));
  return p;
}

// Sends the packet, built once by Build, to the sessions whose view is Table.
template <class View, class Build>
void SendToViewers(const std::string& Table, View&& ViewOf, Build&& BuildPacket) {
  // Stays empty until the first viewer turns up, so BuildPacket doesn't run at all when no console
  // has this table open. Later viewers share the same text.
  TSharedText text;
  ForEachLoggedIn([&](TAdminSession& s) {
    if (ViewOf(s) != Table) return;
    if (!text) text = Shared(BuildPacket());
    s.SendText(text);
  });
}

// A default TDateTime means the time was never set. The flag chooses whether that shows as an
// empty text or as zeros.
std::string TimeText(TDateTime t, bool EmptyWhenUnset) {
  if (t == TDateTime{}) return EmptyWhenUnset ? std::string() : "0000-00-00 00:00";
  return DateTimeText(16, t);
}

}  // namespace

// ---- InitScope.

TInitScope::TInitScope(TAdminSession& Session, TAdminArea Area)
    : session_(Session), area_(Area), before_(Session.BeginAreaInit(Area)) {}

// Covers each way out that didn't reach Finish, an early return or an exception included: the init
// is ended with no snapshot, so the area isn't left waiting for one.
TInitScope::~TInitScope() {
  if (!done_) session_.EndAreaInit(area_, nullptr, before_);
}

void TInitScope::Finish(const TStringList& Snapshot) { Finish(Shared(Snapshot)); }

void TInitScope::Finish(TSharedText Snapshot) {
  // Set first, so that the destructor doesn't end the same init a second time.
  done_ = true;
  session_.EndAreaInit(area_, std::move(Snapshot), before_);
}

namespace AdminPush {

// The order is shared with AdminRowOf: key i guards Values[i]. A new column has to be added at the
// same place in both, and the count of 7 changed wherever it is used.
const char* const kAdminRowKeys[7] = {"aconnID",      "aconnAdmin",    "aconnIP",        "aconnProxy",
                                      "aconnCreated", "aconnLoggedIn", "aconnLastAction"};

void ErrorLogAdd(const std::string& Line) { LogLine("ErrorLogAdd", TAdminArea::Errors, "logError", Line); }
void EventLogAdd(const std::string& Line) { LogLine("EventLogAdd", TAdminArea::Events, "logEvent", Line); }

void AccountsUpdate(const std::string& Key, const std::string& Action) {
  // Whatever changed the account (the API, an import, the game), a console
  // user it no longer lets in leaves before the row goes out.
  if (Action == "Ref" || Action == "Del") RefreshConsoleUser(Key);
  // RefreshConsoleUser has finished its own walk over the sessions by now, so a console it logged
  // out has no user name and is left out of this one.
  GridRow<TAcctSettings, TAccountData>("AccountsUpdate", "ID", TAdminArea::Accounts, "acctNonCreator", AccountList,
                                       Key, Action);
}

void RingGamesUpdate(const std::string& Key, const std::string& Action) {
  GridRow<TRingSettings, TRingGame>("RingGamesUpdate", "GameID", TAdminArea::RingGames, "ringNonCreator",
                                    RingGameList(), Key, Action);
}

void TournamentsUpdate(const std::string& Key, const std::string& Action) {
  GridRow<TTrnySettings, TTournament>("TournamentsUpdate", "GameID", TAdminArea::Tournaments, "trnyNonCreator",
                                      TournamentList(), Key, Action);
}

void BlacklistUpdate(const std::string& Key, const std::string& Action) {
  if (AdminSessions().Count() == 0) return;
  TStringList p = Header("BlacklistUpdate", "ID", Key, Action);
  // Only these two carry the entry's fields; other actions send the key alone.
  if (Action == "Add" || Action == "Ref") {
    auto e = BlacklistEntries.GetKeyObject<TBlacklistData>(Key);
    // The entry was removed between the change and this push, so there is nothing to show and
    // nothing is sent.
    if (!e) return;
    const std::pair<const char*, std::string> fields[] = {{"Player", e->Player()}, {"Date", e->Date()},
                                                          {"IP", e->IP()},         {"PC", e->PC()},
                                                          {"Match", e->Match()},   {"Note", e->Note()}};
    // The texts are copied into fields, so the entry is let go before any session is touched.
    e.Release();
    for (const auto& [name, value] : fields) PacketAddText(p, name, value);
  }
  TSharedText text = Shared(p);
  ForEachLoggedIn([&](TAdminSession& s) {
    // One right covers the whole entry, so there are no per-column "?" values and one text serves
    // all readers.
    if (s.AdminRead("acctBlacklist")) s.AreaPush(TAdminArea::Blacklist, text);
  });
}

void EMailListsUpdate(const std::string& Name, const std::string& Action) {
  if (AdminSessions().Count() == 0) return;
  TStringList p = Header("EMailListsUpdate", "Name", Name, Action);
  if (Action == "Add" || Action == "Ref") {
    auto l = EMailLists.GetKeyObject<TEMailData>(Name);
    if (!l) return;
    // A copy, so the list can be released before the packet is built and sent.
    const TStringList addresses = l->Addresses();
    l.Release();
    p.Add("List=" + ListToJSONArray(addresses, true));
  }
  TSharedText text = Shared(p);
  ForEachLoggedIn([&](TAdminSession& s) {
    // The same pair of rights that EMailListsInit asks for: a console gets updates only for what
    // its snapshot could show.
    if (s.AdminRead("acctEmail") && s.AdminRead("acctEmailList")) s.AreaPush(TAdminArea::EMailLists, text);
  });
}

void ConnectionsUpdate(const std::string& Key, const std::string& Action) {
  if (AdminSessions().Count() == 0) return;
  TStringList p = Header("ConnectionsUpdate", "ID", Key, Action);
  // A removal carries no column values, so it goes to every logged-in console as one shared text.
  if (Action == "Del") {
    TSharedText text = Shared(p);
    ForEachLoggedIn([&](TAdminSession& s) { s.AreaPush(TAdminArea::Connections, text); });
    return;
  }
  // Filled once from the player's session, which is released at the end of the block. The sessions
  // are then served from this copy.
  TConnSettings row;
  {
    auto player = PlayerSessions().GetKeyObject<TPlayerSession>(Key);
    if (!player) return;
    row.LoadFrom(*player);
  }
  ForEachLoggedIn([&](TAdminSession& s) {
    TStringList q = p;
    // Built for each receiver, as the columns it may read depend on its own rights.
    q.Add("Values=" + ConnRowValues(s, row));
    s.AreaPush(TAdminArea::Connections, Shared(q));
  });
}

// Copies one console's data in the column order of kAdminRowKeys, without regard to rights;
// AdminRowValues applies those per receiver.
TAdminRow AdminRowOf(const TAdminSession& Session) {
  TAdminRow r;
  r.Values[0] = Session.ID();
  r.Values[1] = Session.UserName();
  r.Values[2] = Session.IP();
  r.Values[3] = Session.ProxyIP();
  r.Values[4] = TimeText(Session.Created(), false);
  // Empty for a console that hasn't logged in, where the other two times show zeros when unset.
  r.Values[5] = TimeText(Session.LoggedIn(), true);
  r.Values[6] = TimeText(Session.LastAction(), false);
  return r;
}

std::string AdminRowValues(const TAdminSession& Receiver, const TAdminRow& Row) {
  TStringList items;
  // Rights are those of the receiver, not of the console the row describes. A hidden value becomes
  // "?", so the array always has seven items.
  for (int i = 0; i < 7; ++i) items.Add(Receiver.AdminRead(kAdminRowKeys[i]) ? Row.Values[i] : "?");
  return ListToJSONArray(items, true);
}

void AdminConnectionsUpdate(const std::string& Key, const std::string& Action) {
  if (AdminSessions().Count() == 0) return;
  TStringList p = Header("AdminConnectionsUpdate", "ID", Key, Action);
  if (Action == "Del") {
    TSharedText text = Shared(p);
    ForEachLoggedIn([&](TAdminSession& s) { s.AreaPush(TAdminArea::AdminConnections, text); });
    return;
  }
  TAdminRow row;
  {
    auto admin = AdminSessions().GetKeyObject<TAdminSession>(Key);
    if (!admin) return;
    // The row is copied out and the handle dropped before the walk, which may reach this same
    // session as a receiver.
    row = AdminRowOf(*admin);
  }
  ForEachLoggedIn([&](TAdminSession& s) {
    TStringList q = p;
    q.Add("Values=" + AdminRowValues(s, row));
    s.AreaPush(TAdminArea::AdminConnections, Shared(q));
  });
}

TStringList BuildStatusUpdate() {
  char cpu[32];
  // One decimal place: 12.34 becomes "12.3". snprintf cuts the text at the buffer's size, so it
  // can't write past it.
  std::snprintf(cpu, sizeof cpu, "%.1f", GlobalVar.CPUPercent());
  TStringList p;
  p.Add(R"(Command="StatusUpdate")");
  PacketAddText(p, "Running", GlobalVar.Running() ? "Yes" : "No");
  // Numbers are added bare and stay JSON numbers; the texts go through PacketAddText.
  p.Add("Logins=" + std::to_string(GlobalVar.Logins()));
  p.Add("FilledSeats=" + std::to_string(GlobalVar.FilledSeats()));
  p.Add("RunningRing=" + std::to_string(GlobalVar.RunningRing()));
  p.Add("RunningTrny=" + std::to_string(GlobalVar.RunningTrny()));
  p.Add("Memory=" + std::to_string(GlobalVar.Memory()));
  p.Add("Threads=" + std::to_string(GlobalVar.Threads()));
  p.Add(std::string("CPU=") + cpu);
  p.Add("UpSeconds=" + std::to_string(GlobalVar.UpSeconds()));
  PacketAddText(p, "UpTime", GlobalVar.UpTime());
  return p;
}

void StatusUpdate() {
  if (AdminSessions().Count() == 0) return;
  TSharedText text = Shared(BuildStatusUpdate());
  // Sent directly and not through an area, to every logged-in console without a test of rights.
  ForEachLoggedIn([&](TAdminSession& s) { s.SendText(text); });
}

void IdleTimeout() {
  // Zero or a negative setting turns the timeout off.
  const int minutes = Setting::AdminTimeout.iValue();
  if (minutes <= 0 || AdminSessions().Count() == 0) return;
  // With 30 minutes at 12:00 the cutoff is 11:30: a last action at 11:29 is too old, one at
  // exactly 11:30 is not.
  const TDateTime cutoff = Clock().Wall() - std::chrono::minutes(minutes);
  // The text never varies, so it is built on the first use and shared from then on.
  static const TSharedText logout =
      std::make_shared<const std::string>(R"({"Command":"AdminLogout","Message":"Session exceeded idle timeout limit"})");
  // Walks all sessions, not just the logged-in ones, so a console idling before its login is told
  // as well.
  ForEachAdminSession([&](TAdminSession& s) {
    if (s.LastAction() < cutoff) s.SendText(logout);
  });
}

void ConnectionsDebug(const std::string& AdminID, const std::string& ID, const std::string& Info) {
  // Answers one console, found by its ID. If it has closed meanwhile, the result is dropped.
  auto admin = AdminSessions().GetKeyObject<TAdminSession>(AdminID);
  if (!admin) return;
  TStringList p;
  p.Add(R"(Command="ConnectionsDebug")");
  PacketAddText(p, "ID", ID);
  // Info is added without quoting, so it must already be JSON. An empty one becomes an empty
  // array, which keeps the packet well formed.
  p.Add("Info=" + (Info.empty() ? std::string("[]") : Info));
  admin->SendPacket(p);
}

void LanguageStatus() {
  if (AdminSessions().Count() == 0) return;
  TStringList enable;
  // Position n of the array is language slot n, from 0 to 5.
  for (int slot = 0; slot <= 5; ++slot) enable.Add(LanguageEnabled(slot) ? "Yes" : "No");
  TStringList p;
  p.Add(R"(Command="LanguageStatus")");
  p.Add("Enable=" + ListToJSONArray(enable, true));
  TSharedText text = Shared(p);
  ForEachLoggedIn([&](TAdminSession& s) { s.SendText(text); });
}

void LanguageUpdate(const std::string& Keys, const std::string& Values, int Language) {
  if (AdminSessions().Count() == 0) return;
  TStringList p;
  p.Add(R"(Command="LanguageUpdate")");
  // Keys and Values go in as they come, so the caller has to pass finished JSON, not plain text.
  p.Add("Keys=" + Keys);
  p.Add("Values=" + Values);
  p.Add("Language=" + std::to_string(Language));
  TSharedText text = Shared(p);
  // Each language has its own right: language 2 asks for "lang2".
  const std::string right = "lang" + std::to_string(Language);
  ForEachLoggedIn([&](TAdminSession& s) {
    if (s.AdminRead(right)) s.SendText(text);
  });
}

void SystemUpdate(const TSysVar& Setting) {
  if (AdminSessions().Count() == 0) return;
  TStringList p;
  p.Add(R"(Command="SystemUpdate")");
  PacketAddText(p, "Key", Setting.Key());
  PacketAddText(p, "Value", DisplayValue(Setting));
  TSharedText text = Shared(p);
  // The right is named after the setting: "sys" followed by its key. A console that can't read the
  // setting isn't told that it changed.
  const std::string right = "sys" + Setting.Key();
  ForEachLoggedIn([&](TAdminSession& s) {
    if (s.AdminRead(right)) s.SendText(text);
  });
}

TStringList BuildRingGamesPlaying(const std::string& Table, const TStringList& Lines) {
  const int n = CountOf(Lines);
  TStringList p = ListHead("RingGamesPlaying", Table, n);
  p.Add("Players=" + Column(Lines, "Player", n, true));
  // Chips and Nets are bare numbers here, so an empty value is sent as 0.
  p.Add("Chips=" + Column(Lines, "Chips", n, false));
  p.Add("Nets=" + Column(Lines, "Net", n, false));
  return p;
}

TStringList BuildTournamentsPlaying(const std::string& Table, const TStringList& Lines) {
  const int n = CountOf(Lines);
  TStringList p = ListHead("TournamentsPlaying", Table, n);
  p.Add("Players=" + Column(Lines, "Player", n, true));
  p.Add("NoShows=" + Column(Lines, "NoShow", n, true));
  p.Add("Tables=" + Column(Lines, "Table", n, true));
  // Quoted here, unlike the ring games' chips, so an empty value stays an empty text and doesn't
  // turn into 0.
  p.Add("Chips=" + Column(Lines, "Chips", n, true));
  p.Add("Ranks=" + Column(Lines, "Rank", n, true));
  return p;
}

TStringList BuildRingGamesWaiting(const std::string& Table, const TStringList& Lines) {
  return BuildWaiting("RingGamesWaiting", Table, Lines);
}

TStringList BuildTournamentsWaiting(const std::string& Table, const TStringList& Lines) {
  return BuildWaiting("TournamentsWaiting", Table, Lines);
}

void RingGamesPlaying(const std::string& Table, const TStringList& Lines) {
  // The builder captures by reference, which holds because SendToViewers calls it before
  // returning.
  SendToViewers(Table, [](TAdminSession& s) { return s.RingView(); },
                [&] { return BuildRingGamesPlaying(Table, Lines); });
}
// Tells whether at least one logged-in console has this ring game open. Once one is found, the
// remaining views are no longer compared, though the walk itself runs to the end.
bool RingGameViewed(const std::string& Table) {
  bool viewed = false;
  ForEachLoggedIn([&](TAdminSession& s) { viewed = viewed || s.RingView() == Table; });
  return viewed;
}
void RingGamesWaiting(const std::string& Table, const TStringList& Lines) {
  SendToViewers(Table, [](TAdminSession& s) { return s.RingView(); },
                [&] { return BuildRingGamesWaiting(Table, Lines); });
}
void TournamentsPlaying(const std::string& Table, const TStringList& Lines) {
  SendToViewers(Table, [](TAdminSession& s) { return s.TrnyView(); },
                [&] { return BuildTournamentsPlaying(Table, Lines); });
}
void TournamentsWaiting(const std::string& Table, const TStringList& Lines) {
  SendToViewers(Table, [](TAdminSession& s) { return s.TrnyView(); },
                [&] { return BuildTournamentsWaiting(Table, Lines); });
}

}  // namespace AdminPush

std::string ConnRowValues(const TAdminSession& Receiver, const TConnSettings& Row) {
  TStringList items;
  for (int i = 0; i < kConnColumns; ++i)
    items.Add(Receiver.AdminRead(kConnColumnTable[i].AdminKey) ? Row.Values[i] : "?");
  return ListToJSONArray(items, true);
}

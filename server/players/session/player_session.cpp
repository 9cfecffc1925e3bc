/*
 * Holds the server-side state of one player connection: who is logged in, which tables are open,
 * seated or waited for, and the texts waiting to go out. Game and table code queues messages
 * through SendPacket or SendText, and the connection's own pass takes them out one at a time with
 * SendStep, which writes to the socket after letting go of the session lock. The name, the viewed
 * lobby games and the open tables are mirrored in session_index, and each mirror is updated under
 * the session lock together with the field it follows. Opening a table runs through WhenReady into
 * LoadTable, which queues the packets that draw the table in a fixed order.
 */
#include "server/players/session/player_session.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/core/ip_match.h"
#include "server/core/language_table.h"
#include "server/core/random_source.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/table_id.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/player_execute.h"
#include "server/players/session/ring_seat_index.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_index.h"
#include "server/players/session/table_packets.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

using RG = std::shared_lock<TRWLock>;
using WG = std::unique_lock<TRWLock>;

// Built on the first call and kept for the life of the process, so a Ping shares one text with all
// sessions instead of building a string each time. The pointer is never deleted, which keeps the
// text valid for threads still running at exit.
const TSharedText& PingText() {
  static const TSharedText* ping = new TSharedText(std::make_shared<const std::string>(R"({"Command":"Ping","Pong":"No"})"));
  return *ping;
}

// Sorted insert without regard to case; duplicates ignored.
bool SortedAdd(TStringList& list, std::string entry) {
  // The binary search needs the list to be in CompareText order already. Only the entry at the
  // found position can be equal, so one SameText check finds a duplicate: with "Ralpha" and
  // "Rgamma" present, adding "RGAMMA" lands on "Rgamma" and answers false.
  const auto& lines = list.Lines();
  auto it = std::lower_bound(lines.begin(), lines.end(), entry,
                             [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  if (it != lines.end() && SameText(*it, entry)) return false;
  list.Insert(static_cast<size_t>(it - lines.begin()), std::move(entry));
  return true;
}

// Answers whether the entry was there, so that CloseTable touches the watcher index only for a
// real removal.
bool SortedRemove(TStringList& list, std::string_view entry) {
  int i = list.IndexOf(entry);
  if (i < 0) return false;
  list.Delete(static_cast<size_t>(i));
  return true;
}

std::string ListToJSONStrings(const TStringList& list) {
  // A failed conversion becomes an empty JSON array, so the caller still has valid JSON to put in
  // its packet.
  try {
    return ListToJSONArray(list, true);
  } catch (...) {
    return "[]";
  }
}

}  // namespace

// Creates the list on the first call; the language lets only one of several racing threads
// construct it.
DVObjectList& PlayerSessions() {
  // Never destroyed: connection threads may still release sessions at exit.
  static DVObjectList* list = new DVObjectList;
  return *list;
}

// Turns the changed marks into one "Ref" per session for the GUI. TakeChanged clears the mark as
// it reads it, so many changes between two calls give a single entry, and a change made after the
// read is reported by the next call.
void QueueChangedSessionRefs() {
  std::vector<std::string> changed;
  {
    // Only atomics are read under the list's mutex; the queue is fed after.
    DVListLock walk(PlayerSessions());
    for (const DVListEntry& e : walk.Entries())
      if (auto* s = dynamic_cast<TPlayerSession*>(e.Obj); s != nullptr && s->TakeChanged()) changed.push_back(e.Key);
  }
  for (const std::string& id : changed) SessionsGUIUpdate.QueueAdd("Ref", id);
}

// Puts the type in front of the name: table "Alpha" of type "R" gives "RAlpha". The prefix keeps a
// ring game and a tournament of the same name apart in the open, sitting and waiting lists.
std::string TableKey(std::string_view Table, std::string_view TT) {
  std::string k(TT);
  k.append(Table);
  return k;
}

// Stores the link without calling Bind on it; only SetConnection does that. The connection thus
// has to be bound by whoever creates the session.
TPlayerSession::TPlayerSession(TSessionLinkPtr C, std::string ID, std::string IP, std::string ProxyIP)
    : FConnection(std::move(C)), FID(std::move(ID)), FIP(std::move(IP)), FProxyIP(std::move(ProxyIP)) {
  FCreated = Clock().Wall();
  FLastAction = FCreated;
  // Counts the silence from the creation, so the first Ping falls due a full interval later and
  // not on the first pass.
  FPing = TickCount32();
  FReconKey = RandomHex(10);
  FStatus = "Ok";
}

// Leaves the index first, so that no lookup there can still find a pointer to a session being
// destroyed. An exception from the link is swallowed because one leaving a destructor would end
// the process.
TPlayerSession::~TPlayerSession() {
  session_index::RemoveSession(this);
  // Still connected: end the socket (the owning thread closes it).
  try {
    if (FDisconnected == TDateTime{} && FConnection && FConnection->Connected()) FConnection->Shutdown();
  } catch (...) {
  }
}

// ---- Properties ------------------------------------------------------------

#define DV_GETSET(Type, Name)                 \
  Type TPlayerSession::Name() const {         \
    RG g(Lock);                               \
    return F##Name;                           \
  }                                           \
  void TPlayerSession::Set##Name(Type Value) { \
    WG g(Lock);                               \
    F##Name = std::move(Value);               \
  }

// Each getter copies its field under the shared lock and each setter replaces it under the
// exclusive one. A single call is therefore atomic, but a get followed by a set is not: another
// thread may write in between.
DV_GETSET(TSessionLinkPtr, Reconnection)
DV_GETSET(TDateTime, Created)
DV_GETSET(TDateTime, Disconnected)
DV_GETSET(std::string, IP)
DV_GETSET(int, Language)
DV_GETSET(TDateTime, LastAction)
DV_GETSET(int64_t, LastPNum)
DV_GETSET(std::string, Location)
DV_GETSET(TDateTime, LoggedIn)
DV_GETSET(TDateTime, LoginsRefresh)
DV_GETSET(int, LogStage)
DV_GETSET(int64_t, PacketsIn)
DV_GETSET(int64_t, PacketsOut)
DV_GETSET(std::string, PC)
DV_GETSET(std::string, PlayerKey)
DV_GETSET(std::string, ProxyIP)
DV_GETSET(std::string, ReconKey)
DV_GETSET(std::string, RealName)
DV_GETSET(std::string, Seed)
DV_GETSET(std::string, Status)
DV_GETSET(bool, UnregOnLogout)
#undef DV_GETSET

std::string TPlayerSession::ID() const { return FID; }

// Hands out a copy of the pointer, so callers can use the link after the lock is released and are
// unaffected if SetConnection swaps it meanwhile.
TSessionLinkPtr TPlayerSession::Connection() const {
  RG g(Lock);
  return FConnection;
}

void TPlayerSession::SetConnection(TSessionLinkPtr Value) {
  {
    // The value is copied, not moved, since it is needed again for Bind, which runs once the lock
    // is released.
    WG g(Lock);
    FConnection = Value;
  }
  // The connection now serving this session holds it from here on.
  if (Value) Value->Bind(*this);
}

// The game a session's lobby shows, with its lobby-viewer index key.
#define DV_VIEWING(Name, Prefix)                                                              \
  std::string TPlayerSession::Name() const {                                                  \
    RG g(Lock);                                                                                \
    return F##Name;                                                                            \
  }                                                                                            \
  void TPlayerSession::Set##Name(std::string Value) {                                          \
    WG g(Lock);                                                                                \
    if (F##Name == Value) return;                                                              \
    session_index::SetViewing(this, FID, F##Name.empty() ? std::string() : Prefix + F##Name,   \
                              Value.empty() ? std::string() : Prefix + Value);                 \
    F##Name = std::move(Value);                                                                \
  }

// The setters pass the old and new index keys before the field is overwritten, as the old key is
// built from it. Going from no game to "Alpha" passes an empty key and "RAlpha"; setting the same
// name again leaves the index alone.
DV_VIEWING(CurrentRingGame, "R")
DV_VIEWING(CurrentTournament, "T")
DV_VIEWING(CurrentSitNGo, "S")
#undef DV_VIEWING

void TPlayerSession::MarkChanged() {
  // Read first: a session sending every 10 ms dirties the line once a second.
  if (!FChanged.load(std::memory_order_relaxed)) FChanged.store(true, std::memory_order_relaxed);
}

// Reads and clears in one atomic step; with a separate load and store, a mark set between the two
// would be lost.
bool TPlayerSession::TakeChanged() { return FChanged.exchange(false, std::memory_order_relaxed); }

// Reads and writes under one exclusive hold. PacketsIn followed by SetPacketsIn could lose a count
// when two threads overlap.
void TPlayerSession::IncPacketsIn() {
  WG g(Lock);
  ++FPacketsIn;
}

std::string TPlayerSession::Player() const {
  RG g(Lock);
  return FPlayer;
}

// The index must see the old name, so it is updated before FPlayer is replaced, under the same
// hold. The comparison is exact, so a name that differs only in case still goes to the index.
void TPlayerSession::SetPlayer(std::string Value) {
  WG g(Lock);
  if (FPlayer == Value) return;
  session_index::SetName(this, FID, FPlayer, Value);
  FPlayer = std::move(Value);
}

// The tick of the last text SendStep took for sending, or of the session's creation before the
// first one.
uint32_t TPlayerSession::PingTick() const {
  RG g(Lock);
  return FPing;
}

TStringList TPlayerSession::ClientSettings() const {
  RG g(Lock);
  return FClientSettings;
}

void TPlayerSession::SetClientSettings(TStringList Value) {
  // Sorted before the lock is taken, so nobody waits for the sort. SetClientSetting later inserts
  // by binary search and depends on this order.
  Value.Sort();
  WG g(Lock);
  FClientSettings = std::move(Value);
}

std::string TPlayerSession::ClientSetting(std::string_view Name) const {
  RG g(Lock);
  return FClientSettings.Values(Name);
}

// Replaces one setting; an empty value removes it. The old line has to be deleted first because
// SortedAdd compares whole lines: "Sound=No" is no duplicate of "Sound=Yes", so both would stay in
// the list.
void TPlayerSession::SetClientSetting(std::string_view Name, std::string_view Value) {
  WG g(Lock);
  int i = FClientSettings.IndexOfName(Name);
  if (i >= 0) {
    FClientSettings.Delete(static_cast<size_t>(i));
  }
  if (!Value.empty()) SortedAdd(FClientSettings, std::string(Name) + "=" + std::string(Value));
}

// ---- Queue -------------------------------------------------------------------

void TPlayerSession::QueueAdd(std::string ACommand) {
  QueueAdd(std::make_shared<const std::string>(std::move(ACommand)));
}

// Appends to the queue, or drops the new text without notice once kSessionQueueMax texts are
// waiting; the older ones stay. It does not look at FDisconnected, which SendPacket and SendText
// check themselves.
void TPlayerSession::QueueAdd(TSharedText ACommand) {
  TSessionLinkPtr wake;
  {
    WG g(Lock);
    if (static_cast<int>(FQueue.size()) >= kSessionQueueMax) return;
    FQueue.push_back(std::move(ACommand));
    // The connection thread keeps passing while texts wait, so only the
    // first text of an empty queue needs to wake it.
    if (FQueue.size() == 1) wake = FConnection;
  }
  // Called after the lock is released, so the woken connection can go straight into SendStep
  // without waiting for this thread.
  if (wake) wake->Wake();
}

// Takes the oldest text, or null from an empty queue. Unlike SendStep it writes nothing and leaves
// the ping tick and the packet count as they are.
TSharedText TPlayerSession::QueueNext() {
  WG g(Lock);
  if (FQueue.empty()) return nullptr;
  TSharedText t = std::move(FQueue.front());
  FQueue.pop_front();
  return t;
}

void TPlayerSession::QueueClear() {
  WG g(Lock);
  FQueue.clear();
}

int TPlayerSession::QueueCount() const {
  RG g(Lock);
  return static_cast<int>(FQueue.size());
}

// Drops an empty packet and anything for a disconnected session before spending time on the JSON,
// which is built with no lock held.
void TPlayerSession::SendPacket(const TStringList& APacket) {
  if (APacket.Empty()) return;
  if (Disconnected() != TDateTime{}) return;
  QueueAdd(PacketToJSON(APacket));
}

// Queues the shared text itself, so one message for many sessions exists once in memory however
// many queues hold it. The disconnect check, the limit and the insert share one hold, so the
// session cannot become disconnected between them.
void TPlayerSession::SendText(const TSharedText& Text) {
  if (!Text || Text->empty()) return;
  TSessionLinkPtr wake;
  {
    WG g(Lock);
    if (FDisconnected != TDateTime{}) return;
    if (static_cast<int>(FQueue.size()) >= kSessionQueueMax) return;
    FQueue.push_back(Text);
    if (FQueue.size() == 1) wake = FConnection;
  }
  if (wake) wake->Wake();
}

// Writes to the link at once and so can overtake texts still in the queue. It does not move the
// ping tick or count the packet; a missing link or an exception answers false.
bool TPlayerSession::SendString(std::string_view Msg) {
  TSessionLinkPtr link = Connection();
  if (!link) return false;
  try {
    return link->WriteText(Msg);
  } catch (...) {
    return false;
  }
}

namespace {

// Unsigned subtraction stays right when the tick counter wraps: a Ping of 4294967290 and a Now of
// 10 give 16 ms. The extra 1 matches SendStep's strict comparison: at exactly kSessionPingMs of
// silence the answer is 1, and one millisecond later it is 0, when the Ping is really due.
int64_t MsUntilPingAt(uint32_t Now, uint32_t Ping) {
  const uint32_t since = Now - Ping;
  if (since > kSessionPingMs) return 0;
  return static_cast<int64_t>(kSessionPingMs - since) + 1;
}

}  // namespace

// Passes no link, so the text goes out on whatever connection the session has now.
bool TPlayerSession::QueueSend() { return SendStep(nullptr).sent; }

// Sends at most one text: the oldest in the queue, or a Ping when the queue is empty and the
// silence has lasted long enough. The result also tells the caller how many texts remain and when
// the next Ping is due, even if nothing was sent.
TPlayerSession::TSendStep TPlayerSession::SendStep(const TSessionLink* Via) {
  TSendStep step;
  TSessionLinkPtr link;
  TSharedText msg;
  {
    // One hold for the text, its count and what the pass needs besides: the
    // table threads queue under this lock too.
    WG g(Lock);
    const uint32_t now = TickCount32();
    // With Via given, only the connection that now serves the session may take a text. After a
    // Reconnect has moved the session to another link, a pass of the old one gets the counts but
    // takes nothing from the queue.
    if (FDisconnected == TDateTime{} && FConnection && (Via == nullptr || FConnection.get() == Via)) {
      if (!FQueue.empty()) {
        msg = std::move(FQueue.front());
        FQueue.pop_front();
      } else if (static_cast<uint32_t>(now - FPing) > kSessionPingMs) {
        msg = PingText();
      }
      if (msg) {
        link = FConnection;
        // Any text restarts the silence, not just a Ping, so a session with steady traffic is
        // never pinged.
        FPing = now;
        ++FPacketsOut;
      }
    }
    // Counted after the text was taken, so this is what still waits. After a send, msUntilPing is
    // a full interval plus 1.
    step.left = static_cast<int>(FQueue.size());
    step.msUntilPing = MsUntilPingAt(now, FPing);
  }
  // A text is only set in the branch that also sets the link, so past this point the link is not
  // null.
  if (!msg) return step;
  // No session lock while writing: producers never wait on this socket.
  try {
    // A failed write is ignored here: the text is not put back, and the step still reports it as
    // sent and counts it.
    link->WriteText(*msg);
  } catch (...) {
  }
  link->TickTCP();
  MarkChanged();
  step.sent = true;
  return step;
}

int64_t TPlayerSession::MsUntilPing() const {
  RG g(Lock);
  return MsUntilPingAt(TickCount32(), FPing);
}

// Writes past the queue, so the player sees the reason even when many texts are waiting. False
// means there is no live connection to tell; true means a write was tried, even if it failed, so
// the caller goes on to close.
bool TPlayerSession::WriteKillMessage(std::string_view Msg) {
  TSessionLinkPtr link;
  {
    RG g(Lock);
    if (FDisconnected != TDateTime{} || !FConnection) return false;
    link = FConnection;
  }
  // The literal puts no quotes around the text value; JSONEscape has to supply them along with the
  // escapes.
  std::string text = R"({"Command":"Message","Text":)" + JSONEscape(Msg) + R"(,"Disconnect":"Yes"})";
  try {
    link->WriteText(text);
  } catch (...) {
  }
  return true;
}

// Takes its copy of the link before the session leaves the list, then shuts the socket down last.
void TPlayerSession::RemoveAndClose() {
  TSessionLinkPtr link = Connection();
  PlayerSessions().RemoveKey(FID);
  // REQUIRES: the caller holds this session (so it is alive here). The
  // socket is shut down; its own thread sees the close, closes and frees it.
  if (link) {
    link->Shutdown();
  }
}

void TPlayerSession::SendKillMessage(std::string_view Msg) {
  if (!WriteKillMessage(Msg)) return;
  // On an event loop the linger is this connection's own timer; the session
  // leaves when it ends, as it would after the pause.
  const std::string id = FID;
  // The callback keeps the id and not a pointer, because the session may leave the list during the
  // 1000 ms. The lookup then finds nothing and the callback does nothing.
  if (HoldThisConnection(1000, [id] {
        if (auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id)) s->RemoveAndClose();
      }))
    return;
  // Reached only when HoldThisConnection answers false; the calling thread then waits out the
  // second itself so the client has time to read the message.
  Clock().SleepMs(1000);
  RemoveAndClose();
}

// ---- Small packets ---------------------------------------------------------------

void TPlayerSession::SendLoginError(std::string_view Error) {
  TStringList p;
  PacketAddText(p, "Command", "Login");
  PacketAddText(p, "Status", "Error");
  PacketAddText(p, "Text", Error);
  SendPacket(p);
}

void TPlayerSession::SendMessage(std::string_view Title, std::string_view Msg, std::string_view Table,
                                 std::string_view TT) {
  TStringList p;
  PacketAddText(p, "Command", "Message");
  PacketAddText(p, "Title", Title);
  PacketAddText(p, "Text", Msg);
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", TT);
  SendPacket(p);
}

void TPlayerSession::SendValidation() {
  TStringList p;
  PacketAddText(p, "Command", "ValidateAccount");
  SendPacket(p);
}

void TPlayerSession::BadPassword(std::string_view Game, std::string_view TT, bool Local) {
  TStringList p;
  PacketAddText(p, "Command", "BadPassword");
  PacketAddText(p, "Table", Game);
  PacketAddText(p, "Type", TT);
  PacketAddText(p, "Local", BoolToYesNo(Local));
  SendPacket(p);
}

// ---- Table lists -------------------------------------------------------------------

bool TPlayerSession::ListAdd(TStringList& List, std::string Entry) { return SortedAdd(List, std::move(Entry)); }
// Like ListAdd it takes no lock itself: callers must hold the session lock exclusively, as the
// methods below do.
bool TPlayerSession::ListRemove(TStringList& List, std::string_view Entry) { return SortedRemove(List, Entry); }

// Registers the session as a watcher only when the key is new in FOpen. Opening a table twice adds
// one watcher, and the single CloseTable that follows removes it. List and index change under one
// hold, so they agree.
void TPlayerSession::OpenTable(std::string_view ATable, std::string_view AType) {
  std::string key = TableKey(ATable, AType);
  WG g(Lock);
  if (ListAdd(FOpen, key)) session_index::AddWatcher(this, FID, key);
}

// Closing a table that is not open changes neither the list nor the index.
void TPlayerSession::CloseTable(std::string_view ATable, std::string_view AType) {
  std::string key = TableKey(ATable, AType);
  WG g(Lock);
  if (ListRemove(FOpen, key)) session_index::RemoveWatcher(this, key);
}

bool TPlayerSession::IsTableOpen(std::string_view ATable, std::string_view AType) const {
  std::string key = TableKey(ATable, AType);
  RG g(Lock);
  return FOpen.IndexOf(key) >= 0;
}

TStringList TPlayerSession::OpenTables() const {
  RG g(Lock);
  return FOpen;
}

// The sitting and waiting lists have no counterpart in session_index, so the add and remove
// methods for them change only the list.
void TPlayerSession::AddSitting(std::string_view ATable, std::string_view AType) {
  WG g(Lock);
  ListAdd(FSitting, TableKey(ATable, AType));
}
void TPlayerSession::RemoveSitting(std::string_view ATable, std::string_view AType) {
  WG g(Lock);
  ListRemove(FSitting, TableKey(ATable, AType));
}
void TPlayerSession::AddWaiting(std::string_view ATable, std::string_view AType) {
  WG g(Lock);
  ListAdd(FWaiting, TableKey(ATable, AType));
}
void TPlayerSession::RemoveWaiting(std::string_view ATable, std::string_view AType) {
  WG g(Lock);
  ListRemove(FWaiting, TableKey(ATable, AType));
}

std::string TPlayerSession::GetSitting() const {
  RG g(Lock);
  return ListToJSONStrings(FSitting);
}

std::string TPlayerSession::GetWaiting() const {
  RG g(Lock);
  return ListToJSONStrings(FWaiting);
}

// Rebuilds both lists from the tables themselves. The session lock is held throughout, including
// the calls into the tables, so FPlayer is read directly: Player() would ask for the same lock
// again.
void TPlayerSession::InitSitWait() {
  WG g(Lock);
  FSitting.Clear();
  FWaiting.Clear();
  const std::string player = FPlayer;
  {
    // Only the tables that name the player; each still answers for itself.
    DVObjectList& list = RingGameList();
    // The seat index only narrows the search. A game that has gone since gives null and is
    // skipped, and positions count from 1, so 0 or less means the player is not there.
    for (const std::string& k : RingSeatIndex().Games(player)) {
      auto game = list.GetKeyObject<TRingTableIntf>(k);
      if (!game) continue;
      std::string id = game->GameID();
      if (game->WaitPosition(player) > 0) ListAdd(FWaiting, "R" + id);
      if (game->PlayerToSeat(player) > 0) ListAdd(FSitting, "R" + id);
    }
  }
  {
    DVObjectList& list = TournamentList();
    // Tournaments are not narrowed by an index here, so each one is asked. Working from a copied
    // key list means one may vanish during the loop; its lookup then gives null.
    TStringList keys(list.GetKeyList());
    for (const std::string& k : keys) {
      auto t = list.GetKeyObject<TTournamentIntf>(k);
      if (!t) continue;
      std::string id = t->GameID();
      if (t->WaitPosition(player) > 0) ListAdd(FWaiting, "T" + id);
      if (!t->SeatedTable(player).empty()) ListAdd(FSitting, "T" + id);
    }
  }
}

// A ring game is asked directly. Otherwise the table name is split into a tournament id and a
// table number, and the tournament must place the player at that very table.
bool TPlayerSession::IsSeated(std::string_view Table, std::string_view TT) const {
  std::string player = Player();
  if (TT == "R") {
    auto game = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    return game && game->PlayerToSeat(player) > 0;
  }
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(id);
  // The check that n is positive matters: without it, a name that yields table number 0 would
  // match an answer of 0 for a player who is not seated.
  return t && n > 0 && t->IsSeated(player, n) == n;
}

namespace {

// Gives the permission a chat at this table needs, or an empty string when the table or tournament
// is gone; HasPermission then decides on that empty string.
std::string ChatPerm(bool playerChat, std::string_view Table, std::string_view TT) {
  if (TT == "R") {
    auto game = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    if (!game) return {};
    return playerChat ? game->PermPlayerChat() : game->PermObserverChat();
  }
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(id);
  if (!t) return {};
  return playerChat ? t->PermPlayerChat() : t->PermObserverChat();
}

}  // namespace

// An empty result means the chat is allowed; otherwise it is the refusal text in the session's
// language.
std::string TPlayerSession::AllowPlayerChat(const TAccountData& Acct, std::string_view Table,
                                            std::string_view TT) const {
  std::string perm = ChatPerm(true, Table, TT);
  if (Acct.HasPermission(perm)) return {};
  return LangText(lkMessagePlayerChatPerm, Language());
}

// As AllowPlayerChat, with the table's permission for observers.
std::string TPlayerSession::AllowObserverChat(const TAccountData& Acct, std::string_view Table,
                                              std::string_view TT) const {
  std::string perm = ChatPerm(false, Table, TT);
  if (Acct.HasPermission(perm)) return {};
  return LangText(lkMessageObserverChatPerm, Language());
}

// True when another session with a player name has the same address. Loopback addresses and those
// matching a whitelist entry never count. Disconnected sessions do count while they remain in the
// list, since only the name is tested.
bool TPlayerSession::IsDupeIP() const {
  std::string ip = IP();
  if (IsLoopbackIP(ip)) return false;
  TStringList white;
  white.SetDelimited(Setting::DupeIPWhitelist.sValue(), ',');
  for (const std::string& w : white) {
    std::string_view e = TrimView(w);
    if (!e.empty() && MatchIP(ip, e)) return false;
  }
  // The lock order is the session list first, then one session at a time. This session's own lock
  // is not held here, as IP() has already released it.
  DVListLock walk(PlayerSessions());
  for (const DVListEntry& e : walk.Entries()) {
    auto* s = dynamic_cast<TPlayerSession*>(e.Obj);
    if (s == nullptr || s == this) continue;
    RG g(s->Lock);
    if (s->FIP == ip && !s->FPlayer.empty()) return true;
  }
  return false;
}

// The same walk as IsDupeIP on the PC value, by exact comparison and without the loopback and
// whitelist exceptions.
bool TPlayerSession::IsDupePC() const {
  std::string pc = PC();
  DVListLock walk(PlayerSessions());
  for (const DVListEntry& e : walk.Entries()) {
    auto* s = dynamic_cast<TPlayerSession*>(e.Obj);
    if (s == nullptr || s == this) continue;
    RG g(s->Lock);
    if (s->FPC == pc && !s->FPlayer.empty()) return true;
  }
  return false;
}

// Opens each table where the player has a seat, then tells that table of the reconnect. The
// command is queued from the Then callback, so it follows the table's opening packets; the
// callbacks look the table up again by id because it may close during the wait.
void TPlayerSession::LoadSeated() {
  std::string player = Player();
  if (player.empty()) return;
  {
    DVObjectList& list = RingGameList();
    // The index may also name games where the player only waits; those have no seat and are not
    // opened.
    for (const std::string& k : RingSeatIndex().Games(player)) {
      auto game = list.GetKeyObject<TRingTableIntf>(k);
      if (!game || game->PlayerToSeat(player) <= 0) continue;
      OpenRingTable(*game, [id = game->GameID(), player] {
        if (auto g = RingGameList().GetKeyObject<TRingTableIntf>(id)) g->QueueAdd("Command=Reconnect|Player=" + player);
      });
    }
  }
  {
    DVObjectList& list = TournamentList();
    // The count is read once, so if the list shrinks during the loop an index can come back null
    // and is skipped.
    for (int i = 0, n = list.Count(); i < n; ++i) {
      auto t = list.GetIndexObject<TTournamentIntf>(i);
      if (!t) continue;
      std::string tableName = t->SeatedTable(player);
      if (tableName.empty()) continue;
      std::string id;
      int num = 0;
      SplitTableID(tableName, id, num);
      auto table = t->GetTable(num);
      if (!table) continue;
      OpenTourneyTable(tableName, *t, *table, [id, num, player] {
        if (auto owner = TournamentList().GetKeyObject<TTournamentIntf>(id))
          if (auto tb = owner->GetTable(num)) tb->QueueAdd("Command=Reconnect|Player=" + player);
      });
    }
  }
}

namespace {

// Runs `Load` on the session once the table's snapshot lines can be read
// without waiting (WhenTablePacketReady), holding the session until then.
void WhenReady(TPlayerSession& S, const std::string& Table, std::string_view TT,
               std::function<void(TPlayerSession&, const std::string& Lines)> Load) {
  if (!S.OpenObj()) return;  // leaving the list: nobody to answer
  // Adopt takes over the hold that OpenObj just gained instead of adding another. The shared
  // pointer lets copies of the callback share that one hold, which ends with the last copy.
  auto hold = std::make_shared<DVHandle<TPlayerSession>>(DVHandle<TPlayerSession>::Adopt(&S));
  WhenTablePacketReady(Table, TT, [hold, Load = std::move(Load)](const std::string& Lines) { Load(**hold, Lines); });
}

}  // namespace

void TPlayerSession::OpenRingTable(const TRingTableIntf& Game, std::function<void()> Then) {
  // Everything needed from the game is copied now, because the callback may run after the
  // reference has gone. The callback works on the session it is handed, which WhenReady keeps
  // alive.
  const std::string id = Game.GameID(), type = Game.ShortType(), limit = Game.ShortLimit(), mix = Game.ShortMix(),
                    graphic = Game.GraphicID(), on = Game.TableColorOn(), off = Game.TableColorOff();
  const bool straddle = Game.StraddleOk(), primary = Game.PrimaryCurrency();
  const TMoney minChip = Game.MinChip();
  WhenReady(*this, id, "R", [=, Then = std::move(Then)](TPlayerSession& S, const std::string& Lines) {
    S.LoadTable(id, "R", type, limit, mix, graphic, on, off, false, false, straddle, primary, false, false, 0,
                minChip, &Lines);
    if (Then) Then();
  });
}

void TPlayerSession::OpenTourneyTable(const std::string& Table, const TTournamentIntf& Tourney,
                                      const TTourneyTableIntf& Tab, std::function<void()> Then) {
  const std::string type = Tab.ShortType(), limit = Tab.ShortLimit(), mix = Tourney.ShortMix(),
                    graphic = Tab.GraphicID(), on = Tourney.TableColorOn(), off = Tourney.TableColorOff();
  const bool sng = Tourney.IsSitnGo(), primary = Tourney.PrimaryCurrency(), resign = Tourney.CanResign(),
             onBreak = Tab.OnBreak();
  // The client is shown the full price of a rebuy: a cost of 100 and a fee of 10 give 110.
  const TMoney fee = Tourney.RebuyCost() + Tourney.RebuyFee();
  // Tournament tables pass false for Straddle, so LoadTable sends them no Straddle packet, and
  // kMoneyUnit serves as their smallest chip.
  WhenReady(*this, Table, "T", [=, Then = std::move(Then)](TPlayerSession& S, const std::string& Lines) {
    S.LoadTable(Table, "T", type, limit, mix, graphic, on, off, false, sng, false, primary, resign, onBreak, fee,
                kMoneyUnit, &Lines);
    if (Then) Then();
  });
}

void TPlayerSession::LoadTable(std::string_view Table, std::string_view TT, std::string_view Game,
                               std::string_view Limit, std::string_view Mix, std::string_view Graphic,
                               std::string_view OnColor, std::string_view OffColor, bool Beep, bool SnG,
                               bool Straddle, bool Primary, bool CanResign, bool OnBreak, TMoney RFee,
                               TMoney MinChip, const std::string* TableLines) {
  // Marks the table open before the snapshot packet is built, so the session is already among its
  // watchers when the client receives that picture.
  OpenTable(Table, TT);
  // A table colour that is blank after trimming falls back to the server-wide setting, each of the
  // two on its own.
  std::string on = Trim(OnColor), off = Trim(OffColor);
  if (on.empty()) on = Setting::TableTextColorOn.sValue();
  if (off.empty()) off = Setting::TableTextColorOff.sValue();
  const int lang = Language();
  const std::string player = Player();
  {
    TStringList p;
    PacketAddText(p, "Command", "OpenTable");
    PacketAddText(p, "Table", Table);
    PacketAddText(p, "Type", TT);
    PacketAddText(p, "Game", Game);
    PacketAddText(p, "Limit", Limit);
    PacketAddText(p, "Mix", Mix);
    PacketAddText(p, "Graphic", Graphic);
    PacketAddText(p, "OnColor", on);
    PacketAddText(p, "OffColor", off);
    PacketAddText(p, "Beep", BoolToYesNo(Beep));
    PacketAddText(p, "SnG", BoolToYesNo(SnG));
    PacketAddText(p, "Straddle", BoolToYesNo(Straddle));
    PacketAddText(p, "Primary", BoolToYesNo(Primary));
    PacketAddText(p, "CanResign", BoolToYesNo(CanResign));
    PacketAddText(p, "OnBreak", BoolToYesNo(OnBreak));
    p.AddPair("RebuyFee", CurrToText(RFee));
    p.AddPair("MinChip", CurrToText(MinChip));
    SendPacket(p);
  }
  // Lines already read by WhenReady are used as they are; without them BuildTablePacket gets the
  // snapshot itself. This follows the OpenTable packet because the client needs the table before
  // its contents.
  SendPacket(TableLines ? BuildTablePacket(Table, TT, *TableLines) : BuildTablePacket(Table, TT));
  {
    // An empty info packet is skipped entirely; adding Target first would make it non-empty, and
    // SendPacket would no longer drop it.
    TStringList info(BuildTableInfoPacket(Table, TT, lang));
    if (!info.Empty()) {
      PacketAddText(info, "Target", "Table");
      SendPacket(info);
    }
  }
  {
    std::string left, middle, right;
    GetTableBanners(Table, TT, lang, left, middle, right);
    TStringList p;
    PacketAddText(p, "Command", "TableBanners");
    PacketAddText(p, "Table", Table);
    PacketAddText(p, "Type", TT);
    PacketAddText(p, "Left", left);
    PacketAddText(p, "Middle", middle);
    PacketAddText(p, "Right", right);
    SendPacket(p);
  }
  {
    TStringList p;
    PacketAddText(p, "Command", "TableMessage");
    PacketAddText(p, "Table", Table);
    PacketAddText(p, "Type", TT);
    PacketAddText(p, "Text", GetWaitStatusText(player, Table, TT, lang));
    SendPacket(p);
  }
  {
    std::string hand;
    // The header goes out only when the table has a hand number to show.
    if (GetTableHandNumber(Table, TT, hand) && !hand.empty()) {
      TStringList p;
      PacketAddText(p, "Command", "TableHeader");
      PacketAddText(p, "Table", Table);
      PacketAddText(p, "Type", TT);
      PacketAddText(p, "Hand", hand);
      SendPacket(p);
    }
  }
  // Sent only where straddling is allowed, so the client's check box starts with the choice the
  // table holds for this player.
  if (Straddle) {
    TStringList p;
    PacketAddText(p, "Command", "Straddle");
    PacketAddText(p, "Table", Table);
    PacketAddText(p, "Type", TT);
    PacketAddText(p, "Check", BoolToYesNo(PlayerStraddled(player, Table, TT)));
    SendPacket(p);
  }
}

// The admin console's session: its fields, its leaf queue, the pass of its
// connection thread, and the dispatch of console commands by name.
//
// The pass (AdminExecute), on the connection's own thread, once per wake-up
// or time-out (the front paces passes 10 ms apart): send at most one text (or
// the Ping after 20 s of silence), read at most one frame, dispatch it. A
// frame error waits 1000 ms and closes. Producers on other threads queue under
// the queue's own mutex and wake the connection through its link.
#include "server/admin/admin_session.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/net/connection.h"
#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"
#include "server/players/front/ws_loop.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

const TSharedText& PingText() {
  static const TSharedText ping = std::make_shared<const std::string>(R"({"Command":"Ping"})");
  return ping;
}

std::vector<TAdminLoginConfig>& LoginConfigs() {
  static std::vector<TAdminLoginConfig> configs;
  return configs;
}

// Every family's rows, joined once.
const std::vector<TAdminCommandRow>& CommandTable() {
  static const std::vector<TAdminCommandRow> table = [] {
    std::vector<TAdminCommandRow> t;
    for (auto family : {AdminLoginCommands(), AdminConnectionCommands(), AdminLanguageCommands(),
                        AdminAccountCommands(), AdminListCommands(), AdminSystemCommands(),
                        AdminSystemBrowseCommands(), AdminRingGameCommands(), AdminTournamentCommands()})
      t.insert(t.end(), family.begin(), family.end());
    for (auto family : {AdminGameFileCommands(), AdminAccountFileCommands()})
      t.insert(t.end(), family.begin(), family.end());
    return t;
  }();
  return table;
}

bool IsLoginCommand(std::string_view Command) {
  return Command == "AdminLoginRequest" || Command == "AdminLogin" || Command == "AdminReconnect";
}

TSessionLinkPtr ContextLink(TConnContext& Context) {
  return std::dynamic_pointer_cast<TSessionLink>(Context.Session);
}

std::string RecordID(TConnContext& Context) { return Context.Data ? Context.Data->ID : std::string(); }

// A frame error: 1000 ms, then the socket closes and what is left of the
// input goes; nothing is logged.
void CloseAfterError(TConnContext& Context) {
  Clock().SleepMs(1000);
  if (auto link = ContextLink(Context)) link->Detach();
  Context.Connection.Close();
  Context.Connection.DiscardInput();
  Context.Done = true;
}

// The close after a console's last text: a close frame, then the socket,
// once a loop has sent what it holds.
void CloseAfterLogout(TConnContext& Context) {
  if (auto link = ContextLink(Context)) link->WriteClose(1000);
  if (LingerOnLoop(Context, 200)) return;
  Context.Connection.Close();
  Context.Connection.DiscardInput();
  Context.Done = true;
}

}  // namespace

DVObjectList& AdminSessions() {
  static DVObjectList* list = new DVObjectList();  // outlives every thread
  return *list;
}

TAdminSession::TAdminSession(TSessionLinkPtr AConnection, std::string AID, std::string AIP, std::string AProxyIP)
    : FConnection(std::move(AConnection)),
      FID(std::move(AID)),
      FIP(std::move(AIP)),
      FProxyIP(std::move(AProxyIP)),
      FCreated(Clock().Wall()),
      FLastAction(FCreated),
      FPing(TickCount32()) {}

#define DV_ADMIN_PROP(Type, Name, Field)      \
  Type TAdminSession::Name() const {          \
    TReadGuard g(Lock);                       \
    return Field;                             \
  }                                           \
  void TAdminSession::Set##Name(Type Value) { \
    TWriteGuard g(Lock);                      \
    Field = std::move(Value);                 \
  }
DV_ADMIN_PROP(TDateTime, LastAction, FLastAction)
DV_ADMIN_PROP(TDateTime, LoggedIn, FLoggedIn)
DV_ADMIN_PROP(std::string, Download, FDownload)
DV_ADMIN_PROP(std::string, RingView, FRingView)
DV_ADMIN_PROP(std::string, TrnyView, FTrnyView)

std::string TAdminSession::UserName() const {
  TReadGuard g(Lock);
  return FUserName;
}

void TAdminSession::SetUserName(std::string Value) {
  TWriteGuard g(Lock);
  // A download key lives as long as the login that asked for it.
  if (Value != FUserName) FDownload.clear();
  FUserName = std::move(Value);
}
DV_ADMIN_PROP(std::string, HashAccount, FHashAccount)
DV_ADMIN_PROP(bool, AdminMessageOk, FAdminMessageOk)
#undef DV_ADMIN_PROP

namespace {

// One number per distinct rights text, for the life of the process (the
// profiles are few). Its mutex is a leaf taken with no session lock held.
uint64_t RightsIdentity(const std::string& Text) {
  static std::mutex mu;
  static std::unordered_map<std::string, uint64_t> ids;
  std::lock_guard<std::mutex> g(mu);
  return ids.try_emplace(Text, ids.size() + 2).first->second;  // 0: the administrator, 1: no rights set
}

}  // namespace

void TAdminSession::SetRights(const TStringList& Rights) {
  TStringList sorted = Rights;
  sorted.Sort();
  const uint64_t id = RightsIdentity(sorted.Text());
  TWriteGuard g(Lock);
  RightsList = std::move(sorted);
  FRightsID = id;
}

TAdminSession::TReader TAdminSession::Reader() const {
  TReadGuard g(Lock);
  return {FUserName, FUserName == "Administrator" ? 0 : (FRightsID == 0 ? 1 : FRightsID)};
}

TAdminGridColumns TAdminSession::GridColumns(TAdminGrid Grid) const {
  TReadGuard g(Lock);
  return FGrids[static_cast<size_t>(Grid)];
}

void TAdminSession::SetGridColumns(TAdminGrid Grid, TAdminGridColumns Value) {
  TWriteGuard g(Lock);
  FGrids[static_cast<size_t>(Grid)] = std::move(Value);
}

constexpr uint8_t asOff = 0, asBuffering = 1, asOn = 2;  // an area's state

bool TAdminSession::AreaOk(TAdminArea Area) const {
  std::lock_guard g(queueMu_);
  return FAreaState[static_cast<size_t>(Area)] == asOn;
}

bool TAdminSession::AreaWanted(TAdminArea Area) const {
  std::lock_guard g(queueMu_);
  return FAreaState[static_cast<size_t>(Area)] != asOff;
}

void TAdminSession::AreaPush(TAdminArea Area, TSharedText Text) {
  const size_t a = static_cast<size_t>(Area);
  {
    std::lock_guard g(queueMu_);
    if (FClosing || FAreaState[a] == asOff || FQueue.size() + FBuffered >= kAdminQueueMax) return;
    if (FAreaState[a] == asBuffering) {
      FAreaBuffer[a].push_back(std::move(Text));
      ++FBuffered;
      return;
    }
    FQueue.push_back(std::move(Text));
  }
  if (FConnection) FConnection->Wake();
}

uint8_t TAdminSession::BeginAreaInit(TAdminArea Area) {
  std::lock_guard g(queueMu_);
  uint8_t& state = FAreaState[static_cast<size_t>(Area)];
  uint8_t before = state == asBuffering ? asOff : state;
  state = asBuffering;
  return before;
}

void TAdminSession::EndAreaInit(TAdminArea Area, TSharedText Snapshot, uint8_t Before) {
  const size_t a = static_cast<size_t>(Area);
  {
    std::lock_guard g(queueMu_);
    const bool ok = Snapshot != nullptr && !FClosing, send = ok || (Before == asOn && !FClosing);
    if (ok && FQueue.size() < kAdminQueueMax) FQueue.push_back(std::move(Snapshot));
    for (auto& text : FAreaBuffer[a])
      if (send && FQueue.size() < kAdminQueueMax) FQueue.push_back(std::move(text));
    FBuffered -= FAreaBuffer[a].size();
    FAreaBuffer[a].clear();
    FAreaState[a] = ok ? asOn : Before;
  }
  if (FConnection) FConnection->Wake();
}

// ---- Rights.

bool TAdminSession::AdminRead(std::string_view Key) const {
  TReadGuard g(Lock);
  if (FUserName == "Administrator") return true;
  return !RightsList.ValueOf(Key).empty();
}

bool TAdminSession::AdminWrite(std::string_view Key) const {
  TReadGuard g(Lock);
  if (FUserName == "Administrator") return true;
  return RightsList.ValueOf(Key) == "ReadWrite";
}

bool TAdminSession::CreatorRight(std::string_view Creator, std::string_view NonCreatorKey, bool Write) const {
  if (Creator == UserName()) return true;
  return Write ? AdminWrite(NonCreatorKey) : AdminRead(NonCreatorKey);
}

bool TAdminSession::CanReadAcct(std::string_view C) const { return CreatorRight(C, "acctNonCreator", false); }
bool TAdminSession::CanWriteAcct(std::string_view C) const { return CreatorRight(C, "acctNonCreator", true); }
bool TAdminSession::CanReadRing(std::string_view C) const { return CreatorRight(C, "ringNonCreator", false); }
bool TAdminSession::CanWriteRing(std::string_view C) const { return CreatorRight(C, "ringNonCreator", true); }
bool TAdminSession::CanReadTrny(std::string_view C) const { return CreatorRight(C, "trnyNonCreator", false); }
bool TAdminSession::CanWriteTrny(std::string_view C) const { return CreatorRight(C, "trnyNonCreator", true); }

// ---- Queue.

void TAdminSession::SendPacket(const TStringList& Packet) {
  if (Packet.Empty()) return;
  SendText(PacketToJSON(Packet));
}

void TAdminSession::SendText(TSharedText Text) {
  if (!Text || Text->empty()) return;
  {
    std::lock_guard g(queueMu_);
    if (FClosing || FQueue.size() >= kAdminQueueMax) return;
    FQueue.push_back(std::move(Text));
  }
  if (FConnection) FConnection->Wake();
}

bool TAdminSession::LogoutAndClose(TSharedText Logout) {
  {
    std::lock_guard g(queueMu_);
    if (FClosing) return false;
    FClosing = true;
    // What waits was built for rights this console no longer has.
    FQueue.clear();
    for (auto& buffer : FAreaBuffer) buffer.clear();
    FBuffered = 0;
    for (uint8_t& state : FAreaState) state = asOff;
    FQueue.push_back(std::move(Logout));
  }
  if (FConnection) FConnection->Wake();
  return true;
}

bool TAdminSession::Closing() const {
  std::lock_guard g(queueMu_);
  return FClosing;
}

void TAdminSession::AdminMessage(std::string_view Msg) {
  TStringList lines(Msg);
  TStringList packet;
  packet.Add(R"(Command="AdminMessage")");
  packet.Add("Message=" + ListToJSONArray(lines, true));
  SendPacket(packet);
}

size_t TAdminSession::QueueCount() const {
  std::lock_guard g(queueMu_);
  return FQueue.size();
}

TSharedText TAdminSession::ReleasePacket() {
  TSharedText text;
  {
    std::lock_guard g(queueMu_);
    if (!FQueue.empty()) {
      text = std::move(FQueue.front());
      FQueue.pop_front();
    }
  }
  uint32_t now = TickCount32();
  if (!text && now - FPing.load(std::memory_order_relaxed) > kAdminPingMs) text = PingText();
  if (text) FPing.store(now, std::memory_order_relaxed);
  return text;
}

uint32_t TAdminSession::MsUntilPing() const {
  uint32_t since = TickCount32() - FPing.load(std::memory_order_relaxed);
  return since > kAdminPingMs ? 0 : kAdminPingMs - since + 1;
}

// ---- Dispatch.

void TAdminSession::ProcessPacket(const TStringList& Packet) {
  std::string command = Packet.Values("Command");
  std::string user = UserName();
  if ((user.empty() || Packet.Values("SessionID") != FID) && !IsLoginCommand(command)) return;
  const TAdminCommandRow* row = FindAdminCommand(command);
  if (row == nullptr) {
    LogData.AddError(user + " (" + FID + ") unknown command: " + command);
    return;
  }
  LogData.AddEvent("Admin", std::string(row->Name) + " from " + FID + (user.empty() ? "" : " (" + user + ")"));
  // Rights are those of the profile now, not of the login.
  if (!user.empty() && !IsLoginCommand(command) && !RefreshLogin()) return;
  SetLastAction(Clock().Wall());
  (this->*(row->Method))(Packet);
  AdminConnectionsQueue.QueueAdd("Ref", FID);
}

const TAdminCommandRow* FindAdminCommand(std::string_view Name) {
  for (const TAdminCommandRow& row : CommandTable())
    if (Name.size() == std::string_view(row.Name).size() && AsciiLower(Name) == AsciiLower(row.Name)) return &row;
  return nullptr;
}

std::vector<std::string> AdminCommandNames() {
  std::vector<std::string> names;
  for (const TAdminCommandRow& row : CommandTable()) names.emplace_back(row.Name);
  return names;
}

void RegisterAdminLoginConfig(TAdminLoginConfig Config) { LoginConfigs().push_back(std::move(Config)); }

void RunAdminLoginConfigs(TAdminSession& Session, const TStringList& Settings) {
  for (const auto& config : LoginConfigs()) config(Session, Settings);
}

void ForEachAdminSession(const std::function<void(TAdminSession&)>& Fn) {
  TStringList keys(AdminSessions().GetKeyList());
  for (const std::string& key : keys)
    if (auto s = AdminSessions().GetKeyObject<TAdminSession>(key)) Fn(*s);
}

// ---- Entry points.

bool AdminConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy) {
  std::string id = GlobalVar.NextAdminID();
  NameThread("WebSocket Admin (" + id + " - " + IPWithProxy(IP, Proxy) + ")");
  Context.Connection.EnableWake();
  auto link = std::make_shared<TSessionLink>(&Context);
  Context.Session = link;
  auto* session = new TAdminSession(link, id, IP, Proxy);
  if (!AdminSessions().AddKeyObject(id, session)) {
    delete session;
    return false;
  }
  // The record that admitted the connection stays (it counts at the limits
  // until the login).
  if (Context.Data) Context.Data->ID = id;
  else TConnectRec::Create(&Context, id, IP, Proxy, false, true);
  Context.PassTimeoutMs = static_cast<int>(kAdminPingMs) + 1;
  AdminConnectionsQueue.QueueAdd("Add", id);
  LogData.AddEvent("Admin", "Admin connection " + id + " accepted from IP " + IPWithProxy(IP, Proxy));
  return true;
}

bool AdminExecute(TConnContext& Context) {
  auto session = AdminSessions().GetKeyObject<TAdminSession>(RecordID(Context));
  if (!session) {
    // No session to read for: a connection whose input nobody consumes would
    // only spin.
    Context.Connection.Close();
    Context.Done = true;
    return false;
  }
  // Until its login an admin connection is anybody's: it gets a minute.
  int64_t loginLeftMs = -1;
  if (session->LoggedIn() == TDateTime{}) {
    loginLeftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      kAdminLoginTimeout - (Clock().Wall() - session->Created()))
                      .count();
    if (loginLeftMs <= 0) {
      LogData.AddEvent("Admin", "Admin connection " + session->ID() + " closed: no login within " +
                                    std::to_string(kAdminLoginTimeout.count()) + " seconds");
      Context.Connection.Close();
      Context.Done = true;
      return false;
    }
  }
  if (TSharedText text = session->ReleasePacket()) {
    if (auto link = ContextLink(Context)) link->WriteText(*text);
    ConnectData.TickTCP(&Context);
  }
  // A console logged out for good: its AdminLogout went last, the connection ends.
  if (session->Closing() && session->QueueCount() == 0) {
    session.Release();
    CloseAfterLogout(Context);
    return false;
  }
  std::string frame;
  TWSRead r = WSReadFrame(Context.Connection, frame);
  if (r == TWSRead::Error) {
    session.Release();
    CloseAfterError(Context);
    return false;
  }
  if (r == TWSRead::Closed) {
    Context.Done = true;
    return false;
  }
  if (r == TWSRead::Text) {
    try {
      session->ProcessPacket(JSONToList(frame, false));
    } catch (const std::exception& e) {
      LogData.AddError(std::string("AdminExecute error: ") + e.what());
      throw;
    }
  }
  Context.PassTimeoutMs = static_cast<int>(session->MsUntilPing());
  if (loginLeftMs >= 0 && session->LoggedIn() == TDateTime{})
    Context.PassTimeoutMs = static_cast<int>(std::min<int64_t>(Context.PassTimeoutMs, loginLeftMs + 1));
  else if (loginLeftMs >= 0)
    ConnectData.AdminLoggedIn(&Context);  // a console is exempt from the limits once logged in
  return session->QueueCount() > 0 || !Context.Connection.Buffered().empty();
}

void AdminDisconnect(TConnContext& Context) {
  // The context goes after this: no writer may reach it any more.
  if (auto link = ContextLink(Context)) link->Detach();
  std::string id = RecordID(Context);
  if (id.empty()) return;
  AdminSessions().RemoveKey(id);
  AdminConnectionsQueue.QueueAdd("Del", id);
}

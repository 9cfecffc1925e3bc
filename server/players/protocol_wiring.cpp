// The player protocol wired to the live server: the session port over a
// TPlayerSession, the world port over the ring-game and tournament lists,
// the session list, the lobby packets and the logins list, and the
// registration of the dispatcher, the sweep and the logout of every session.
//
// It sits in the umbrella library because it needs both the sessions and the
// lobby (which itself builds on the sessions).
//
// Thread safety: a session port holds its session open for as long as it
// lives and is used by one thread at a time (the message's connection
// thread, or a sweep under the session's PlayerLock). The world holds no
// state; every call opens what it needs from the global lists and releases
// it before returning.
#include "server/players/protocol_wiring.h"

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/table_id.h"
#include "server/players/accounts/account_data.h"
#include "server/players/front/connection_context.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/lobby/logins_manager.h"
#include "server/players/session/player_execute.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_index.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/table_packets.h"
#include "platform/net/connection.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

using TRingHandle = DVHandle<TRingTableIntf>;
using TTrnyHandle = DVHandle<TTournamentIntf>;

// An unknown ID gives an empty handle, so every caller tests the result before using it. The table
// stays open as long as the handle lives, which is why callers keep it in a local variable for the
// length of one call.
TRingHandle FindRing(const std::string& ID) { return RingGameList().GetKeyObject<TRingTableIntf>(ID); }
TTrnyHandle FindTourney(const std::string& ID) { return TournamentList().GetKeyObject<TTournamentIntf>(ID); }

// Cached packets come as Name=Value lines (or already joined): one JSON text.
std::string AsJSON(const std::string& Text) {
  // Empty text stays empty and is not turned into an empty object: SendJSON drops empty text, so
  // an unknown table sends nothing. A leading brace marks text that is already JSON and passes
  // unchanged.
  if (Text.empty() || Text.front() == '{') return Text;
  return PacketToJSON(TStringList(Text));
}

// Adapts one TPlayerSession to the port the protocol handlers work on. Most methods only forward;
// the logic sits in the login fields, the reconnection pair and the table loaders. A port either
// owns a handle to its session or borrows a session its caller keeps open, and it has a connection
// context only while it serves a message.
class TLiveSession final : public TSessionPort {
 public:
  // The order of the fields matters here: held_ is declared before s_, so it is filled first and
  // s_ can bind to the session inside it. With the two swapped, s_ would be bound through a handle
  // not yet constructed.
  TLiveSession(DVHandle<TPlayerSession> Held, TConnContext* Context)
      : held_(std::move(Held)), s_(*held_), ctx_(Context) {}
  // Leaves held_ empty, so the caller must keep S open for the whole life of the port. The
  // dispatcher uses this form for the length of one message.
  TLiveSession(TPlayerSession& S, TConnContext* Context) : s_(S), ctx_(Context) {}

  std::string ID() const override { return s_.ID(); }
  void MarkChanged() const override { s_.MarkChanged(); }
  std::string IP() const override { return s_.IP(); }
  std::string ProxyIP() const override { return s_.ProxyIP(); }
  std::string PC() const override { return s_.PC(); }
  void SetPC(const std::string& v) override { s_.SetPC(v); }
  int Language() const override { return s_.Language(); }
  void SetLanguage(int v) override { s_.SetLanguage(v); }
  std::string Player() const override { return s_.Player(); }
  std::string ReconKey() const override { return s_.ReconKey(); }
  std::string Seed() const override { return s_.Seed(); }
  int64_t LastPNum() const override { return s_.LastPNum(); }
  void SetLastPNum(int64_t v) override { s_.SetLastPNum(v); }
  void SetPacketsIn(int64_t v) override { s_.SetPacketsIn(v); }
  void IncPacketsIn() override { s_.IncPacketsIn(); }
  TDateTime LastAction() const override { return s_.LastAction(); }
  void SetLastAction(TDateTime v) override { s_.SetLastAction(v); }
  TDateTime Disconnected() const override { return s_.Disconnected(); }
  void SetLogStage(int v) override { s_.SetLogStage(v); }
  void SetCurrentRingGame(const std::string& v) override { s_.SetCurrentRingGame(v); }
  void SetCurrentTournament(const std::string& v) override { s_.SetCurrentTournament(v); }
  void SetCurrentSitNGo(const std::string& v) override { s_.SetCurrentSitNGo(v); }
  // The name is written last, so by the time the session carries the new player its real name,
  // location, seed, login time and key are already in place.
  void SetLogin(const TLoginFields& f) override {
    s_.SetRealName(f.RealName);
    s_.SetLocation(f.Location);
    s_.SetSeed(f.Seed);
    s_.SetLoggedIn(f.LoggedIn);
    s_.SetPlayerKey(f.PlayerKey);
    s_.SetPlayer(f.Player);
  }
  // Takes the name away first, the reverse of SetLogin. The real name, location, seed and key keep
  // their old values until the next SetLogin overwrites them.
  void ClearLogin() override {
    s_.SetPlayer("");
    s_.SetLoggedIn(TDateTime{});
  }
  TStringList ClientSettings() const override { return s_.ClientSettings(); }
  void SetClientSettings(const TStringList& v) override { s_.SetClientSettings(v); }
  std::mutex& PlayerLock() override { return s_.PlayerLock; }

  void SendPacket(const TStringList& p) override { s_.SendPacket(p); }
  void SendJSON(const std::string& j) override {
    // The empty results of the packet look-ups, such as TableInfoPacket for an unknown table, can
    // be passed in directly: they send nothing.
    if (!j.empty()) s_.SendText(std::make_shared<const std::string>(j));
  }
  void SendMessage(const std::string& Title, const std::string& Msg, const std::string& Table,
                   const std::string& TT) override {
    s_.SendMessage(Title, Msg, Table, TT);
  }
  void SendLoginError(const std::string& e) override { s_.SendLoginError(e); }
  void SendValidation() override { s_.SendValidation(); }
  void BadPassword(const std::string& Game, const std::string& TT, bool Local) override {
    s_.BadPassword(Game, TT, Local);
  }
  void SendKillMessage(const std::string& Msg) override { s_.SendKillMessage(Msg); }
  void WriteKillMessage(const std::string& Msg) override { s_.WriteKillMessage(Msg); }
  void CloseSocket() override {
    // A session may have no connection at the moment, and then there is nothing to shut down. The
    // session itself stays in the list; RemoveFromSessions is the separate step for that.
    if (auto link = s_.Connection()) link->Shutdown();
  }
  void RemoveFromSessions() override { PlayerSessions().RemoveKey(s_.ID()); }

  std::string ReconnectionIP() const override {
    // The address recorded in the connection's data wins over the peer address of the socket. A
    // port without a context, as the session look-ups make them, gives an empty string.
    if (ctx_ && ctx_->Data) return ctx_->Data->IP;
    return ctx_ ? ctx_->Connection.PeerAddress() : std::string();
  }
  // The pending reconnection is the asking message's own connection: a
  // forged Reconnect racing the genuine one must neither take the genuine
  // connection's place nor close it.
  void BindReconnection() override {
    // Without a context, or with one that carries no session link, nothing at all is changed: the
    // session keeps its old connection and its pending reconnection.
    TSessionLinkPtr link = OwnLink();
    if (!link) return;
    s_.SetConnection(link);
    s_.SetReconnection(nullptr);
    // From here on the connection's data names the resumed session, not the one it may have named
    // before.
    if (ctx_ && ctx_->Data) ctx_->Data->ID = s_.ID();
    s_.QueueClear();
    s_.SetStatus("Ok");
    // The default time clears the moment of disconnection, so the session no longer counts as
    // dropped.
    s_.SetDisconnected(TDateTime{});
  }
  void RefuseReconnection(const std::string& Msg) override {
    TSessionLinkPtr link = OwnLink();
    // The pending entry is cleared only if it is this very link. If another connection has become
    // the pending one meanwhile, it stays and can still be bound.
    if (link && s_.Reconnection() == link) s_.SetReconnection(nullptr);
    // Written to the asking link directly and not through the session, whose current connection
    // would otherwise receive the refusal and its Disconnect.
    if (link) link->WriteText(R"({"Command":"Message","Text":)" + JSONEscape(Msg) + R"(,"Disconnect":"Yes"})");
    if (CloseThisConnectionAfter(1000)) return;  // a loop's timer; the disconnect detaches the link
    // Reached only when no timer was set. This thread then waits the same 1000 ms itself, detaches
    // the link, closes the connection, discards its remaining input and marks the context done.
    Clock().SleepMs(1000);
    if (link) link->Detach();
    if (ctx_) {
      ctx_->Connection.Close();
      ctx_->Connection.DiscardInput();
      ctx_->Done = true;
    }
  }

  void OpenTable(const std::string& Table, const std::string& TT) override { s_.OpenTable(Table, TT); }
  void CloseTable(const std::string& Table, const std::string& TT) override { s_.CloseTable(Table, TT); }
  bool IsTableOpen(const std::string& Table, const std::string& TT) const override {
    return s_.IsTableOpen(Table, TT);
  }
  bool IsSeated(const std::string& Table, const std::string& TT) override { return s_.IsSeated(Table, TT); }
  std::string AllowPlayerChat(const std::string& Acct, const std::string& Table, const std::string& TT) override {
    auto a = AccountList.GetKeyObject<TAccountData>(Acct);
    // An account that does not exist gives the empty string without asking the session. The
    // account handle stays open while the session checks it.
    return a ? s_.AllowPlayerChat(*a, Table, TT) : std::string();
  }
  std::string AllowObserverChat(const std::string& Acct, const std::string& Table, const std::string& TT) override {
    auto a = AccountList.GetKeyObject<TAccountData>(Acct);
    return a ? s_.AllowObserverChat(*a, Table, TT) : std::string();
  }
  bool IsDupeIP() override { return s_.IsDupeIP(); }
  bool IsDupePC() override { return s_.IsDupePC(); }
  void InitSitWait() override { s_.InitSitWait(); }
  std::string GetSitting() override { return s_.GetSitting(); }
  std::string GetWaiting() override { return s_.GetWaiting(); }
  void LoadSeated() override { s_.LoadSeated(); }
  // The result only tells whether the table was found. On false, Then is dropped without being
  // called, so the caller must not rely on it to continue.
  bool LoadRingTable(const std::string& ID, std::function<void()> Then) override {
    auto g = FindRing(ID);
    if (!g) return false;
    s_.OpenRingTable(*g, std::move(Then));
    return true;
  }
  bool LoadTourneyTable(const std::string& Name, std::function<void()> Then) override {
    std::string id;
    int n = 0;
    // Name holds both the tournament's ID and a table number. The ID part finds the tournament and
    // n its table, while the session is given the full Name. A missing tournament or a missing
    // table both return false.
    SplitTableID(Name, id, n);
    auto t = FindTourney(id);
    if (!t) return false;
    // Declared after t, so the table is released before the tournament it belongs to.
    auto table = t->GetTable(n);
    if (!table) return false;
    s_.OpenTourneyTable(Name, *t, *table, std::move(Then));
    return true;
  }

  TPlayerSession& Session() { return s_; }

 private:
  TSessionLinkPtr OwnLink() const {
    // Null in three cases: no context, a context without a session object, or one whose object is
    // not a TSessionLink. Both reconnection methods test for it.
    return ctx_ ? std::dynamic_pointer_cast<TSessionLink>(ctx_->Session) : nullptr;
  }

  DVHandle<TPlayerSession> held_;  // empty when the caller holds the session
  TPlayerSession& s_;
  // Null for ports made by PlayerSession and SessionSnapshot, so each use tests it first.
  TConnContext* ctx_;
};

// The cast is unchecked: every port handed to TLiveWorld must be a TLiveSession, and any other
// TSessionPort here would be undefined behaviour. The reference is good only while the session is
// held open.
TPlayerSession& Unwrap(TSessionPort& S) { return static_cast<TLiveSession&>(S).Session(); }

// Answers the handlers' questions about tables, tournaments and other sessions by ID. An unknown
// ID is no error: facts come back as nullopt, text as empty, numbers as 0, yes/no answers as
// false, and a queued command is dropped.
class TLiveWorld final : public TProtocolWorld {
 public:
  std::vector<std::string> RingIDs() override {
    std::vector<std::string> out;
    auto& list = RingGameList();
    for (int i = 0; i < list.Count(); ++i)
      if (auto g = list.GetIndexObject<TRingTableIntf>(i)) out.push_back(g->GameID());
    return out;
  }
  std::optional<TRingFacts> Ring(const std::string& ID) override {
    auto g = FindRing(ID);
    if (!g) return std::nullopt;
    // All facts are copied under one handle, then the table is released. The caller holds a
    // snapshot, and the table may have changed by the time it acts on it.
    TRingFacts f;
    f.Status = g->GameStatus();
    f.PermPlay = g->PermPlay();
    f.PermObserve = g->PermObserve();
    f.PermPlayerChat = g->PermPlayerChat();
    f.PermObserverChat = g->PermObserverChat();
    f.Password = g->Password();
    f.PrivateGame = g->PrivateGame();
    f.AllowDupeIPs = g->AllowDupeIPs();
    f.StraddleOk = g->StraddleOk();
    f.StartCode = g->StartCode();
    f.Primary = g->PrimaryCurrency();
    return f;
  }
  void RingQueue(const std::string& ID, const std::string& Command) override {
    if (auto g = FindRing(ID)) g->QueueAdd(Command);
  }
  bool RingIsDupeIP(const std::string& ID, const std::string& IP) override {
    auto g = FindRing(ID);
    return g && g->IsDupeIP(IP);
  }
  int RingWaitPosition(const std::string& ID, const std::string& P) override {
    auto g = FindRing(ID);
    return g ? g->WaitPosition(P) : 0;
  }
  int RingWaitLanguage(const std::string& ID, const std::string& P) override {
    auto g = FindRing(ID);
    // 0 is also a real language slot, so this result alone does not tell an unknown table from a
    // player waiting in slot 0.
    return g ? g->WaitLanguage(P) : 0;
  }
  int RingPlayerToSeat(const std::string& ID, const std::string& P) override {
    auto g = FindRing(ID);
    return g ? g->PlayerToSeat(P) : 0;
  }
  bool RingStartByCode(const std::string& ID) override {
    {
      auto g = FindRing(ID);
      // An unknown table and a table that declines the start both give false, and no banners go
      // out.
      if (!g || !g->StartByCode()) return false;
    }
    // Released first: the banners walk the sessions, which read the table.
    SendTableBanners(ID, "R");
    return true;
  }

  std::vector<std::string> TourneyIDs() override {
    std::vector<std::string> out;
    auto& list = TournamentList();
    for (int i = 0; i < list.Count(); ++i)
      if (auto t = list.GetIndexObject<TTournamentIntf>(i)) out.push_back(t->GameID());
    return out;
  }
  std::optional<TTourneyFacts> Tourney(const std::string& ID) override {
    auto t = FindTourney(ID);
    if (!t) return std::nullopt;
    TTourneyFacts f;
    f.Status = t->GameStatus();
    f.PreRegPeriod = t->PreRegPeriod();
    f.PermRegister = t->PermRegister();
    f.PermObserve = t->PermObserve();
    f.PermUnregister = t->PermUnregister();
    f.Password = t->Password();
    f.PrivateGame = t->PrivateGame();
    f.TableCount = t->GetTableCount();
    f.StartCode = t->StartCode();
    f.WaitCount = t->WaitCount();
    // Reduced to yes or no: 0 rebuy levels give false, 3 give true.
    f.HasRebuys = t->RebuyLevels() > 0;
    f.AddOnPeriod = t->AddOnPeriod();
    f.RebuyPeriod = t->RebuyPeriod();
    f.CanResign = t->CanResign();
    f.BuyIn = t->BuyIn();
    f.EntryFee = t->EntryFee();
    f.TicketRequired = t->TicketRequired();
    f.TicketFunded = t->TicketFunded();
    f.Ticket = t->Ticket();
    f.Primary = t->PrimaryCurrency();
    f.PlayerCounts = t->PlayerCounts();
    // Keeps the field a valid JSON array when the tournament has no counts to give.
    if (f.PlayerCounts.empty()) f.PlayerCounts = "[]";
    return f;
  }
  void TourneyQueue(const std::string& ID, const std::string& Command) override {
    if (auto t = FindTourney(ID)) t->QueueAdd(Command);
  }
  // Unlike TourneyQueue this reports whether the command was queued: false means that the
  // tournament or the table number was not found.
  bool TourneyTableQueue(const std::string& ID, int TableNum, const std::string& Command) override {
    auto t = FindTourney(ID);
    if (!t) return false;
    auto table = t->GetTable(TableNum);
    if (!table) return false;
    table->QueueAdd(Command);
    return true;
  }
  int TourneyWaitPosition(const std::string& ID, const std::string& P) override {
    auto t = FindTourney(ID);
    return t ? t->WaitPosition(P) : 0;
  }
  int TourneyWaitLanguage(const std::string& ID, const std::string& P) override {
    auto t = FindTourney(ID);
    return t ? t->WaitLanguage(P) : 0;
  }
  std::string TourneySeatedTable(const std::string& ID, const std::string& P) override {
    auto t = FindTourney(ID);
    return t ? t->SeatedTable(P) : std::string();
  }
  bool TourneyUnregLogout(const std::string& ID) override {
    auto t = FindTourney(ID);
    return t && t->UnregLogout();
  }
  void TourneyStartByCode(const std::string& ID) override {
    // Only records the reason on the tournament; unlike RingStartByCode it sends no banners and
    // reports no result.
    if (auto t = FindTourney(ID)) t->SetStartReason(srCode);
  }

  std::string TableInfoPacket(const std::string& Table, const std::string& TT, int Lang) override {
    // Every type other than "R" is taken as a tournament, where Table carries a table number too.
    // Only the ID part finds the tournament; the full Table goes on to GetInfoPacket.
    if (TT == "R") {
      auto g = FindRing(Table);
      return g ? AsJSON(g->GetInfoPacket(Lang)) : std::string();
    }
    std::string id;
    int n = 0;
    SplitTableID(Table, id, n);
    auto t = FindTourney(id);
    return t ? AsJSON(t->GetInfoPacket(Table, Lang)) : std::string();
  }
  std::string PlayerInfoPacket(const std::string& Game, const std::string& TT) override {
    return AsJSON(BuildPlayerInfoPacket(Game, TT));
  }
  std::string WaitingPacket(const std::string& Game, const std::string& TT) override {
    return AsJSON(BuildWaitingPacket(Game, TT));
  }
  // The kept full lists: a login does not rebuild the lobby.
  std::string RingLobbyPacket(int Lang) override { return *RingGameLobbyList(Lang); }
  // Returns a copy of the shared text, so a later change of the kept list does not touch what the
  // caller holds.
  std::string TourneyLobbyPacket(int Lang) override { return *TournamentLobbyList(Lang); }
  // Hands over the session itself so that the list is queued on it. While the lobby thread keeps
  // the lists, that is the list of its last pass, and later changes follow in the next batch.
  void SendRingLobby(TSessionPort& S) override { SendRingGameLobbyList(Unwrap(S)); }
  void SendTourneyLobby(TSessionPort& S) override { SendTournamentLobbyList(Unwrap(S)); }
  std::string PlayerNotesPacket(const std::string& Player) override { return AsJSON(BuildPlayerNotesPacket(Player)); }
  TMoney RingGamesInPlay(const std::string& Player, bool Primary) override {
    // The leading colons are needed: without them the call would find this member, which has the
    // same parameters, and recurse without end.
    return ::RingGamesInPlay(Player, Primary);
  }
  void SendChat(const std::string& Table, const std::string& TT, const std::string& Color,
                const std::vector<std::string>& Speaker, const std::vector<std::string>& Text,
                const std::string& Title) override {
    TLangTexts texts, names;
    for (int i = 0; i < kLanguageSlots; ++i) {
      // Fills every language slot: a short list is padded with empty strings and a longer one is
      // cut. Two texts fill slots 0 and 1 and leave the rest empty. Note that the free function
      // takes the texts before the names, the reverse of this method.
      texts[i] = i < static_cast<int>(Text.size()) ? Text[i] : std::string();
      names[i] = i < static_cast<int>(Speaker.size()) ? Speaker[i] : std::string();
    }
    ::SendChat(Table, TT, Color, false, texts, names, Title);
  }
  void SendLobbyChat(const std::string& Player, const std::string& Text, const std::string& Color,
                     const std::string& Title) override {
    ::SendLobbyChat(Player, Text, Color, Title);
  }
  // The second parameter is ignored; the message goes out with its last two arguments empty.
  void SendPlayerMessage(const std::string& Player, const std::string&, const std::string& Text) override {
    ::SendPlayerMessage(Player, Text, "", "");
  }
  void SendFullLogins(TSessionPort& S) override { LoginsSendFull(&Unwrap(S)); }
  // Sends the full list at most once a minute for a session; a request that comes sooner sends
  // nothing.
  void RefreshLogins(TSessionPort& S) override { LoginsRefresh(&Unwrap(S)); }
  void NewLogin(TSessionPort& S) override { LoginsNewLogin(&Unwrap(S)); }
  // SessionEnds tells a closing session from one that another player may take over: after true, a
  // later login on that session is no longer told to the clients.
  void NewLogout(TSessionPort& S, bool SessionEnds) override { LoginsNewLogout(&Unwrap(S), SessionEnds); }

  std::shared_ptr<TSessionPort> PlayerSession(const std::string& Player, const std::string& ExceptID) override {
    // Through the player-name index (sessions of that name in ID order), not
    // a walk of every session: a login must not cost O(sessions).
    if (Player.empty()) return nullptr;
    for (auto& s : session_index::OpenAllByName(Player))
      if (s && s->ID() != ExceptID) return std::make_shared<TLiveSession>(std::move(s), nullptr);
    return nullptr;
  }
  std::vector<std::shared_ptr<TSessionPort>> SessionSnapshot() override {
    // The keys first, then each session opened by its key: a session removed
    // meanwhile is skipped, and no index shifts under the walk.
    std::vector<std::shared_ptr<TSessionPort>> out;
    // Each port in the result owns its handle, so every session of the snapshot stays open until
    // the caller lets go of the vector.
    TStringList keys(PlayerSessions().GetKeyList());
    for (const auto& key : keys)
      if (auto s = PlayerSessions().GetKeyObject<TPlayerSession>(key))
        out.push_back(std::make_shared<TLiveSession>(std::move(s), nullptr));
    return out;
  }
};

}  // namespace

std::shared_ptr<TProtocolWorld> MakeLiveProtocolWorld() { return std::make_shared<TLiveWorld>(); }

// The port lives on the stack for one message and borrows Session, so the caller must hold the
// session open until the call returns.
TPacketDispatcher LivePacketDispatcher() {
  return [](TPlayerSession& Session, TStringList& Lines, TConnContext& Context) {
    TLiveSession port(Session, &Context);
    auto bound = Session.Connection();
    auto mine = std::dynamic_pointer_cast<TSessionLink>(Context.Session);
    // The flag says whether the message came over the connection the session is bound to; a
    // Reconnect arriving on a new connection gives false. The null test matters because two null
    // links would compare equal. It is worked out before processing, so a rebind during the
    // message does not alter it.
    ProcessPacket(port, Lines, bound != nullptr && bound == mine);
  };
}

void RegisterPlayerProtocol() {
  // The world comes first because the handlers behind the dispatcher and the hooks draw on it.
  SetProtocolWorld(MakeLiveProtocolWorld());
  RegisterPacketDispatcher(LivePacketDispatcher());
  RegisterProtocolHooks();
}

#include "server/players/lobby/lobby_packets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/players/session/player_session.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_index.h"
#include "server/players/session/session_lookups.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"

namespace {

constexpr std::array<const char*, 15> kRingKeys = {"ID",        "Game",     "GameIndex", "Primary", "Seats",
                                                   "StartCode", "StakesLo", "StakesHi",  "Ante",    "BuyinMin",
                                                   "BuyinMax",  "Players",  "Waiting",   "Password", "VisPerm"};
constexpr std::array<const char*, 23> kTrnyKeys = {
    "ID",  "SnG",    "Shootout", "Game",     "GameIndex", "Primary",   "Buyin",   "EntryFee",
    "Ticket", "Rebuy", "Reentry", "TS",     "PreReg",    "Reg",       "Max",     "Starts",
    "StartMin", "StartTime", "StartCode", "Running", "Tables", "Password", "VisPerm"};

int SlotOf(int lang) { return lang >= 0 && lang < kLanguageSlots ? lang : 0; }

// The lobby line's values of one game, in the order of Keys.
template <size_t N>
void LobbyValues(const std::array<const char*, N>& Keys, const std::string& Packet, std::array<std::string, N>& Out) {
  TStringList lines(Packet);
  for (size_t k = 0; k < N; ++k) Out[k] = lines.ValueOf(Keys[k]);
}

// The packet of a list: Values(id, game, out) gives each listed game's
// values (false leaves the game out).
template <size_t N, class Intf, class Values>
std::string BuildLobby(const char* Command, const std::array<const char*, N>& Keys, DVObjectList& List,
                       std::string_view IDs, Values values) {
  std::array<std::string, N> arrays;
  int count = 0;
  TStringList ids;
  if (IDs.empty())
    ids.SetText(List.GetKeyList());
  else
    ids.SetText(IDs);
  std::array<std::string, N> own;
  for (const std::string& id : ids) {
    if (id.empty()) continue;
    auto g = List.template GetKeyObject<Intf>(id);
    if (!g) continue;
    const std::array<std::string, N>* v = values(id, *g, own);
    if (v == nullptr) continue;
    for (size_t k = 0; k < N; ++k) {
      if (count > 0) arrays[k] += ',';
      arrays[k] += (*v)[k];
    }
    ++count;
  }
  TStringList p;
  PacketAddText(p, "Command", Command);
  PacketAddText(p, "Clear", BoolToYesNo(IDs.empty()));
  p.AddPair("Count", std::to_string(count));
  for (size_t k = 0; k < N; ++k) p.AddPair(Keys[k], "[" + arrays[k] + "]");
  return PacketToJSON(p);
}

template <size_t N, class Intf, class IsClosed>
std::string BuildLobby(const char* Command, const std::array<const char*, N>& Keys, DVObjectList& List, int Lang,
                       std::string_view IDs, IsClosed closed) {
  return BuildLobby<N, Intf>(Command, Keys, List, IDs,
                             [&](const std::string&, Intf& g, std::array<std::string, N>& own)
                                 -> const std::array<std::string, N>* {
                               if (closed(g)) return nullptr;
                               LobbyValues(Keys, g.GetLobbyPacket(Lang), own);
                               return &own;
                             });
}

// The full list of each language slot as a login, a reconnect or a refresh
// sends it, shared by every reader. A rebuild parses only the lobby lines
// that changed since the last one; the others' values are kept per game.
//
// While the lobby thread runs, it rebuilds the lists in its own pass, just
// before it sends the batch of changed games, and a reader takes the list as
// that pass left it: a change since then is queued for the next batch, which
// reaches the reader too. The lists are published under a mutex of their
// own (textMu_), held only to take a list and queue it (a reader on an event
// loop never waits for a pass over the sessions): a pass publishes its
// rebuild under it before it sends its batch, and a reader takes and queues
// under it, so a reader never queues a list older than a batch already in
// its queue, nor misses a batch its list lacks. Builds (a pass's, or a
// reader's whose list is out of date) run one at a time under mu_, which also
// guards the parsed values kept per game. With no thread running a read
// after a change rebuilds at once. A game added to or removed from the list
// is seen at the next read either way.
template <size_t N, class Intf>
class TLobbyListCache {
 public:
  using TClosed = bool (*)(const Intf&);
  TLobbyListCache(const char* Command, const std::array<const char*, N>& Keys, TClosed Closed)
      : command_(Command), keys_(Keys), closed_(Closed) {}

  void Changed() { changes_.fetch_add(1, std::memory_order_acq_rel); }
  void KeptByThread(bool On) { kept_.store(On, std::memory_order_release); }
  // Every kept list let go (a game-server start).
  void Drop() {
    std::lock_guard build(mu_);
    std::lock_guard lock(textMu_);
    for (TSlot& s : slots_) s = TSlot{};
    for (TPublished& p : published_) p = TPublished{};
  }

  TSharedText Read(DVObjectList& List, int Lang) {
    TSharedText out;
    Take(List, Lang, [&](const TSharedText& Text) { out = Text; });
    return out;
  }
  // The list of the session's slot queued to it.
  void Send(DVObjectList& List, TPlayerSession& S) {
    Take(List, S.Language(), [&](const TSharedText& Text) { S.SendText(Text); });
  }
  // The lobby thread's pass: the lists read so far built again, then the
  // batch sent (Send).
  template <class TBatch>
  void Pass(DVObjectList& List, TBatch Batch) {
    std::lock_guard build(mu_);
    for (int l = 0; l < kLanguageSlots; ++l)
      if (slots_[static_cast<size_t>(l)].built) BuildLocked(List, l);
    Batch();
  }

 private:
  struct TGame {
    bool Parsed = false;
    std::string Packet;
    std::array<std::string, N> Values;
  };
  struct TSlot {  // guarded by mu_
    bool built = false;
    std::unordered_map<std::string, TGame> games;
  };
  struct TPublished {  // guarded by textMu_
    TSharedText text;
    uint64_t changes = 0;
    std::string keys;
  };

  // The slot's list, current, handed to `Use` under textMu_: as published
  // when it is current (or kept by the thread), else built first.
  template <class TUse>
  void Take(DVObjectList& List, int Lang, TUse&& Use) {
    const size_t slot = static_cast<size_t>(SlotOf(Lang));
    // A change seen before the key list is read is in the build below.
    const uint64_t changes = changes_.load(std::memory_order_acquire);
    const std::string keys = List.GetKeyList();
    {
      std::lock_guard lock(textMu_);
      const TPublished& p = published_[slot];
      if (p.text && p.keys == keys && (p.changes == changes || kept_.load(std::memory_order_acquire)))
        return Use(p.text);
    }
    std::lock_guard build(mu_);
    BuildLocked(List, static_cast<int>(slot));
    std::lock_guard lock(textMu_);
    Use(published_[slot].text);
  }

  // REQUIRES mu_. Builds slot `Slot` and publishes it.
  void BuildLocked(DVObjectList& List, int Slot) {
    const size_t slot = static_cast<size_t>(Slot);
    const uint64_t changes = changes_.load(std::memory_order_acquire);
    std::string keys = List.GetKeyList();
    TSlot& s = slots_[slot];
    std::unordered_map<std::string, TGame> seen;
    auto text = std::make_shared<const std::string>(BuildLobby<N, Intf>(
        command_, keys_, List, "",
        [&](const std::string& id, Intf& g, std::array<std::string, N>&) -> const std::array<std::string, N>* {
          if (closed_(g)) return nullptr;
          auto& kept = seen[id];
          if (auto it = s.games.find(id); it != s.games.end()) kept = std::move(it->second);
          std::string packet = g.GetLobbyPacket(Slot);
          if (!kept.Parsed || kept.Packet != packet) {
            LobbyValues(keys_, packet, kept.Values);
            kept.Packet = std::move(packet);
            kept.Parsed = true;
          }
          return &kept.Values;
        }));
    s.games = std::move(seen);  // games gone from the list are let go
    s.built = true;
    std::lock_guard lock(textMu_);
    published_[slot] = TPublished{std::move(text), changes, std::move(keys)};
  }

  const char* command_;
  const std::array<const char*, N>& keys_;
  TClosed closed_;
  std::atomic<uint64_t> changes_{0};
  std::atomic<bool> kept_{false};
  std::mutex mu_;      // builds; before textMu_
  std::mutex textMu_;  // the published lists; held to take and queue one
  std::array<TSlot, kLanguageSlots> slots_;            // guarded by mu_
  std::array<TPublished, kLanguageSlots> published_;   // guarded by textMu_
};

bool RingClosed(const TRingTableIntf& g) { return g.GameStatus() == rsClosed; }
bool TourneyClosed(const TTournamentIntf& t) { return t.GameStatus() == tsClosed; }

TLobbyListCache<15, TRingTableIntf>& RingCache() {
  static auto* c = new TLobbyListCache<15, TRingTableIntf>("RingGameLobby", kRingKeys, RingClosed);
  return *c;
}
TLobbyListCache<23, TTournamentIntf>& TourneyCache() {
  static auto* c = new TLobbyListCache<23, TTournamentIntf>("TournamentLobby", kTrnyKeys, TourneyClosed);
  return *c;
}

// Sends each reader its slot's text: every session when AllowLurkers is on,
// else those with a logged-in player. Only the slots some reader uses are
// built (a full list of a thousand tables is a thousand table look-ups a
// slot), all of them before the first is sent.
template <class BuildSlot>
void SendToLobbyReaders(BuildSlot build) {
  bool lurkers = Setting::AllowLurkers.bValue();
  std::vector<std::pair<DVHandle<TPlayerSession>, size_t>> readers;
  std::array<bool, kLanguageSlots> used{};
  for (auto& s : OpenAllSessions()) {
    if (!lurkers && s->Player().empty()) continue;
    const size_t slot = static_cast<size_t>(SlotOf(s->Language()));
    used[slot] = true;
    readers.emplace_back(std::move(s), slot);
  }
  std::array<TSharedText, kLanguageSlots> texts;
  for (int l = 0; l < kLanguageSlots; ++l)
    if (used[static_cast<size_t>(l)]) texts[static_cast<size_t>(l)] = std::make_shared<const std::string>(build(l));
  for (auto& [s, slot] : readers) s->SendText(texts[slot]);
}

}  // namespace

std::string BuildRingGameLobbyPacket(int Lang, std::string_view IDs) {
  return BuildLobby<15, TRingTableIntf>("RingGameLobby", kRingKeys, RingGameList(), Lang, IDs, RingClosed);
}

std::string BuildTournamentLobbyPacket(int Lang, std::string_view IDs) {
  return BuildLobby<23, TTournamentIntf>("TournamentLobby", kTrnyKeys, TournamentList(), Lang, IDs, TourneyClosed);
}

TSharedText RingGameLobbyList(int Lang) { return RingCache().Read(RingGameList(), Lang); }
TSharedText TournamentLobbyList(int Lang) { return TourneyCache().Read(TournamentList(), Lang); }
void RingGameLobbyChanged() { RingCache().Changed(); }
void TournamentLobbyChanged() { TourneyCache().Changed(); }

void SendRingGameLobby(std::string_view IDs) {
  RingCache().Pass(RingGameList(),
                   [IDs] { SendToLobbyReaders([IDs](int l) { return BuildRingGameLobbyPacket(l, IDs); }); });
}

void SendTournamentLobby(std::string_view IDs) {
  TourneyCache().Pass(TournamentList(),
                      [IDs] { SendToLobbyReaders([IDs](int l) { return BuildTournamentLobbyPacket(l, IDs); }); });
}

void SendRingGameLobbyList(TPlayerSession& S) { RingCache().Send(RingGameList(), S); }
void SendTournamentLobbyList(TPlayerSession& S) { TourneyCache().Send(TournamentList(), S); }

void KeepLobbyListsByThread(bool On) {
  RingCache().KeptByThread(On);
  TourneyCache().KeptByThread(On);
}

void DropLobbyLists() {
  RingCache().Drop();
  TourneyCache().Drop();
}

std::string BuildPlayerInfoPacket(std::string_view Game, std::string_view Type) {
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Game);
    return g ? g->GetPlayerPacket() : std::string();
  }
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(Game);
  return t ? t->GetPlayerPacket() : std::string();
}

std::string BuildWaitingPacket(std::string_view Game, std::string_view Type) {
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Game);
    return g ? g->GetWaitPacket() : std::string();
  }
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(Game);
  return t ? t->GetWaitPacket() : std::string();
}

namespace {

// The viewers of the game are found first and the packet is built (Lines)
// only when there is one: a table's player packet, set once a hand, is not
// written for nobody.
template <class TLines>
void SendToLobbyViewers(std::string_view Game, std::string_view Type, TLines&& Lines) {
  if (Type != "R" && Type != "T") return;
  // The viewers come from the session index (its keys fold case; the game
  // must match as written). A session showing the game both as tournament
  // and as sit-and-go is in both buckets and gets the text once.
  const std::string game(Game);
  auto viewers = session_index::OpenViewers((Type == "R" ? "R" : "T") + game);
  if (Type == "T")
    for (auto& s : session_index::OpenViewers("S" + game))
      if (std::none_of(viewers.begin(), viewers.end(), [&](const auto& v) { return v.get() == s.get(); }))
        viewers.push_back(std::move(s));
  TSharedText text;
  for (auto& s : viewers) {
    bool viewer = Type == "R" ? s->CurrentRingGame() == Game
                              : (s->CurrentTournament() == Game || s->CurrentSitNGo() == Game);
    if (!viewer) continue;
    if (!text) {
      TStringList p(Lines());
      if (p.Empty()) return;
      text = std::make_shared<const std::string>(PacketToJSON(p));
    }
    s->SendText(text);
  }
}

}  // namespace

void SendLobbyViewers(std::string_view Game, std::string_view Type, std::string_view Lines) {
  SendToLobbyViewers(Game, Type, [Lines] { return std::string(Lines); });
}

void SendPlayerInfo(std::string_view Game, std::string_view Type) {
  SendToLobbyViewers(Game, Type, [&] { return BuildPlayerInfoPacket(Game, Type); });
}

void SendWaiting(std::string_view Game, std::string_view Type) {
  SendToLobbyViewers(Game, Type, [&] { return BuildWaitingPacket(Game, Type); });
}

void SendLobbyChat(std::string_view Player, std::string_view Text, std::string_view Color,
                   std::string_view Title) {
  std::array<TSharedText, kLanguageSlots> texts;
  for (auto& s : OpenAllSessions()) {
    if (s->Player().empty()) continue;
    int slot = SlotOf(s->Language());
    auto& t = texts[static_cast<size_t>(slot)];
    if (!t) {
      std::string shown(Player);
      if (Player == "*Admin*")
        shown = LangText(lkReservedAdmin, slot);
      else if (Player == "*System*")
        shown = LangText(lkReservedSystem, slot);
      TStringList p;
      PacketAddText(p, "Command", "LobbyChat");
      PacketAddText(p, "Player", shown);
      PacketAddText(p, "Text", Text);
      PacketAddText(p, "Color", Color);
      PacketAddText(p, "Title", Title);
      t = std::make_shared<const std::string>(PacketToJSON(p));
    }
    s->SendText(t);
  }
  if (Setting::CallbackEnable.bValue() && Setting::CallbackLobbyChat.bValue() &&
      CallbackLobbyChatMatch(std::string(Text))) {
    TCallbackEvent e("LobbyChat");
    e.Add("Player", Player).Add("Title", Title).Add("Chat", Text);
    QueueCallback(std::move(e));
  }
}

void SendPermissions(std::string_view Player, std::string_view Perms) {
  if (!GlobalVar.Running()) return;
  auto s = FindPlayerSession(Player);
  if (!s) return;
  TStringList p;
  PacketAddText(p, "Command", "Permissions");
  PacketAddText(p, "Perms", Perms);
  s->SendPacket(p);
  SendRingGameLobbyList(*s);
  SendTournamentLobbyList(*s);
}

std::string BuildPlayerNotesPacket(std::string_view Player) {
  std::string subject = "[]", color = "[]", chat = "[]", note = "[]";
  PlayerData.GetNotes(std::string(Player), subject, color, chat, note);
  TStringList p;
  PacketAddText(p, "Command", "PlayerNotes");
  p.AddPair("Subject", subject);
  p.AddPair("Color", color);
  p.AddPair("Chat", chat);
  p.AddPair("Note", note);
  return p.Text();
}

TDateTime SendPing(std::string_view Player, bool Send) {
  // The name index folds case; the name must match as written.
  for (auto& s : session_index::OpenAllByName(Player)) {
    if (s->Player() != Player) continue;
    TDateTime last = s->LastAction();
    if (Send) {
      TStringList p;
      PacketAddText(p, "Command", "Ping");
      PacketAddText(p, "Pong", "Yes");
      s->SendPacket(p);
    }
    if (last != TDateTime{}) return last;
  }
  return TDateTime{};
}

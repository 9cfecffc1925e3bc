#include "server/players/lobby/lobby_packets.h"

#include <algorithm>
#include <array>
#include <memory>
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

template <size_t N, class Intf, class IsClosed>
std::string BuildLobby(const char* Command, const std::array<const char*, N>& Keys, DVObjectList& List, int Lang,
                       std::string_view IDs, IsClosed closed) {
  std::array<std::string, N> arrays;
  int count = 0;
  TStringList ids;
  if (IDs.empty())
    ids.SetText(List.GetKeyList());
  else
    ids.SetText(IDs);
  for (const std::string& id : ids) {
    if (id.empty()) continue;
    auto g = List.template GetKeyObject<Intf>(id);
    if (!g || closed(*g)) continue;
    TStringList lines(g->GetLobbyPacket(Lang));
    for (size_t k = 0; k < N; ++k) {
      if (count > 0) arrays[k] += ',';
      arrays[k] += lines.ValueOf(Keys[k]);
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
  return BuildLobby<15, TRingTableIntf>("RingGameLobby", kRingKeys, RingGameList(), Lang, IDs,
                                        [](const TRingTableIntf& g) { return g.GameStatus() == rsClosed; });
}

std::string BuildTournamentLobbyPacket(int Lang, std::string_view IDs) {
  return BuildLobby<23, TTournamentIntf>("TournamentLobby", kTrnyKeys, TournamentList(), Lang, IDs,
                                         [](const TTournamentIntf& t) { return t.GameStatus() == tsClosed; });
}

void SendRingGameLobby(std::string_view IDs) {
  SendToLobbyReaders([IDs](int l) { return BuildRingGameLobbyPacket(l, IDs); });
}

void SendTournamentLobby(std::string_view IDs) {
  SendToLobbyReaders([IDs](int l) { return BuildTournamentLobbyPacket(l, IDs); });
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
  int slot = SlotOf(s->Language());
  s->SendText(std::make_shared<const std::string>(BuildRingGameLobbyPacket(slot, "")));
  s->SendText(std::make_shared<const std::string>(BuildTournamentLobbyPacket(slot, "")));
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

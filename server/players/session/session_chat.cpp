// Table chat and lobby chat from the player client: the permission,
// suspension and flood rules, the title and colours, and the cleaning of the
// text (trimmed, cut to 250 code points, chat filter, emoticons) before it
// reaches the table's watchers or the lobby.
#include "server/core/chat_filters.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/protocol_internal.h"
#include "server/players/session/session_rules.h"
#include "shared/text_case.h"

namespace protocol {

namespace {

// What Admit takes from the account, copied so that the callers can release the account before
// sending. Flooding is not a refusal: the callers then send a flood notice in place of the text.
struct TChatter {
  std::string Title, PlayerColor, ObserverColor;
  bool Flooding = false;
};

// A value of blanks counts as unset; any other value is returned as it is, untrimmed.
std::string Or(std::string Value, const TSysVar& Fallback) {
  return Trim(Value).empty() ? Fallback.sValue() : Value;
}

// The suspension answer, or "" when the account may chat.
std::string SuspensionText(const TSessionPort& S, const std::string& Chat) {
  // Forever is tested first because the timed answer needs an end and the days, hours and minutes
  // left.
  TSuspension s = ReadSuspension(Chat, WallNow());
  if (s.Forever) return Text(lkMessageChatDisabled, S);
  if (s.Active)
    return Text(lkMessageChatSuspended, S,
                {s.EndUTC, std::to_string(s.Days), std::to_string(s.Hours), std::to_string(s.Minutes)});
  return "";
}

// Zero or less in any one of the three settings turns the flood test off.
bool FloodTestOn() {
  return Setting::ChatFloodMax.iValue() > 0 && Setting::ChatFloodPeriod.iValue() > 0 &&
         Setting::ChatFloodPenalty.iValue() > 0;
}

// Steps shared by both chats after their own gates: suspension, flood test,
// title and colours. False when refused (message sent).
bool Admit(TSessionPort& S, TAccountData& A, const std::string& Table, const std::string& TT, TChatter& C) {
  if (std::string refusal = SuspensionText(S, A.Chat()); !refusal.empty()) {
    Message(S, refusal, Table, TT);
    return false;
  }
  // FloodCheck runs only while the test is on. It runs before Chat asks for the table's
  // permission, so a message refused there has been through it too.
  C.Flooding = FloodTestOn() && !A.FloodCheck();
  C.Title = Setting::ChatTitle.bValue() ? Trim(A.Title()) : "";
  C.PlayerColor = Or(A.ChatColor1(), Setting::ChatColorPlayer);
  C.ObserverColor = Or(A.ChatColor2(), Setting::ChatColorObserver);
  return true;
}

// The limit applies to what the player typed: 300 code points after trimming reach the filter as
// the first 250. Filter and emoticons work on the cut text, so their replacements are not cut and
// the result may be longer than 250.
std::string CleanChat(const std::string& Raw) {
  return ApplyEmoticons(ApplyChatFilter(FirstCodePoints(Trim(Raw), 250)));
}

std::vector<std::string> AllSlots(const std::string& Text) { return std::vector<std::string>(kLanguageSlots, Text); }

// SendChat takes one text per language slot, so the vector's index must be the slot number.
std::vector<std::string> EachSlot(TLangKey K, std::initializer_list<std::string_view> Values) {
  std::vector<std::string> out;
  for (int i = 0; i < kLanguageSlots; ++i) out.push_back(LangText(K, i, Values));
  return out;
}

}  // namespace

// Goes through the login, open-table, setting, suspension and table permission checks in turn,
// then sends the table either a flood notice or the cleaned text. A failed check ends the call
// with nothing shown to the other watchers.
void Chat(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type"), player = S.Player();
  auto a = AccountList.GetKeyObject<TAccountData>(player);
  if (!a) return;
  if (!Setting::TableChat.bValue()) return Message(S, Text(lkMessageTableChatDisabled, S), table, tt);
  TChatter c;
  if (!Admit(S, *a, table, tt, c)) return;
  const bool seated = S.IsSeated(table, tt);
  const std::string refusal =
      seated ? S.AllowPlayerChat(player, table, tt) : S.AllowObserverChat(player, table, tt);
  // Last use of the account; from here on the copies in c serve.
  a.Release();
  if (!refusal.empty()) return Message(S, refusal, table, tt);
  auto& W = ProtocolWorld();
  // Comes after the permission check, so a player who may not chat here causes no notice to the
  // whole table.
  if (c.Flooding) {
    W.SendChat(table, tt, Setting::ChatColorSystem.sValue(), EachSlot(lkReservedSystem, {}),
               EachSlot(lkMessageChatFlood, {player}), "");
    return;
  }
  const std::string text = CleanChat(P.Values("Text"));
  if (text.empty()) return;
  W.SendChat(table, tt, seated ? c.PlayerColor : c.ObserverColor, AllSlots(player), AllSlots(text), c.Title);
}

void LobbyChat(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string player = S.Player();
  auto a = AccountList.GetKeyObject<TAccountData>(player);
  if (!a) return;
  if (!Setting::LobbyChat.bValue()) return Message(S, Text(lkMessageLobbyChatDisabled, S));
  if (!a->HasPermission(Trim(Setting::LobbyChatPermission.sValue())))
    return Message(S, Text(lkMessageLobbyChatPerm, S));
  TChatter c;
  // With no table or type, a refusal sent by Admit is tied to no table.
  if (!Admit(S, *a, "", "", c)) return;
  a.Release();
  const bool save = Setting::LobbyChatSave.bValue();
  auto& W = ProtocolWorld();
  if (c.Flooding) {
    // The lobby call takes a single text instead of one per slot, so the notice goes out in the
    // sender's language.
    const std::string text = Text(lkMessageChatFlood, S, {player});
    if (save) LogData.AddChat("", Text(lkReservedSystem, S), text);
    W.SendLobbyChat("*System*", text, Setting::ChatColorSystem.sValue(), "");
    return;
  }
  const std::string text = CleanChat(P.Values("Text"));
  // Tested before saving, so blank messages leave no line in the chat log.
  if (text.empty()) return;
  if (save) LogData.AddChat(c.Title, player, text);
  W.SendLobbyChat(player, text, c.PlayerColor, c.Title);
}

}  // namespace protocol

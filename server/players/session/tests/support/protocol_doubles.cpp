/*
 * Stands in for a player session and for the game world in tests, without sockets, tables or
 * threads. The session keeps the JSON it was sent in Out, and both classes write their other
 * actions to Calls as text joined by "|", so a test can check what happened and in what order. The
 * world answers look-ups from the maps and the session list it holds, and puts game commands in
 * Queued without running them. No lock is taken here, so one thread at a time has to use these
 * objects.
 */
#include "server/players/session/tests/support/protocol_doubles.h"

#include "shared/json_text.h"
#include "shared/text_case.h"

TFakeSession::TFakeSession(std::string AID, std::string AIP) : id(std::move(AID)), ip(std::move(AIP)) {}

std::vector<std::string> TFakeSession::Packets(const std::string& Command) const {
  std::vector<std::string> out;
  // The closing quote is part of the key, so asking for "Login" does not also return a "LoginX"
  // command. The match is at the start of the text, which is why the packets below put Command
  // first, with no spaces.
  const std::string key = "{\"Command\":\"" + Command + "\"";
  for (const auto& o : Out)
    if (o.rfind(key, 0) == 0) out.push_back(o);
  return out;
}

// Matches by prefix: "Kill" finds "Kill|Bye" but not "WriteKill|Bye", while "Close" also finds a
// "CloseTable|..." entry. An empty prefix is true as soon as anything was recorded.
bool TFakeSession::Called(const std::string& Prefix) const {
  for (const auto& c : Calls)
    if (c.rfind(Prefix, 0) == 0) return true;
  return false;
}

// Replaces all six fields together, so a field left blank in f blanks the session's too. Nothing
// goes to Calls.
void TFakeSession::SetLogin(const TLoginFields& f) {
  player = f.Player;
  realName = f.RealName;
  location = f.Location;
  seed = f.Seed;
  playerKey = f.PlayerKey;
  loggedIn = f.LoggedIn;
}

// An empty packet leaves no entry in Out, so the size of Out counts real sends only.
void TFakeSession::SendPacket(const TStringList& Packet) {
  if (!Packet.Empty()) Out.push_back(PacketToJSON(Packet));
}

void TFakeSession::SendJSON(const std::string& Json) {
  if (!Json.empty()) Out.push_back(Json);
}

void TFakeSession::SendMessage(const std::string& Title, const std::string& Msg, const std::string& Table,
                               const std::string& TT) {
  TStringList p;
  PacketAddText(p, "Command", "Message");
  PacketAddText(p, "Title", Title);
  PacketAddText(p, "Text", Msg);
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", TT);
  SendPacket(p);
}

void TFakeSession::SendLoginError(const std::string& Error) {
  TStringList p;
  PacketAddText(p, "Command", "Login");
  PacketAddText(p, "Status", "Error");
  PacketAddText(p, "Text", Error);
  SendPacket(p);
}

void TFakeSession::SendValidation() {
  TStringList p;
  PacketAddText(p, "Command", "ValidateAccount");
  SendPacket(p);
}

void TFakeSession::BadPassword(const std::string& Game, const std::string& TT, bool Local) {
  TStringList p;
  PacketAddText(p, "Command", "BadPassword");
  PacketAddText(p, "Table", Game);
  PacketAddText(p, "Type", TT);
  PacketAddText(p, "Local", BoolToYesNo(Local));
  SendPacket(p);
}

// Has the combined effect of removing and closing, but records just the "Kill" entry:
// Called("Remove") and Called("Close") stay false after it.
void TFakeSession::SendKillMessage(const std::string& Msg) {
  Calls.push_back("Kill|" + Msg);
  listed = false;
  closed = true;
}

// Only records the text; the session stays listed and open until RemoveFromSessions and
// CloseSocket are called.
void TFakeSession::WriteKillMessage(const std::string& Msg) { Calls.push_back("WriteKill|" + Msg); }
void TFakeSession::CloseSocket() {
  Calls.push_back("Close");
  closed = true;
}
void TFakeSession::RemoveFromSessions() {
  Calls.push_back("Remove");
  listed = false;
}
void TFakeSession::BindReconnection() {
  Calls.push_back("Bind");
  disconnected = {};
}
void TFakeSession::RefuseReconnection(const std::string& Msg) { Calls.push_back("Refuse|" + Msg); }
// The two records differ in form: for ring table "Table 1", Calls gets "OpenTable|RTable 1" and
// the open set gets "R|Table 1".
void TFakeSession::OpenTable(const std::string& Table, const std::string& TT) {
  Calls.push_back("OpenTable|" + TT + Table);
  open.insert(TT + "|" + Table);
}
void TFakeSession::CloseTable(const std::string& Table, const std::string& TT) {
  Calls.push_back("CloseTable|" + TT + Table);
  open.erase(TT + "|" + Table);
}
// Loads at once and always succeeds. Then runs before the return and after the insert, so it
// already finds the table open; it may be empty.
bool TFakeSession::LoadRingTable(const std::string& ID, std::function<void()> Then) {
  Calls.push_back("LoadTable|R|" + ID);
  open.insert("R|" + ID);
  if (Then) Then();
  return true;
}
bool TFakeSession::LoadTourneyTable(const std::string& Name, std::function<void()> Then) {
  Calls.push_back("LoadTable|T|" + Name);
  open.insert("T|" + Name);
  if (Then) Then();
  return true;
}

// ---- world

std::vector<std::string> TFakeWorld::RingIDs() {
  ++RingWalks;
  std::vector<std::string> out;
  for (const auto& [id, r] : Rings) out.push_back(id);
  return out;
}
std::optional<TRingFacts> TFakeWorld::Ring(const std::string& ID) {
  auto it = Rings.find(ID);
  if (it == Rings.end()) return std::nullopt;
  return it->second.Facts;
}
// A command for an unknown ring is dropped, and the caller is not told.
void TFakeWorld::RingQueue(const std::string& ID, const std::string& Command) {
  if (Rings.count(ID)) Queued.push_back("R|" + ID + "|" + Command);
}
int TFakeWorld::RingWaitPosition(const std::string& ID, const std::string& Player) {
  ++RingPlayerLookups;
  auto it = Rings.find(ID);
  // The count check comes first because indexing the map with an absent player would add an entry.
  // 0 means not waiting or no such ring.
  return it == Rings.end() || !it->second.Waiting.count(Player) ? 0 : it->second.Waiting[Player];
}
int TFakeWorld::RingPlayerToSeat(const std::string& ID, const std::string& Player) {
  ++RingPlayerLookups;
  auto it = Rings.find(ID);
  return it == Rings.end() || !it->second.Seated.count(Player) ? 0 : it->second.Seated[Player];
}
// The attempt is recorded even when the ring does not exist; only the result tells the two apart.
bool TFakeWorld::RingStartByCode(const std::string& ID) {
  Calls.push_back("RingStart|" + ID);
  return Rings.count(ID) > 0;
}
std::vector<std::string> TFakeWorld::TourneyIDs() {
  std::vector<std::string> out;
  for (const auto& [id, t] : Tourneys) out.push_back(id);
  return out;
}
std::optional<TTourneyFacts> TFakeWorld::Tourney(const std::string& ID) {
  auto it = Tourneys.find(ID);
  if (it == Tourneys.end()) return std::nullopt;
  return it->second.Facts;
}
void TFakeWorld::TourneyQueue(const std::string& ID, const std::string& Command) {
  if (Tourneys.count(ID)) Queued.push_back("T|" + ID + "|" + Command);
}
bool TFakeWorld::TourneyTableQueue(const std::string& ID, int TableNum, const std::string& Command) {
  auto it = Tourneys.find(ID);
  // Table numbers start at 1: with a TableCount of 3, tables 1 to 3 are accepted, and 0 or 4
  // returns false with nothing queued.
  if (it == Tourneys.end() || TableNum < 1 || TableNum > it->second.Facts.TableCount) return false;
  Queued.push_back("TT|" + ID + "|" + std::to_string(TableNum) + "|" + Command);
  return true;
}
int TFakeWorld::TourneyWaitPosition(const std::string& ID, const std::string& Player) {
  auto it = Tourneys.find(ID);
  return it == Tourneys.end() || !it->second.Waiting.count(Player) ? 0 : it->second.Waiting[Player];
}
std::string TFakeWorld::TourneySeatedTable(const std::string& ID, const std::string& Player) {
  auto it = Tourneys.find(ID);
  return it == Tourneys.end() || !it->second.SeatedTable.count(Player) ? "" : it->second.SeatedTable[Player];
}
bool TFakeWorld::TourneyUnregLogout(const std::string& ID) {
  auto it = Tourneys.find(ID);
  return it != Tourneys.end() && it->second.UnregLogout;
}
void TFakeWorld::TourneyStartByCode(const std::string& ID) { Calls.push_back("TourneyStart|" + ID); }
std::string TFakeWorld::TableInfoPacket(const std::string& Table, const std::string& TT, int Lang) {
  // Only ring tables are checked for existence; other types get a packet whatever the name.
  if (TT == "R" && !Rings.count(Table)) return "";
  return "{\"Command\":\"TableInfo\",\"Table\":" + JSONEscape(Table) + ",\"Lang\":" + std::to_string(Lang) + "}";
}
std::string TFakeWorld::PlayerInfoPacket(const std::string& Game, const std::string& TT) {
  return "{\"Command\":\"PlayerInfo\",\"Game\":" + JSONEscape(TT + Game) + "}";
}
std::string TFakeWorld::WaitingPacket(const std::string& Game, const std::string& TT) {
  return "{\"Command\":\"Waiting\",\"Game\":" + JSONEscape(TT + Game) + "}";
}
std::string TFakeWorld::RingLobbyPacket(int Lang) {
  return "{\"Command\":\"RingGameLobby\",\"Lang\":" + std::to_string(Lang) + "}";
}
std::string TFakeWorld::TourneyLobbyPacket(int Lang) {
  return "{\"Command\":\"TournamentLobby\",\"Lang\":" + std::to_string(Lang) + "}";
}
std::string TFakeWorld::PlayerNotesPacket(const std::string& Player) {
  return "{\"Command\":\"PlayerNotes\",\"Player\":" + JSONEscape(Player) + "}";
}
void TFakeWorld::SendChat(const std::string& Table, const std::string& TT, const std::string& Color,
                          const std::vector<std::string>& Speaker, const std::vector<std::string>& Text,
                          const std::string& Title) {
  // Only the first speaker and first text are recorded, or blanks if the lists are empty, so
  // differences between the later entries do not show.
  Calls.push_back("Chat|" + TT + Table + "|" + Color + "|" + (Speaker.empty() ? "" : Speaker[0]) + "|" +
                  (Text.empty() ? "" : Text[0]) + "|" + Title);
}
void TFakeWorld::SendLobbyChat(const std::string& Player, const std::string& Text, const std::string& Color,
                               const std::string& Title) {
  Calls.push_back("LobbyChat|" + Player + "|" + Text + "|" + Color + "|" + Title);
}
void TFakeWorld::SendPlayerMessage(const std::string& Player, const std::string& Title, const std::string& Text) {
  Calls.push_back("PlayerMessage|" + Player + "|" + Title + "|" + Text);
}
void TFakeWorld::SendFullLogins(TSessionPort& S) {
  Calls.push_back("FullLogins|" + S.ID());
  // The stage changes on the session itself, so later code sees the full list as sent;
  // RefreshLogins leaves it alone.
  S.SetLogStage(2);
}
void TFakeWorld::RefreshLogins(TSessionPort& S) { Calls.push_back("RefreshLogins|" + S.ID()); }
void TFakeWorld::NewLogin(TSessionPort& S) { Calls.push_back("NewLogin|" + S.Player()); }
void TFakeWorld::NewLogout(TSessionPort& S, bool SessionEnds) {
  // A logout that does not end the session reads "NewLogout|Ann|handover", one that does just
  // "NewLogout|Ann".
  Calls.push_back("NewLogout|" + S.Player() + (SessionEnds ? "" : "|handover"));
}
std::shared_ptr<TSessionPort> TFakeWorld::PlayerSession(const std::string& Player, const std::string& ExceptID) {
  for (auto& s : Sessions)
    if (!Player.empty() && SameText(s->Player(), Player) && s->ID() != ExceptID) return s;
  return nullptr;
}

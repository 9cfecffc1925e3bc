/*
 * Supplies the session tests with fake tables that record what is queued to them, and with
 * sessions whose texts really cross a socket pair. Fake tables take commands and history under a
 * mutex and hand back copies, so a test can read while another thread adds. TTestSession lists a
 * session and drains its queue, whereas TTestConn feeds frames to PlayerExecute. The helpers at
 * the end check and cut up the JSON that comes out.
 */
#include "server/players/session/tests/support/session_test_support.h"

#include <cstdio>
#include <fstream>

#include "platform/net/connection.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/players/front/connection_admission.h"
#include "server/players/session/player_execute.h"
#include "shared/json_text.h"
#include "shared/text_case.h"
#include <iterator>

// Seats count from 1, leaving 0 for a player who is not seated: with Seated {"Ann", "Bob"}, "bob"
// gives 2, as case is ignored.
int TFakeRingTable::PlayerToSeat(std::string_view Name) const {
  for (size_t i = 0; i < Seated.size(); ++i)
    if (SameText(Seated[i], Name)) return static_cast<int>(i) + 1;
  return 0;
}

int TFakeRingTable::WaitPosition(std::string_view Name) const {
  for (size_t i = 0; i < Waiting.size(); ++i)
    if (SameText(Waiting[i], Name)) return static_cast<int>(i) + 1;
  return 0;
}

void TFakeRingTable::QueueAdd(std::string_view Packet) {
  std::lock_guard l(mu);
  commands_.emplace_back(Packet);
}

void TFakeRingTable::HandHistory(std::string_view Text) {
  std::lock_guard l(mu);
  history_.emplace_back(Text);
}

std::vector<std::string> TFakeRingTable::Commands() const {
  // The copy is made while the lock is held; a reference would let the caller read the vector
  // during a QueueAdd.
  std::lock_guard l(mu);
  return commands_;
}

std::vector<std::string> TFakeRingTable::History() const {
  std::lock_guard l(mu);
  return history_;
}

// Players follows Seated, but the other counts and limits are fixed: Waiting stays 0 even when the
// Waiting list holds names.
std::string TFakeRingTable::GetLobbyPacket(int Lang) const {
  return "ID=\"" + ID + "\"\nGame=\"Game" + std::to_string(Lang) +
         "\"\nGameIndex=1\nPrimary=\"Yes\"\nSeats=10\nStartCode=\"No\"\nStakesLo=1\nStakesHi=2\nAnte=0\n"
         "BuyinMin=20\nBuyinMax=200\nPlayers=" +
         std::to_string(Seated.size()) + "\nWaiting=0\nPassword=\"No\"\nVisPerm=\"\"";
}

void TFakeSessionTourneyTable::QueueAdd(std::string_view Packet) {
  std::lock_guard l(mu);
  commands_.emplace_back(Packet);
}

void TFakeSessionTourneyTable::HandHistory(std::string_view Text) {
  std::lock_guard l(mu);
  history_.emplace_back(Text);
}

std::vector<std::string> TFakeSessionTourneyTable::History() const {
  std::lock_guard l(mu);
  return history_;
}

std::vector<std::string> TFakeSessionTourneyTable::Commands() const {
  std::lock_guard l(mu);
  return commands_;
}

TFakeTournament::TFakeTournament(std::string id, int tables) : ID(std::move(id)) {
  for (int i = 0; i < tables; ++i) Tables.push_back(std::make_shared<TFakeSessionTourneyTable>());
}

std::shared_ptr<TTourneyTableIntf> TFakeTournament::GetTable(int n) const {
  // Table numbers run from 1 to the table count, so 0, negative and too large numbers give null
  // instead of indexing outside the vector.
  if (n < 1 || n > static_cast<int>(Tables.size())) return nullptr;
  return Tables[static_cast<size_t>(n - 1)];
}

std::string TFakeTournament::SeatedTable(std::string_view Name) const {
  for (auto& [p, n] : Seated)
    if (SameText(p, Name)) return ID + " - Table " + std::to_string(n);
  return {};
}

int TFakeTournament::IsSeated(std::string_view Name, int TNum) const {
  // TNum 0 matches any table. For a player at table 3, TNum 0 or 3 gives 3 and TNum 2 gives 0.
  for (auto& [p, n] : Seated)
    if (SameText(p, Name) && (TNum == 0 || TNum == n)) return n;
  return 0;
}

int TFakeTournament::WaitPosition(std::string_view Name) const {
  for (size_t i = 0; i < Registered.size(); ++i)
    if (SameText(Registered[i], Name)) return static_cast<int>(i) + 1;
  return 0;
}

bool TFakeTournament::PlayerPaid(std::string_view Name) const {
  for (auto& p : Paid)
    if (SameText(p, Name)) return true;
  return false;
}

std::string TFakeTournament::GetLobbyPacket(int Lang) const {
  std::string out;
  for (const char* k : {"ID", "SnG", "Shootout", "Game", "GameIndex", "Primary", "Buyin", "EntryFee", "Ticket",
                        "Rebuy", "Reentry", "TS", "PreReg", "Reg", "Max", "Starts", "StartMin", "StartTime",
                        "StartCode", "Running", "Tables", "Password", "VisPerm"}) {
    // ID and Game are quoted texts and the remaining keys get a plain 0. With Lang 2, Game becomes
    // "G2", which shows the language asked for.
    std::string v = std::string(k) == "ID" ? "\"" + ID + "\"" : std::string(k) == "Game" ? "\"G" + std::to_string(Lang) + "\"" : "0";
    out += std::string(k) + "=" + v + "\n";
  }
  return out;
}

std::string TFakeTournament::GetInfoPacket(std::string_view Table, int Lang) const {
  return "Command=\"TableInfo\"\nTable=\"" + std::string(Table) + "\"\nType=\"T\"\nDesc=\"Info" +
         std::to_string(Lang) + "\"";
}

TTestSession::TTestSession(std::string Player, int Language, std::string IP) {
  Context = std::make_unique<TConnContext>(*Pair.Server, TListenerKind::lkWS, 1);
  Pair.Server->EnableWake();
  Link = std::make_shared<TSessionLink>(Context.get());
  // The link is shared: the context and the session hold the same one, so detaching it in the
  // destructor reaches both.
  Context->Session = Link;
  ID = GlobalVar.NextSessionID();
  S = new TPlayerSession(Link, ID, IP, "");
  S->SetLanguage(Language);
  S->SetPlayer(std::move(Player));
  PlayerSessions().AddKeyObject(ID, S);
}

TTestSession::~TTestSession() {
  // Detached before the session leaves the list, because Context is destroyed with this object
  // while others may still hold the session or the link.
  Link->Detach();
  PlayerSessions().RemoveKey(ID);
}

std::vector<std::string> TTestSession::Drain() {
  std::vector<std::string> out;
  // Looked up by ID rather than through S, which dangles once the list has let the session go. The
  // handle also keeps it alive during the loop.
  auto h = PlayerSessions().GetKeyObject<TPlayerSession>(ID);
  if (!h) return out;
  while (h->QueueCount() > 0) {
    // A failed send ends the loop; there would be no text to read for it.
    if (!h->QueueSend()) break;
    out.push_back(Pair.ReadText());
  }
  return out;
}

void TTestSession::Disconnect() {
  S->SetStatus("Discon");
  // One millisecond past the empty time, so the value differs from a default TDateTime.
  S->SetDisconnected(TDateTime{} + std::chrono::milliseconds(1));
  S->SetConnection(nullptr);
}

void ClearSessionWorld() {
  PlayerSessions().Clear(true);
  RingGameList().Clear(true);
  TournamentList().Clear(true);
}

bool PythonParsesJSON(const std::string& Text) {
  // mkstemp writes the unique name over the X characters, so this must be a writable array and not
  // a literal.
  char path[] = "/tmp/dv_json_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  {
    // The stream closes at the end of this block, which flushes the text before python3 opens the
    // file.
    std::ofstream f(path, std::ios::binary);
    f << Text;
  }
  close(fd);
  std::string cmd = std::string("python3 -m json.tool ") + path + " >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  std::remove(path);
  // False also comes back when python3 cannot be run, so a failure does not prove the text
  // invalid.
  return rc == 0;
}

std::string JSONUnquoted(const std::string& Text) {
  // JSONEscape answers with the surrounding quotes, and the first and last characters are dropped:
  // a"b becomes "a\"b" and then a\"b.
  std::string q = JSONEscape(Text);
  return q.substr(1, q.size() - 2);
}

// Scans once, tracking brace depth and whether it is inside a string, so braces in texts do not
// count: [{"a":"}"},{"b":1}] gives two objects. An inner object stays part of its outer one.
std::vector<std::string> JSONObjectsOf(const std::string& ArrayText) {
  std::vector<std::string> out;
  int depth = 0;
  bool inStr = false;
  size_t start = 0;
  for (size_t i = 0; i < ArrayText.size(); ++i) {
    char c = ArrayText[i];
    if (inStr) {
      // Steps over the escaped character, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inStr = false;
      continue;
    }
    if (c == '"') inStr = true;
    else if (c == '{') {
      if (depth++ == 0) start = i;
    } else if (c == '}') {
      if (--depth == 0) out.push_back(ArrayText.substr(start, i - start + 1));
    }
  }
  return out;
}

std::string ReadWholeFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// pair is declared before ctx and therefore built first, so pair.Server exists when the context
// takes it.
TTestConn::TTestConn() : ctx(std::make_unique<TConnContext>(*pair.Server, TListenerKind::lkWS, 1)) {
  TConnectRec::Create(ctx.get(), "", "10.0.0.9", "", false, false);
}

TTestConn::~TTestConn() {
  // A pass may already have finished the connection; the check keeps it from being disconnected a
  // second time.
  if (!ctx->Done) PlayerDisconnect(*ctx);
}

bool TTestConn::Pass(const std::string& json) {
  pair.SendText(json);
  return PlayerExecute(*ctx);
}

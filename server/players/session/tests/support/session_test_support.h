// Fixtures for the session tests: fake ring tables, tournaments and
// tournament tables with plain public fields, and sessions on real socket
// pairs, listed in PlayerSessions, whose queued texts a test drains through
// the connection thread's own send step and reads on the client side.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/tests/support/tournament_stub.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/tests/support/socket_pair.h"
#include "server/players/session/player_session.h"
#include "server/players/session/ring_table_intf.h"

// Fields are set before the table is listed and then only read, except the
// recorded commands and history (guarded by mu).
class TFakeRingTable : public TRingTableIntf {
 public:
  explicit TFakeRingTable(std::string id) : ID(std::move(id)) {}
  std::string GameID() const override { return ID; }
  TRingStatus GameStatus() const override { return Status; }
  std::string Password() const override { return Pass; }
  int Players() const override { return static_cast<int>(Seated.size()); }
  bool AutoStart() const override { return false; }
  std::string Validate() const override { return {}; }
  void StartGame(std::string_view) override {}
  void StopGameNow(std::string_view) override {}
  int PlayerToSeat(std::string_view Name) const override;
  int WaitPosition(std::string_view Name) const override;
  int WaitLanguage(std::string_view) const override { return 0; }
  bool IsDupeIP(std::string_view) const override { return DupeIP; }
  bool StraddleOk() const override { return Straddle; }
  bool IsPlayerStraddled(std::string_view) const override { return Straddled; }
  bool FullTable() const override { return Full; }
  void QueueAdd(std::string_view Packet) override;
  std::string GetTablePacket() const override { return TablePacket; }
  std::string GetPlayerPacket() const override { return PlayerPacket; }
  std::string GetWaitPacket() const override { return WaitPacket; }
  std::string GetBalancePacket() const override { return BalancePacket; }
  std::string GetLobbyPacket(int Lang) const override;
  std::string GetInfoPacket(int) const override { return InfoPacket; }
  std::string GetStakesBanner() const override { return Stakes; }
  std::string GetHandNumber() const override { return Hand; }
  void HandHistory(std::string_view Text) override;
  std::string PermPlay() const override { return {}; }
  std::string PermObserve() const override { return {}; }
  std::string PermPlayerChat() const override { return {}; }
  std::string PermObserverChat() const override { return {}; }
  int StartCode() const override { return Code; }
  bool PrivateGame() const override { return Private; }
  bool AllowDupeIPs() const override { return DupeIPs; }
  bool StartByCode() override {
    if (Status != rsWaiting) return false;
    Status = rsRunning;
    return true;
  }
  int StartMin() const override { return 2; }
  bool PrimaryCurrency() const override { return Primary; }
  TMoney MinChip() const override { return 100; }
  std::string GraphicID() const override { return "felt"; }
  std::string TableColorOn() const override { return ""; }
  std::string TableColorOff() const override { return "#000000"; }
  std::string ShortType() const override { return "holdem"; }
  std::string ShortLimit() const override { return "no"; }
  std::string ShortMix() const override { return ""; }
  std::string CurrentGame() const override { return "No Limit Hold'em"; }
  TMoney CapLimit() const override { return 0; }

  std::vector<std::string> Commands() const;
  std::vector<std::string> History() const;

  std::string ID;
  TRingStatus Status = rsRunning;
  std::vector<std::string> Seated, Waiting;
  bool Straddle = false, Straddled = false, Full = false, Primary = true;
  bool Private = false, DupeIPs = false, DupeIP = false;
  int Code = 0;
  std::string Pass;
  std::string TablePacket, PlayerPacket, WaitPacket, BalancePacket, InfoPacket, Stakes = "1/2", Hand;

 private:
  mutable std::mutex mu;
  std::vector<std::string> commands_, history_;
};

// Named apart from the tournaments' own TFakeTourneyTable: the tournament
// tests link this support too, and one name for two classes would break the
// one-definition rule.
class TFakeSessionTourneyTable : public TTourneyTableIntf {
 public:
  void QueueAdd(std::string_view Packet) override;
  std::string GetTablePacket() const override { return TablePacket; }
  std::string GetHandNumber() const override { return Hand; }
  std::string GetStakesBanner() const override { return "10/20"; }
  int Players(bool) const override { return PlayerCount; }
  void HandHistory(std::string_view Text) override;
  std::string ShortType() const override { return "holdem"; }
  std::string ShortLimit() const override { return "no"; }
  std::string CurrentGame() const override { return "No Limit Hold'em"; }
  std::string GraphicID() const override { return "felt"; }
  bool OnBreak() const override { return false; }
  bool OnSync() const override { return false; }
  std::vector<std::string> History() const;
  std::vector<std::string> Commands() const;

  std::string TablePacket, Hand;
  int PlayerCount = 0;

 private:
  mutable std::mutex mu;
  std::vector<std::string> history_, commands_;
};

class TFakeTournament : public TTournamentStub {
 public:
  explicit TFakeTournament(std::string id, int tables = 1);
  std::string GameID() const override { return ID; }
  TTrnyStatus GameStatus() const override { return Status; }
  std::string Password() const override { return {}; }
  std::shared_ptr<TTourneyTableIntf> GetTable(int n) const override;
  int GetTableCount() const override { return static_cast<int>(Tables.size()); }
  std::string SeatedTable(std::string_view Name) const override;
  int IsSeated(std::string_view Name, int TNum) const override;
  int WaitPosition(std::string_view Name) const override;
  bool PlayerPaid(std::string_view Name) const override;
  std::string GetLobbyPacket(int Lang) const override;
  std::string GetInfoPacket(std::string_view Table, int Lang) const override;
  std::string GetPlayerPacket() const override { return PlayerPacket; }
  bool PrimaryCurrency() const override { return Primary; }
  TMoney BuyIn() const override { return Buy; }
  TMoney EntryFee() const override { return Fee; }

  std::string ID;
  TTrnyStatus Status = tsRegistering;
  std::vector<std::shared_ptr<TFakeSessionTourneyTable>> Tables;
  std::vector<std::pair<std::string, int>> Seated;  // player, table number
  std::vector<std::string> Registered, Paid;
  std::string PlayerPacket;
  bool Primary = true;
  TMoney Buy = 0, Fee = 0;
};

// One session on a socket pair, listed in PlayerSessions.
class TTestSession {
 public:
  TTestSession(std::string Player, int Language, std::string IP = "10.0.0.1");
  ~TTestSession();
  TTestSession(const TTestSession&) = delete;
  TTestSession& operator=(const TTestSession&) = delete;

  // Sends the queued texts through the connection thread's send step and
  // answers them as the client received them.
  std::vector<std::string> Drain();
  // Marks the session disconnected, as PlayerDisconnect does.
  void Disconnect();

  TSocketPair Pair;
  std::unique_ptr<TConnContext> Context;
  TSessionLinkPtr Link;
  std::string ID;
  TPlayerSession* S = nullptr;  // owned by PlayerSessions
};

// A bare player connection on a socket pair with its admission record, as
// the listener hands it to the execute pass: Pass sends one text frame from
// the client side and runs one pass. A connection not yet done disconnects
// when it goes.
struct TTestConn {
  TTestConn();
  ~TTestConn();
  TTestConn(const TTestConn&) = delete;
  TTestConn& operator=(const TTestConn&) = delete;
  bool Pass(const std::string& json);

  TSocketPair pair;
  std::unique_ptr<TConnContext> ctx;
};

// Empties the session, ring-game and tournament lists.
void ClearSessionWorld();
// Parses a JSON text with python3 -m json.tool; true when it is valid.
bool PythonParsesJSON(const std::string& Text);

// A text as it stands inside a JSON string literal (escaped, no quotes).
std::string JSONUnquoted(const std::string& Text);
// The objects of a JSON array of flat objects, each as its text.
std::vector<std::string> JSONObjectsOf(const std::string& ArrayText);
// A file's whole text ("" when unreadable).
std::string ReadWholeFile(const std::string& Path);

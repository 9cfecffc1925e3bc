// Recording doubles of the two protocol ports: a session that keeps every
// packet, message and call it gets, and a world of ring games and
// tournaments described by plain facts that records every table command.
// Used by the handler tests and the dispatcher's fuzz harness.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/players/session/protocol_ports.h"

// Test state lives in public fields, and most of the short port methods just read or write them,
// so a test can stage a session before a message and inspect the same fields afterwards. The
// session keeps what it is sent in Out and other effects in Calls, while the world answers
// look-ups from its maps and flags and keeps table commands in Queued. The world holds sessions by
// shared pointer, so the session a handler acts on can also be one it finds through
// SessionSnapshot. The inline methods take no lock.
class TFakeSession : public TSessionPort {
 public:
  explicit TFakeSession(std::string AID = "00000001", std::string AIP = "10.0.0.1");

  // What it was sent, in order: each packet as its JSON text, each other call
  // as "Name|arg|arg".
  std::vector<std::string> Out;
  // InitSitWait and LoadSeated take no arguments, so their entries are the bare name with no bar.
  std::vector<std::string> Calls;
  // Only the packets whose Command is Command.
  std::vector<std::string> Packets(const std::string& Command) const;
  // back() on an empty vector is undefined, so an empty record answers "" first. A test that must
  // tell silence from an empty text checks Out.empty().
  std::string LastOut() const { return Out.empty() ? "" : Out.back(); }
  bool Called(const std::string& Prefix) const;

  // proxy, seed and reconKey have a getter but no setter of their own, so a test writes the fields
  // directly.
  std::string id, ip, proxy, pc, player, reconKey = "RECONKEY0123456789AB", seed, playerKey, realName, location;
  std::string reconnectionIP = "10.0.0.9";
  int lang = 0;
  int64_t lastPNum = 0, packetsIn = 0;
  // There is no getter for this or for packetsIn; a test reads the fields to see what the handlers
  // stored.
  int logStage = 0;
  // disconnected has a getter but no setter here: a test assigns it to stage a dropped session.
  TDateTime lastAction{}, disconnected{}, loggedIn{};
  std::string currentRing, currentTourney, currentSnG;
  TStringList settings;
  bool dupeIP = false, dupePC = false, seated = false, listed = true, closed = false;
  std::string playerChatRefusal, observerChatRefusal;
  std::set<std::string> open;  // "R|Table 1", "T|Sunday - Table 2": tables in the open list
  // A mutex can be neither copied nor moved, which makes the session the same; it is shared by
  // pointer instead.
  std::mutex lock;

  std::string ID() const override { return id; }
  std::string IP() const override { return ip; }
  std::string ProxyIP() const override { return proxy; }
  std::string PC() const override { return pc; }
  void SetPC(const std::string& v) override { pc = v; }
  int Language() const override { return lang; }
  void SetLanguage(int v) override { lang = v; }
  std::string Player() const override { return player; }
  std::string ReconKey() const override { return reconKey; }
  std::string Seed() const override { return seed; }
  int64_t LastPNum() const override { return lastPNum; }
  void SetLastPNum(int64_t v) override { lastPNum = v; }
  void SetPacketsIn(int64_t v) override { packetsIn = v; }
  void IncPacketsIn() override { ++packetsIn; }
  TDateTime LastAction() const override { return lastAction; }
  void SetLastAction(TDateTime v) override { lastAction = v; }
  TDateTime Disconnected() const override { return disconnected; }
  void SetLogStage(int v) override { logStage = v; }
  void SetCurrentRingGame(const std::string& v) override { currentRing = v; }
  void SetCurrentTournament(const std::string& v) override { currentTourney = v; }
  void SetCurrentSitNGo(const std::string& v) override { currentSnG = v; }
  void SetLogin(const TLoginFields& f) override;
  // Clears the player name alone. The other fields, such as realName, location and playerKey, keep
  // their values after a logout.
  void ClearLogin() override { player.clear(); }
  TStringList ClientSettings() const override { return settings; }
  void SetClientSettings(const TStringList& v) override { settings = v; }
  // Hands out the real mutex by reference. std::mutex is not recursive, so a caller that holds it
  // must not lock it again on the same thread.
  std::mutex& PlayerLock() override { return lock; }

  void SendPacket(const TStringList& Packet) override;
  void SendJSON(const std::string& Json) override;
  void SendMessage(const std::string& Title, const std::string& Msg, const std::string& Table,
                   const std::string& TT) override;
  void SendLoginError(const std::string& Error) override;
  void SendValidation() override;
  void BadPassword(const std::string& Game, const std::string& TT, bool Local) override;
  void SendKillMessage(const std::string& Msg) override;
  void WriteKillMessage(const std::string& Msg) override;
  void CloseSocket() override;
  void RemoveFromSessions() override;
  std::string ReconnectionIP() const override { return reconnectionIP; }
  void BindReconnection() override;
  void RefuseReconnection(const std::string& Msg) override;
  void OpenTable(const std::string& Table, const std::string& TT) override;
  void CloseTable(const std::string& Table, const std::string& TT) override;
  bool IsTableOpen(const std::string& Table, const std::string& TT) const override {
    // The type goes first: IsTableOpen("Table 1", "R") looks for "R|Table 1", so a ring table and
    // a tournament table of one name stay apart. The match is exact, including case.
    return open.count(TT + "|" + Table) > 0;
  }
  // One flag answers for whatever table is asked about; a test that needs different answers per
  // table cannot get them from here.
  bool IsSeated(const std::string&, const std::string&) override { return seated; }
  std::string AllowPlayerChat(const std::string&, const std::string&, const std::string&) override {
    // The arguments are ignored and the preset text is returned as it stands, which is empty until
    // a test fills it.
    return playerChatRefusal;
  }
  std::string AllowObserverChat(const std::string&, const std::string&, const std::string&) override {
    return observerChatRefusal;
  }
  bool IsDupeIP() override { return dupeIP; }
  bool IsDupePC() override { return dupePC; }
  void InitSitWait() override { Calls.push_back("InitSitWait"); }
  // An empty JSON array whatever the state: setting seated to true does not make a table appear
  // here or in GetWaiting.
  std::string GetSitting() override { return "[]"; }
  std::string GetWaiting() override { return "[]"; }
  void LoadSeated() override { Calls.push_back("LoadSeated"); }
  bool LoadRingTable(const std::string& ID, std::function<void()> Then) override;
  bool LoadTourneyTable(const std::string& Name, std::function<void()> Then) override;
};

// A test fills Rings, Tourneys and Sessions before it sends a message, then reads Queued, Calls
// and the counters. The inline answers come from single flags or constants and do not look into
// the maps.
class TFakeWorld : public TProtocolWorld {
 public:
  struct TRing {
    TRingFacts Facts;
    std::map<std::string, int> Waiting, Seated;  // player -> position / seat
  };
  struct TTourney {
    TTourneyFacts Facts;
    std::map<std::string, int> Waiting;
    std::map<std::string, std::string> SeatedTable;
    bool UnregLogout = true;
  };
  // An ordered map: a walk over it goes by key, not by the order in which a test added the games,
  // and keys are matched with case.
  std::map<std::string, TRing> Rings;
  std::map<std::string, TTourney> Tourneys;
  std::vector<std::shared_ptr<TSessionPort>> Sessions;
  // "R|<id>|<command>", "T|<id>|<command>", "TT|<id>|<n>|<command>".
  std::vector<std::string> Queued;
  std::vector<std::string> Calls;
  // Walks of the ring list and per-player look-ups on a ring table.
  int RingWalks = 0, RingPlayerLookups = 0;

  std::vector<std::string> RingIDs() override;
  std::optional<TRingFacts> Ring(const std::string& ID) override;
  void RingQueue(const std::string& ID, const std::string& Command) override;
  // The same answer for every ring and player, and it leaves RingPlayerLookups alone.
  bool RingIsDupeIP(const std::string&, const std::string&) override { return ringDupeIP; }
  int RingWaitPosition(const std::string& ID, const std::string& Player) override;
  // The constant 3 differs from the 2 of TourneyWaitLanguage, so the number shows which of the two
  // was asked.
  int RingWaitLanguage(const std::string&, const std::string&) override {
    ++RingPlayerLookups;
    return 3;
  }
  int RingPlayerToSeat(const std::string& ID, const std::string& Player) override;
  bool RingStartByCode(const std::string& ID) override;
  std::vector<std::string> TourneyIDs() override;
  std::optional<TTourneyFacts> Tourney(const std::string& ID) override;
  void TourneyQueue(const std::string& ID, const std::string& Command) override;
  bool TourneyTableQueue(const std::string& ID, int TableNum, const std::string& Command) override;
  int TourneyWaitPosition(const std::string& ID, const std::string& Player) override;
  int TourneyWaitLanguage(const std::string&, const std::string&) override { return 2; }
  std::string TourneySeatedTable(const std::string& ID, const std::string& Player) override;
  bool TourneyUnregLogout(const std::string& ID) override;
  void TourneyStartByCode(const std::string& ID) override;
  std::string TableInfoPacket(const std::string& Table, const std::string& TT, int Lang) override;
  std::string PlayerInfoPacket(const std::string& Game, const std::string& TT) override;
  std::string WaitingPacket(const std::string& Game, const std::string& TT) override;
  std::string RingLobbyPacket(int Lang) override;
  std::string TourneyLobbyPacket(int Lang) override;
  std::string PlayerNotesPacket(const std::string& Player) override;
  // The currency picks the field and the name is ignored: with inPlay 500 and inPlay2 70, Primary
  // true gives 500 and false gives 70.
  TMoney RingGamesInPlay(const std::string&, bool Primary) override { return Primary ? inPlay : inPlay2; }
  void SendChat(const std::string& Table, const std::string& TT, const std::string& Color,
                const std::vector<std::string>& Speaker, const std::vector<std::string>& Text,
                const std::string& Title) override;
  void SendLobbyChat(const std::string& Player, const std::string& Text, const std::string& Color,
                     const std::string& Title) override;
  void SendPlayerMessage(const std::string& Player, const std::string& Title, const std::string& Text) override;
  void SendFullLogins(TSessionPort& S) override;
  void RefreshLogins(TSessionPort& S) override;
  void NewLogin(TSessionPort& S) override;
  void NewLogout(TSessionPort& S, bool SessionEnds) override;
  std::shared_ptr<TSessionPort> PlayerSession(const std::string& Player, const std::string& ExceptID) override;
  // Returns a copy of the list, so a caller can walk it while Sessions changes, and its shared
  // pointers keep the sessions alive meanwhile.
  std::vector<std::shared_ptr<TSessionPort>> SessionSnapshot() override { return Sessions; }

  bool ringDupeIP = false;
  // Not derived from Rings: a test that seats players with chips must set these totals itself.
  TMoney inPlay = 0, inPlay2 = 0;
};

// The two seams the client-message handlers work through.
//
// TSessionPort is the one session a message arrived on: its fields, its
// senders and its table lists. TProtocolWorld is everything outside it: the
// ring games, tournaments and tournament tables (read, and sent table
// commands), the other sessions, the lobby and logins lists.
//
// The handlers (protocol_handlers.h) know nothing else of the session object
// or of the game objects, so the same code runs against the real session and
// tables in the service and against recording doubles in the unit tests and
// the dispatcher's fuzz harness.
//
// Thread safety: a port is used by one connection thread at a time (the
// thread that handles the session's message, or the timer's sweep holding
// the session's PlayerLock). Each method takes whatever lock its object
// needs; none is held across calls. The world is shared by every connection
// thread: each of its methods is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/core/money.h"
#include "server/core/ring_game_services.h"
#include "server/core/time_text.h"
#include "server/core/tournament_services.h"
#include "shared/string_list.h"

// What a login writes into the session (all at once, under its PlayerLock).
struct TLoginFields {
  std::string Player, RealName, Location, Seed, PlayerKey;
  TDateTime LoggedIn{};
};

class TSessionPort {
 public:
  virtual ~TSessionPort() = default;

  // The session's row in the sessions window changed. The default queues a
  // "Ref" at once; the live session sets its flag for the window's
  // once-a-second pass instead, so no message takes a global lock for it.
  virtual void MarkChanged() const;

  // ---- Fields (each under the session lock).
  virtual std::string ID() const = 0;
  virtual std::string IP() const = 0;
  virtual std::string ProxyIP() const = 0;
  virtual std::string PC() const = 0;
  virtual void SetPC(const std::string& PC) = 0;
  virtual int Language() const = 0;
  virtual void SetLanguage(int Slot) = 0;
  virtual std::string Player() const = 0;  // "" before login
  virtual std::string ReconKey() const = 0;
  virtual std::string Seed() const = 0;
  virtual int64_t LastPNum() const = 0;
  virtual void SetLastPNum(int64_t PNum) = 0;
  virtual void SetPacketsIn(int64_t Count) = 0;
  virtual void IncPacketsIn() = 0;
  virtual TDateTime LastAction() const = 0;
  virtual void SetLastAction(TDateTime When) = 0;
  virtual TDateTime Disconnected() const = 0;  // epoch while connected
  virtual void SetLogStage(int Stage) = 0;
  virtual void SetCurrentRingGame(const std::string& ID) = 0;
  virtual void SetCurrentTournament(const std::string& ID) = 0;
  virtual void SetCurrentSitNGo(const std::string& ID) = 0;
  virtual void SetLogin(const TLoginFields& Fields) = 0;
  // Forgets the player (the session stays, as a guest).
  virtual void ClearLogin() = 0;
  virtual TStringList ClientSettings() const = 0;
  virtual void SetClientSettings(const TStringList& Lines) = 0;
  // Held by whole operations on the session (login, logout, reconnect,
  // expiry). Taken before the session list and before the session lock.
  virtual std::mutex& PlayerLock() = 0;

  // ---- Senders. Queued unless said otherwise.
  virtual void SendPacket(const TStringList& Packet) = 0;
  // A message already joined into one JSON object (lobby lists, cached
  // game packets); like SendPacket, nothing for "" or while disconnected.
  virtual void SendJSON(const std::string& Json) = 0;
  virtual void SendMessage(const std::string& Title, const std::string& Msg, const std::string& Table,
                           const std::string& TT) = 0;
  virtual void SendLoginError(const std::string& Error) = 0;
  virtual void SendValidation() = 0;
  virtual void BadPassword(const std::string& Game, const std::string& TT, bool Local) = 0;
  // Written at once; 1 s later the session leaves the list and its socket
  // closes. Nothing while disconnected.
  virtual void SendKillMessage(const std::string& Msg) = 0;
  // Writes the kill message at once, without the wait or the removal
  // (the sweeps write every message first, wait once, then end each).
  virtual void WriteKillMessage(const std::string& Msg) = 0;
  // Closes the socket (no message); errors ignored.
  virtual void CloseSocket() = 0;
  // Leaves PlayerSessions (freed by the last holder).
  virtual void RemoveFromSessions() = 0;

  // ---- Reconnect: the connection that asked to take this session over.
  virtual std::string ReconnectionIP() const = 0;
  // Binds the asking connection (Connection = it, Reconnection cleared, its
  // record gets the ID, queue emptied, Status "Ok", Disconnected 0).
  virtual void BindReconnection() = 0;
  // Refuses the asking connection only: kill message Msg written on it, 1 s,
  // that connection closed. The session keeps its own connection and seats.
  virtual void RefuseReconnection(const std::string& Msg) = 0;

  // ---- Tables in the client and at the games.
  virtual void OpenTable(const std::string& Table, const std::string& TT) = 0;
  virtual void CloseTable(const std::string& Table, const std::string& TT) = 0;
  // The table is in the session's open list (TT "R" or "T").
  virtual bool IsTableOpen(const std::string& Table, const std::string& TT) const = 0;
  virtual bool IsSeated(const std::string& Table, const std::string& TT) = 0;
  virtual std::string AllowPlayerChat(const std::string& Acct, const std::string& Table, const std::string& TT) = 0;
  virtual std::string AllowObserverChat(const std::string& Acct, const std::string& Table, const std::string& TT) = 0;
  virtual bool IsDupeIP() = 0;
  virtual bool IsDupePC() = 0;
  virtual void InitSitWait() = 0;
  virtual std::string GetSitting() = 0;
  virtual std::string GetWaiting() = 0;
  virtual void LoadSeated() = 0;
  // LoadTable with the ring game's own values (Table = its ID), or with the
  // tournament table's (Table = its name); false when it is gone. The
  // answer goes out once the table's snapshot can be read without waiting
  // for the table's thread (at once, or from that thread), then `Then` runs
  // there: the caller waits for nothing.
  virtual bool LoadRingTable(const std::string& ID, std::function<void()> Then) = 0;
  virtual bool LoadTourneyTable(const std::string& TableName, std::function<void()> Then) = 0;
};

// A ring game as the handlers check it, read in one go.
struct TRingFacts {
  TRingStatus Status = rsClosed;
  std::string PermPlay, PermObserve, PermPlayerChat, PermObserverChat;
  bool PrivateGame = false;
  std::string Password;
  bool AllowDupeIPs = false;
  bool StraddleOk = false;
  int StartCode = 0;
  bool Primary = true;
};

// A tournament as the handlers check it.
struct TTourneyFacts {
  TTrnyStatus Status = tsClosed;
  bool PreRegPeriod = false;
  std::string PermRegister, PermObserve, PermUnregister;
  bool PrivateGame = false;
  std::string Password;
  int TableCount = 0;
  int StartCode = 0;
  int WaitCount = 0;
  bool HasRebuys = false;  // has rebuy levels
  bool AddOnPeriod = false;
  bool RebuyPeriod = false;
  bool CanResign = false;
  TMoney BuyIn = 0, EntryFee = 0;
  bool TicketRequired = false, TicketFunded = false;
  std::string Ticket;
  bool Primary = true;
  std::string PlayerCounts = "[]";  // raw JSON
};

class TProtocolWorld {
 public:
  virtual ~TProtocolWorld() = default;

  // ---- Ring games (RingGameList).
  virtual std::vector<std::string> RingIDs() = 0;  // key order
  virtual std::optional<TRingFacts> Ring(const std::string& ID) = 0;
  virtual void RingQueue(const std::string& ID, const std::string& Command) = 0;
  virtual bool RingIsDupeIP(const std::string& ID, const std::string& IP) = 0;
  virtual int RingWaitPosition(const std::string& ID, const std::string& Player) = 0;
  virtual int RingWaitLanguage(const std::string& ID, const std::string& Player) = 0;
  virtual int RingPlayerToSeat(const std::string& ID, const std::string& Player) = 0;
  // Status running, banners to the table's watchers; false when not waiting.
  virtual bool RingStartByCode(const std::string& ID) = 0;

  // ---- Tournaments (TournamentList) and their tables.
  virtual std::vector<std::string> TourneyIDs() = 0;
  virtual std::optional<TTourneyFacts> Tourney(const std::string& ID) = 0;
  virtual void TourneyQueue(const std::string& ID, const std::string& Command) = 0;
  // False when the tournament or the table is gone.
  virtual bool TourneyTableQueue(const std::string& ID, int TableNum, const std::string& Command) = 0;
  virtual int TourneyWaitPosition(const std::string& ID, const std::string& Player) = 0;
  virtual int TourneyWaitLanguage(const std::string& ID, const std::string& Player) = 0;
  virtual std::string TourneySeatedTable(const std::string& ID, const std::string& Player) = 0;
  virtual bool TourneyUnregLogout(const std::string& ID) = 0;
  virtual void TourneyStartByCode(const std::string& ID) = 0;

  // ---- Packets of the games and the lobby (Name=Value lines or JSON text).
  virtual std::string TableInfoPacket(const std::string& Table, const std::string& TT, int Lang) = 0;
  virtual std::string PlayerInfoPacket(const std::string& Game, const std::string& TT) = 0;
  virtual std::string WaitingPacket(const std::string& Game, const std::string& TT) = 0;
  virtual std::string RingLobbyPacket(int Lang) = 0;
  virtual std::string TourneyLobbyPacket(int Lang) = 0;
  // The lobby list queued to the session in its language (the live world
  // takes the list the lobby thread keeps, in step with its batches).
  virtual void SendRingLobby(TSessionPort& S) { S.SendJSON(RingLobbyPacket(S.Language())); }
  virtual void SendTourneyLobby(TSessionPort& S) { S.SendJSON(TourneyLobbyPacket(S.Language())); }
  virtual std::string PlayerNotesPacket(const std::string& Player) = 0;
  virtual TMoney RingGamesInPlay(const std::string& Player, bool Primary) = 0;
  // Table chat to the table's watchers, one text per language slot.
  virtual void SendChat(const std::string& Table, const std::string& TT, const std::string& Color,
                        const std::vector<std::string>& Speaker, const std::vector<std::string>& Text,
                        const std::string& Title) = 0;
  virtual void SendLobbyChat(const std::string& Player, const std::string& Text, const std::string& Color,
                             const std::string& Title) = 0;
  // A dialog message to the first session of Player (if any).
  virtual void SendPlayerMessage(const std::string& Player, const std::string& Title, const std::string& Text) = 0;

  // ---- Logins list.
  virtual void SendFullLogins(TSessionPort& S) = 0;  // and LogStage 2
  virtual void RefreshLogins(TSessionPort& S) = 0;
  virtual void NewLogin(TSessionPort& S) = 0;
  // The player of S (if any) leaves the logins list at once; SessionEnds: S
  // is ending, so nothing is announced for it again (false: another player
  // takes it over).
  virtual void NewLogout(TSessionPort& S, bool SessionEnds) = 0;

  // ---- Sessions.
  // The first session of Player in ID order (names without case) other
  // than the session ExceptID, or null.
  virtual std::shared_ptr<TSessionPort> PlayerSession(const std::string& Player, const std::string& ExceptID) = 0;
  virtual std::vector<std::shared_ptr<TSessionPort>> SessionSnapshot() = 0;
};

// The registered world; a world of empty lists until one is registered.
TProtocolWorld& ProtocolWorld();
// REQUIRES: before the service starts (or in a test, with no handler running).
void SetProtocolWorld(std::shared_ptr<TProtocolWorld> World);

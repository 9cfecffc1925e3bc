// TPlayerSession: the server's side of one browser player client, and
// PlayerSessions, the global list of them by session ID.
//
// A session outlives a dropped connection (a Reconnect binds it to a new
// one) and carries the logged-in player, the language slot, the tables the
// client has open, sits at and waits for, and a bounded queue of outgoing
// JSON texts. Game, lobby, logins, admin and timer threads never write to a
// player's socket: they queue texts (SendPacket / SendText / QueueAdd) and the
// connection's own thread sends one per pass (QueueSend). Only the kill
// message, the Ping and the reconnect refusal are written directly.
//
// Queued texts are shared, immutable strings: a broadcast builds its text
// once (once per language slot) and every receiver queues the same text.
//
// Thread safety:
//   - Every accessor below is safe from any thread; the session lock (the
//     DVObject `Lock`, re-entrant reader/writer) guards every F-field: readers
//     take it shared, writers exclusive, and do nothing else.
//   - PlayerLock (public) is held by whole operations on the session (login,
//     logout, disconnect, reconnect, expiry). Lock order: PlayerLock, then the
//     session list's mutex, then the session lock; InitSitWait holds the
//     session lock while it walks the game lists (session lock, list mutex,
//     game lock). The watcher index's mutex comes after the session lock and
//     is never held while a session lock is taken.
//   - No session lock is held while a frame is written (TSessionLink), so
//     QueueAdd never waits behind a slow client's socket.
//   - Only the connection thread takes messages out (QueueNext / QueueSend).
// Invariants: (1) the queue holds at most kSessionQueueMax texts; (2) nothing
// is queued while Disconnected is set; (3) FOpen, FSitting and FWaiting are
// sorted without case and hold no duplicates; (4) the watcher and player-name
// indexes mirror FOpen and FPlayer of every live session.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/core/dv_object.h"
#include "server/core/money.h"
#include "server/core/time_text.h"
#include "server/players/session/session_link.h"
#include "shared/string_list.h"

class DVObjectList;
class TAccountData;

using TSharedText = std::shared_ptr<const std::string>;

inline constexpr int kSessionQueueMax = 500;
// A Ping goes out after more than this many ms without any outgoing message.
inline constexpr uint32_t kSessionPingMs = 20000;

class TRingTableIntf;
class TTournamentIntf;
class TTourneyTableIntf;

class TPlayerSession : public DVObject {
 public:
  // Connection may be null (tests, a session made for a reconnect test).
  TPlayerSession(TSessionLinkPtr C, std::string ID, std::string IP, std::string ProxyIP);
  // Closes a still-connected socket (failures ignored) and leaves the indexes.
  ~TPlayerSession() override;

  // ---- Properties: each reader takes the session lock shared, each writer
  // exclusive.
  TSessionLinkPtr Connection() const;
  // Also binds the session to a non-null Value (TSessionLink::Bind): that
  // connection's passes reach the session through it.
  void SetConnection(TSessionLinkPtr Value);
  TSessionLinkPtr Reconnection() const;
  void SetReconnection(TSessionLinkPtr Value);
  TDateTime Created() const;
  void SetCreated(TDateTime Value);
  std::string CurrentRingGame() const;
  void SetCurrentRingGame(std::string Value);
  std::string CurrentTournament() const;
  void SetCurrentTournament(std::string Value);
  std::string CurrentSitNGo() const;
  void SetCurrentSitNGo(std::string Value);
  TDateTime Disconnected() const;  // TDateTime{} while connected
  void SetDisconnected(TDateTime Value);
  std::string ID() const;  // fixed at creation
  std::string IP() const;
  void SetIP(std::string Value);
  int Language() const;
  void SetLanguage(int Value);
  TDateTime LastAction() const;
  void SetLastAction(TDateTime Value);
  int64_t LastPNum() const;
  void SetLastPNum(int64_t Value);
  std::string Location() const;
  void SetLocation(std::string Value);
  TDateTime LoggedIn() const;  // TDateTime{}: no player logged in
  void SetLoggedIn(TDateTime Value);
  TDateTime LoginsRefresh() const;
  void SetLoginsRefresh(TDateTime Value);
  int LogStage() const;
  void SetLogStage(int Value);
  int64_t PacketsIn() const;
  void SetPacketsIn(int64_t Value);
  void IncPacketsIn();
  int64_t PacketsOut() const;
  void SetPacketsOut(int64_t Value);
  std::string PC() const;
  void SetPC(std::string Value);
  std::string Player() const;
  // Also moves the session in the player-name index.
  void SetPlayer(std::string Value);
  std::string PlayerKey() const;
  void SetPlayerKey(std::string Value);
  std::string ProxyIP() const;
  void SetProxyIP(std::string Value);
  std::string ReconKey() const;
  void SetReconKey(std::string Value);
  std::string RealName() const;
  void SetRealName(std::string Value);
  std::string Seed() const;
  void SetSeed(std::string Value);
  std::string Status() const;  // "Ok" or "Discon"
  void SetStatus(std::string Value);
  bool UnregOnLogout() const;
  void SetUnregOnLogout(bool Value);
  // The tick (32-bit ms) of the last message sent, or of creation.
  uint32_t PingTick() const;
  // The client's own settings (Name=Value lines, sorted).
  TStringList ClientSettings() const;
  void SetClientSettings(TStringList Value);
  std::string ClientSetting(std::string_view Name) const;
  void SetClientSetting(std::string_view Name, std::string_view Value);

  // ---- The sessions window: a change of the row (a message in or out, a
  // login, a reconnect) sets a flag; the GUI thread's once-a-second pass takes
  // it (QueueChangedSessionRefs) and queues one "Ref". Any thread; no lock.
  void MarkChanged();
  bool TakeChanged();

  // ---- Outgoing queue.
  // Appends when fewer than kSessionQueueMax texts wait, else drops silently;
  // wakes the connection thread when the queue was empty.
  void QueueAdd(std::string ACommand);
  void QueueAdd(TSharedText ACommand);
  // The oldest text (null when none), removed.
  TSharedText QueueNext();
  void QueueClear();
  int QueueCount() const;
  // Joins the Name=Value lines into one JSON object and queues it; nothing for
  // an empty packet or while disconnected.
  void SendPacket(const TStringList& APacket);
  // Queues a finished JSON text shared with other receivers; nothing for an
  // empty text or while disconnected.
  void SendText(const TSharedText& Text);
  // Writes one text frame to the bound connection now (not queued); failures
  // swallowed. Answers whether it was written.
  bool SendString(std::string_view Msg);
  // One send step (connection thread): the oldest queued text, or the Ping
  // after more than 20 s of silence. Answers whether anything was written.
  bool QueueSend();
  // The same for the connection `Via`'s pass: sends only while the session
  // is bound to that connection (any, for null), and answers besides what
  // the pass needs next, read in the same hold.
  struct TSendStep {
    bool sent = false;
    int left = 0;              // texts still queued
    int64_t msUntilPing = 0;   // as MsUntilPing
  };
  TSendStep SendStep(const TSessionLink* Via);
  // Milliseconds until the Ping is due (0 when due now); for the pass time-out.
  int64_t MsUntilPing() const;
  // While connected: writes {"Command":"Message","Text":Msg,"Disconnect":"Yes"}
  // at once, waits 1000 ms, removes the session from PlayerSessions and
  // closes the socket. Nothing while disconnected.
  void SendKillMessage(std::string_view Msg);
  // The same in two halves, for sweeps that write every kill message first,
  // wait once, then remove and close: the message only (answers whether it
  // was connected) ...
  bool WriteKillMessage(std::string_view Msg);
  // ... and the removal and close.
  void RemoveAndClose();

  // ---- Small packets.
  void SendLoginError(std::string_view Error);
  void SendMessage(std::string_view Title, std::string_view Msg, std::string_view Table, std::string_view TT);
  void SendValidation();
  void BadPassword(std::string_view Game, std::string_view TT, bool Local);

  // ---- Table lists (entry = type + table).
  void OpenTable(std::string_view ATable, std::string_view AType);
  void CloseTable(std::string_view ATable, std::string_view AType);
  bool IsTableOpen(std::string_view ATable, std::string_view AType) const;
  void AddSitting(std::string_view ATable, std::string_view AType);
  void RemoveSitting(std::string_view ATable, std::string_view AType);
  void AddWaiting(std::string_view ATable, std::string_view AType);
  void RemoveWaiting(std::string_view ATable, std::string_view AType);
  // JSON arrays of JSON strings in list order; "[]" when empty.
  std::string GetSitting() const;
  std::string GetWaiting() const;
  // The open-table entries (tests, the sweeps).
  TStringList OpenTables() const;
  // Rebuilds the sitting and waiting lists from the ring games and the
  // tournaments, under the session's write lock throughout.
  void InitSitWait();
  bool IsSeated(std::string_view Table, std::string_view TT) const;
  // "" when the account may chat at the table (or the table is unknown);
  // else MessagePlayerChatPerm / MessageObserverChatPerm in the session's slot.
  std::string AllowPlayerChat(const TAccountData& Acct, std::string_view Table, std::string_view TT) const;
  std::string AllowObserverChat(const TAccountData& Acct, std::string_view Table, std::string_view TT) const;
  // Another listed session with a logged-in player comes from this address
  // (loopback and DupeIPWhitelist entries exempt) / this machine.
  bool IsDupeIP() const;
  bool IsDupePC() const;
  // Reopens every table where the player sits (after login or reconnect),
  // each through OpenTableWhenReady, then asks the table to reconnect him.
  void LoadSeated();
  // Opens the table for this session and sends its opening packets; the
  // snapshot lines are read from the table unless given (TableLines).
  void LoadTable(std::string_view Table, std::string_view TT, std::string_view Game, std::string_view Limit,
                 std::string_view Mix, std::string_view Graphic, std::string_view OnColor,
                 std::string_view OffColor, bool Beep, bool SnG, bool Straddle, bool Primary, bool CanResign,
                 bool OnBreak, TMoney RFee, TMoney MinChip, const std::string* TableLines = nullptr);
  // LoadTable with the ring game's own values, or with the tournament
  // table's (Table = its name), sent once the table's snapshot can be read
  // without waiting for the table's thread: at once, or on that thread after
  // its next build; then `Then` runs there. The session is held until then;
  // nothing runs when the table is gone by then. Safe on a thread that must
  // never wait.
  void OpenRingTable(const TRingTableIntf& Game, std::function<void()> Then);
  void OpenTourneyTable(const std::string& Table, const TTournamentIntf& Tourney, const TTourneyTableIntf& Tab,
                        std::function<void()> Then);

  // Held by whole operations on the session (see the thread-safety note).
  std::mutex PlayerLock;

  // One account form waiting for Accounts.db at a time: TryBeginForm is
  // true (and marks it) when none waits; EndForm when its answer is out.
  bool TryBeginForm() { return !FFormPending.exchange(true, std::memory_order_acq_rel); }
  void EndForm() { FFormPending.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> FChanged{false};      // the sessions window's flag; no lock
  std::atomic<bool> FFormPending{false};  // an account form waits for its answer; no lock

  bool ListAdd(TStringList& List, std::string Entry);
  bool ListRemove(TStringList& List, std::string_view Entry);

  // Guarded by Lock.
  TStringList FClientSettings;
  TSessionLinkPtr FConnection;
  TDateTime FCreated{};
  std::string FCurrentRingGame;
  std::string FCurrentTournament;
  std::string FCurrentSitNGo;
  TDateTime FDisconnected{};
  const std::string FID;
  std::string FIP;
  int FLanguage = 0;
  TDateTime FLastAction{};
  int64_t FLastPNum = 0;
  std::string FLocation;
  TDateTime FLoggedIn{};
  TDateTime FLoginsRefresh{};
  int FLogStage = 0;
  TStringList FOpen;
  int64_t FPacketsIn = 0;
  int64_t FPacketsOut = 0;
  std::string FPC;
  uint32_t FPing = 0;
  std::string FPlayer;
  std::string FPlayerKey;
  std::string FProxyIP;
  std::deque<TSharedText> FQueue;
  TSessionLinkPtr FReconnection;
  std::string FReconKey;
  std::string FRealName;
  std::string FSeed;
  TStringList FSitting;
  std::string FStatus;
  bool FUnregOnLogout = true;
  TStringList FWaiting;
};

// Every session by its ID. Cleared with force at game-server start and stop.
DVObjectList& PlayerSessions();

// The sessions window's pass (GUI thread, once a second): one "Ref" on
// SessionsGUIUpdate for every listed session whose flag was set since the
// last pass.
void QueueChangedSessionRefs();

// The key "R<table>" / "T<table>" of the open-table lists.
std::string TableKey(std::string_view Table, std::string_view TT);

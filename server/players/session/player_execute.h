// The execute pass and the disconnect event of a player WebSocket connection,
// and the seam through which the client-message handlers receive each
// message.
//
// PlayerExecute (one pass, on the connection's own thread):
//   1. the bound session (held by the connection's link since Session or a
//      proven Reconnect, never looked up in the session list) sends at most
//      one queued text, or the Ping after 20 s of silence;
//   2. at most one frame is read; a frame error waits 1000 ms and closes;
//   3. its JSON object becomes Name=Value lines;
//   4. without a bound session: "Session" makes one (while fewer sessions
//      than MaxSessions hold a player, else close code 4003) and binds it,
//      "Reconnect" names one (its Reconnection becomes this connection,
//      bound once the handler's proof holds) or is refused with the
//      session-expired message, anything else is dropped;
//   5. with a session the lines go to the registered dispatcher. On an event
//      loop, a message whose handler may wait on something outside this
//      server (a store read under its lock, mail, a name look-up: Login,
//      the account forms, Transactions, and Session while the blacklist
//      holds a host name) goes to the front's worker
//      pool instead (the forms that wait for Accounts.db to their own pool,
//      see FormWorkers); the connection runs no pass until it is handled, so
//      the session's messages keep their order. A full pool refuses the
//      client with kCloseTryAgainLater: the server is busy, not full (a
//      refused form is answered with a text instead).
// A handler's own waits (the pause after a wrong password, the kill
// message's linger, the bad first message's) are the loop's timers there
// (HoldThisConnection, CloseThisConnectionAfter): nobody else waits for them.
// The pass sets Context.PassTimeoutMs so the loop wakes for the Ping, and
// answers true while texts wait in the queue or input is buffered.
//
// Thread safety: RegisterPacketDispatcher is called once at start-up (or by
// tests between phases); the passes read it through a shared snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class TWorkerPool;

class TPlayerSession;
class TStringList;
struct TConnContext;

// The client-message dispatcher (ProcessPacket): Lines is the message,
// Context the connection that carried it (for a Reconnect, the new one).
// May throw; the pass logs "PlayerExecute error: " and ends the connection.
using TPacketDispatcher = std::function<void(TPlayerSession& Session, TStringList& Lines, TConnContext& Context)>;

// Installs the dispatcher; an empty function drops every message (the
// default until the protocol handlers register).
void RegisterPacketDispatcher(TPacketDispatcher Dispatcher);

// The two entry points (registered by RegisterPlayerSessionEntryPoints).
// PlayerDisconnect: a session bound to the connection becomes disconnected
// (a Reconnect may take it up) when a player logged in on it; without one it
// leaves PlayerSessions at once.
bool PlayerExecute(TConnContext& Context);
void PlayerDisconnect(TConnContext& Context);

// The close code of a busy server ("try again later").
inline constexpr uint16_t kCloseTryAgainLater = 1013;

// Fills the players side's entry-point slots (ServerHooks().PlayerExecute and
// PlayerDisconnect), which the front calls.
void RegisterPlayerSessionEntryPoints();

// The waits a message handler asks for. During a pass of a loop-served
// connection (on its loop thread or on the worker pool) they are kept and
// then done by the loop's timers, and the call answers true; elsewhere (a
// connection with a thread of its own, a test calling a handler) it answers
// false and the caller waits itself.
// No pass of this connection for `Ms`, then `Then` (on the loop thread).
bool HoldThisConnection(int Ms, std::function<void()> Then = {});
// The connection closes in `Ms`, its input discarded; no pass runs before.
bool CloseThisConnectionAfter(int Ms);

// The front's worker pool (a few threads, a bounded queue of
// kFrontWorkQueue jobs).
inline constexpr size_t kFrontWorkQueue = 1024;
TWorkerPool& FrontWorkers();
// Puts a new pool of `Threads` threads (0: as many as loops) and a queue of
// `QueueCap` jobs (0: kFrontWorkQueue) in place of the front's pool; the old
// one finishes its queued jobs and goes. REQUIRES: tests only, while no
// message is handed over.
void ReplaceFrontWorkersForTest(int Threads, size_t QueueCap);

// The account forms' own pool: the forms that change Accounts.db (NewAccount,
// ChangeAccount, ResetPassword, BalanceReset, Transfer, Suspend) wait there
// for the file, however long another process holds it, and nothing else
// queues behind them. One form a session waits at a time, and at most
// kFormsPerAddress from one address: a form past either, or one that finds
// this queue full, is answered "Server error" at once and its connection
// goes on.
inline constexpr int kFormWorkThreads = 4;
inline constexpr size_t kFormWorkQueue = 256;
inline constexpr int kFormsPerAddress = 32;
TWorkerPool& FormWorkers();
// As ReplaceFrontWorkersForTest, for the forms' pool (0: the defaults above).
void ReplaceFormWorkersForTest(int Threads, size_t QueueCap);

// Writes the reconnect refusal (MessageSessionExpired of slot 0, Disconnect
// "Yes") to a bare connection.
void SendReconnectRefusal(TConnContext& Context);

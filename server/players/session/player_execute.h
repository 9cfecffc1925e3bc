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
//   4. without a bound session: "Session" makes one (MaxSessions, else close
//      code 4003) and binds it, "Reconnect" names one (its Reconnection
//      becomes this connection, bound once the handler's proof holds) or is
//      refused with the session-expired message, anything else is dropped;
//   5. with a session the lines go to the registered dispatcher.
// The pass sets Context.PassTimeoutMs so the loop wakes for the Ping, and
// answers true while texts wait in the queue or input is buffered.
//
// Thread safety: RegisterPacketDispatcher is called once at start-up (or by
// tests between phases); the passes read it through a shared snapshot.
#pragma once

#include <functional>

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
bool PlayerExecute(TConnContext& Context);
void PlayerDisconnect(TConnContext& Context);

// Fills the players side's entry-point slots (ServerHooks().PlayerExecute and
// PlayerDisconnect), which the front calls.
void RegisterPlayerSessionEntryPoints();

// Writes the reconnect refusal (MessageSessionExpired of slot 0, Disconnect
// "Yes") to a bare connection.
void SendReconnectRefusal(TConnContext& Context);

// The entry points through which the listeners hand admin-console and API work
// to the administration subsystem, and player WebSocket work to the player
// sessions. Both sides sit above this library, so they register their
// functions at start-up; until a side registers, its requests are answered
// as an unknown command is (admin HTTP paths: 404 "Invalid admin command: ";
// the API path: 404 "Invalid command: "), and its WebSocket connections get
// the default pass: read one frame, drop its text, close on a frame error.
//
// Thread safety: Register/Unregister swap one shared snapshot under a mutex;
// connection threads take the snapshot and call through it, so a side that
// unregisters never has its functions called after its snapshot is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TStringList;
struct TConnContext;
struct THTTPRequest;
struct THTTPResponse;

struct TAdminEntryPoints {
  // Every HTTP request whose path is "\" + AdminPath (lower case) or begins
  // with "\admin"; called whether or not the game server runs.
  std::function<void(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool Loopback)>
      AdminCommandGet;
  // One API request: decoded parameters, client address, proxy address (or
  // ""); leaves the reply text (JSON or Name=Value lines) in Reply.
  std::function<void(const TStringList& Params, const std::string& IP, const std::string& ProxyIP,
                     std::string& Reply)>
      ProcessAPI;
  // After the 101 reply of an admin handshake: makes the admin session and
  // stores a record with isAdmin true in the context.
  std::function<void(TConnContext& Context, const std::string& IP, const std::string& Proxy)> AdminConnect;
  // One execute pass of an admin connection; answers true when another pass
  // is wanted at once (more to send), false to wait for input or a wake-up.
  std::function<bool(TConnContext& Context)> AdminExecute;
  std::function<void(TConnContext& Context)> AdminDisconnect;
};

// The sides' contract with the connection loop: between passes the loop waits
// in poll on the socket and the connection's wake-up descriptor, for at most
// Context.PassTimeoutMs. A side that queues messages from other threads calls
// Context.Connection.EnableWake() on the connection's own thread (at session
// creation) and Context.Connection.Wake() after each queued message; it calls
// ConnectData.TickTCP(&Context) after each message it writes.
struct TPlayerEntryPoints {
  // One execute pass of an admitted player connection; the same contract as
  // AdminExecute. Sets Context.Done after closing the socket.
  std::function<bool(TConnContext& Context)> PlayerExecute;
  std::function<void(TConnContext& Context)> PlayerDisconnect;
};

void RegisterAdminEntryPoints(TAdminEntryPoints Entry);
void UnregisterAdminEntryPoints();
// The current admin side, or nullptr while none is registered.
std::shared_ptr<const TAdminEntryPoints> AdminEntry();

void RegisterPlayerEntryPoints(TPlayerEntryPoints Entry);
void UnregisterPlayerEntryPoints();
std::shared_ptr<const TPlayerEntryPoints> PlayerEntry();

// The pass used while a side is not registered: reads at most one frame;
// drops a text; on a frame error waits 1000 ms, closes the socket and sets
// Context.Done. Answers true when more input is already buffered.
bool DefaultExecutePass(TConnContext& Context);

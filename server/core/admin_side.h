// The administration side's one interface: everything the libraries below it
// ask of the administration subsystem (server/admin), which sits above them
// all and may not be linked by them.
//
// - the console pushes, called by the core and the game code through the free
//   functions below (each does nothing while no side is registered);
// - the entry points, called by the listeners (players (front)) for admin
//   HTTP paths, the API path and admin WebSocket connections; a method the
//   side does not serve answers so (false / nullopt), and the front then
//   answers as for an unknown command or runs its default pass;
// - the start-up step that opens AdminData.db.
// Every method has an empty default, so a side overrides only what it serves.
// server_hooks.h lists the other sides' interfaces.
//
// Thread safety: every function is safe from any thread. The registration is
// one shared_ptr behind a mutex held only to copy it; a call runs on the
// caller's thread after that copy, with no lock of ours held, so an
// implementation may log (and so push again) without deadlock, and a side
// replaced or unregistered meanwhile stays alive until the calls that took
// it return. An implementation must not raise into a push's caller.
#pragma once

#include <memory>
#include <optional>
#include <string>

class TStringList;
struct TConnContext;
struct THTTPRequest;
struct THTTPResponse;

class TAdminSide {
 public:
  virtual ~TAdminSide() = default;

  // ---- Console pushes.
  // A new error or event log line, to the consoles watching that log.
  virtual void BroadcastErrorLogAdd(const std::string& /*Line*/) {}
  virtual void BroadcastEventLogAdd(const std::string& /*Line*/) {}
  // A grid change ("Add", "Del", "Ref", "Pause", "Resume") of one row.
  virtual void BroadcastAccountsUpdate(const std::string& /*Key*/, const std::string& /*Command*/) {}
  virtual void BroadcastAdminConnectionsUpdate(const std::string& /*Key*/, const std::string& /*Command*/) {}
  virtual void BroadcastConnectionsUpdate(const std::string& /*Key*/, const std::string& /*Command*/) {}
  virtual void BroadcastRingGamesUpdate(const std::string& /*Key*/, const std::string& /*Command*/) {}
  virtual void BroadcastTournamentsUpdate(const std::string& /*Key*/, const std::string& /*Command*/) {}
  // The status figures, to every logged-in console.
  virtual void BroadcastStatusUpdate() {}
  // Logs out consoles idle longer than the AdminTimeout setting.
  virtual void AdminIdleTimeout() {}
  // One ring table's players / waiting list, to the consoles viewing it.
  virtual void SendRingGamesPlaying(const std::string& /*Table*/, const TStringList& /*Lines*/) {}
  virtual void SendRingGamesWaiting(const std::string& /*Table*/, const TStringList& /*Lines*/) {}
  // Whether SendRingGamesPlaying of the table would reach a console now (a
  // table writes the lines only then); a side that cannot tell answers true.
  virtual bool RingGameViewed(const std::string& /*Table*/) { return true; }
  // One tournament's player list (PlayerInfo lines) / registration list
  // (Waiting lines), to the consoles viewing it.
  virtual void SendTournamentsPlaying(const std::string& /*Tournament*/, const TStringList& /*Lines*/) {}
  virtual void SendTournamentsWaiting(const std::string& /*Tournament*/, const TStringList& /*Lines*/) {}
  // A player session's debug text, to the console session AdminID.
  virtual void SendConnectionsDebug(const std::string& /*AdminID*/, const std::string& /*ID*/,
                                    const std::string& /*Info*/) {}

  // ---- Entry points (connection threads of the listeners).
  // Every HTTP request whose path is "\" + AdminPath (lower case) or begins
  // with "\admin", whether or not the game server runs. False: not served
  // (404 "Invalid admin command: ").
  virtual bool AdminCommandGet(TConnContext& /*Context*/, const THTTPRequest& /*Request*/,
                               THTTPResponse& /*Response*/, bool /*Loopback*/) {
    return false;
  }
  // One API request: decoded parameters, client address, proxy address (or
  // ""); leaves the reply text (JSON or Name=Value lines) in Reply. False:
  // not served (404 "Invalid command: ").
  virtual bool ProcessAPI(const TStringList& /*Params*/, const std::string& /*IP*/, const std::string& /*ProxyIP*/,
                          std::string& /*Reply*/) {
    return false;
  }
  // After the 101 reply of an admin handshake: makes the admin session and
  // stores a record with isAdmin true in the context. False: not served (the
  // front carries the connection as an admin one that knows no command).
  virtual bool AdminConnect(TConnContext& /*Context*/, const std::string& /*IP*/, const std::string& /*Proxy*/) {
    return false;
  }
  // One execute pass of an admin connection, with the players' contract
  // (TServerHooks::PlayerExecute): true when another pass is wanted at once.
  // nullopt: not served (the front's default pass runs).
  virtual std::optional<bool> AdminExecute(TConnContext& /*Context*/) { return std::nullopt; }
  virtual void AdminDisconnect(TConnContext& /*Context*/) {}

  // ---- Start-up (service thread): opens AdminData.db; raises on a database
  // failure (the start-up logs "Error opening AdminData.db: " and ends).
  virtual void OpenAdminData() {}
};

// Registers the side (nullptr unregisters).
void RegisterAdminSide(std::shared_ptr<TAdminSide> Side);
// The registered side, or nullptr.
std::shared_ptr<TAdminSide> AdminSide();

void BroadcastErrorLogAdd(const std::string& Line);
void BroadcastEventLogAdd(const std::string& Line);
void BroadcastAccountsUpdate(const std::string& Key, const std::string& Command);
void BroadcastAdminConnectionsUpdate(const std::string& Key, const std::string& Command);
void BroadcastConnectionsUpdate(const std::string& Key, const std::string& Command);
void BroadcastRingGamesUpdate(const std::string& Key, const std::string& Command);
void BroadcastTournamentsUpdate(const std::string& Key, const std::string& Command);
void BroadcastStatusUpdate();
void AdminIdleTimeout();
void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines);
void SendRingGamesWaiting(const std::string& Table, const TStringList& Lines);
// False with no side registered.
bool RingGameViewed(const std::string& Table);
void SendTournamentsPlaying(const std::string& Tournament, const TStringList& Lines);
void SendTournamentsWaiting(const std::string& Tournament, const TStringList& Lines);
void SendConnectionsDebug(const std::string& AdminID, const std::string& ID, const std::string& Info);

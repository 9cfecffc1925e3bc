// Pushes to the browser admin consoles, as the core and the game code call
// them.
//
// The consoles belong to the administration subsystem, which sits above the
// core; the core may not link upwards. So the core calls the free functions
// below, and the administration subsystem registers at start-up one
// TConsolePush that does the real work. Until something is registered (and
// after it is unregistered) every push does nothing.
//
// Thread safety: every function is safe from any thread. The registration is
// one shared_ptr behind a mutex held only to copy it; a push runs on the
// caller's thread after that copy, with no lock of ours held, so an
// implementation may log (and so push again) without deadlock. An
// implementation must not raise into its caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TStringList;

class TConsolePush {
 public:
  virtual ~TConsolePush() = default;
  // A new error or event log line, to the consoles watching that log.
  virtual void BroadcastErrorLogAdd(const std::string& Line) = 0;
  virtual void BroadcastEventLogAdd(const std::string& Line) = 0;
  // A grid change ("Add", "Del", "Ref", "Pause", "Resume") of one row.
  virtual void BroadcastAccountsUpdate(const std::string& Key, const std::string& Command) = 0;
  virtual void BroadcastAdminConnectionsUpdate(const std::string& Key,
                                               const std::string& Command) = 0;
  virtual void BroadcastConnectionsUpdate(const std::string& Key, const std::string& Command) = 0;
  virtual void BroadcastRingGamesUpdate(const std::string& Key, const std::string& Command) = 0;
  virtual void BroadcastTournamentsUpdate(const std::string& Key, const std::string& Command) = 0;
  // The status figures, to every logged-in console.
  virtual void BroadcastStatusUpdate() = 0;
  // Logs out consoles idle longer than the AdminTimeout setting.
  virtual void AdminIdleTimeout() = 0;
  // One ring table's players / waiting list, to the consoles viewing it.
  virtual void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines) = 0;
  virtual void SendRingGamesWaiting(const std::string& Table, const TStringList& Lines) = 0;
  // One tournament's player list (PlayerInfo lines) / registration list
  // (Waiting lines), to the consoles viewing it. Empty by default, so an
  // implementation that predates them still builds.
  virtual void SendTournamentsPlaying(const std::string& /*Tournament*/, const TStringList& /*Lines*/) {}
  virtual void SendTournamentsWaiting(const std::string& /*Tournament*/, const TStringList& /*Lines*/) {}
  // A player session's debug text, to the console session AdminID.
  virtual void SendConnectionsDebug(const std::string& AdminID, const std::string& ID,
                                    const std::string& Info) = 0;
};

// Registers the implementation (nullptr unregisters). A push already running
// keeps the implementation it started with alive until it returns.
void RegisterConsolePush(std::shared_ptr<TConsolePush> Push);

// The registered implementation, or nullptr.
std::shared_ptr<TConsolePush> CurrentConsolePush();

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
void SendTournamentsPlaying(const std::string& Tournament, const TStringList& Lines);
void SendTournamentsWaiting(const std::string& Tournament, const TStringList& Lines);
void SendConnectionsDebug(const std::string& AdminID, const std::string& ID,
                          const std::string& Info);

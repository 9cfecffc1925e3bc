/*
 * Holds one registered push object in a slot behind a mutex, and forwards each free function to
 * the method of the same name on it. The forwarders go through CurrentConsolePush, so the mutex is
 * free again before the call runs. With nothing registered they do nothing.
 */
#include "server/core/console_push.h"

#include <mutex>

namespace {

std::mutex& PushMutex() {
  static std::mutex m;
  return m;
}

// Answers the shared slot itself, not a copy: callers must hold PushMutex() for as long as they
// use the reference.
std::shared_ptr<TConsolePush>& Registered() {
  static std::shared_ptr<TConsolePush> push;
  return push;
}

}  // namespace

void RegisterConsolePush(std::shared_ptr<TConsolePush> Push) {
  // Declared outside the locked block because dropping the last reference runs a destructor; if
  // that called back into these functions under the lock, it would lock a non-recursive mutex
  // twice.
  std::shared_ptr<TConsolePush> old;
  {
    std::lock_guard<std::mutex> g(PushMutex());
    old = std::move(Registered());
    // A null Push empties the slot, which turns the forwarders below into no-ops.
    Registered() = std::move(Push);
  }
  // `old` is released here, outside the mutex.
}

std::shared_ptr<TConsolePush> CurrentConsolePush() {
  std::lock_guard<std::mutex> g(PushMutex());
  return Registered();
}

void BroadcastErrorLogAdd(const std::string& Line) {
  // The shared_ptr in the condition lives until the call returns, so the object survives even if
  // another thread registers a replacement meanwhile. The other forwarders rely on the same.
  if (auto p = CurrentConsolePush()) p->BroadcastErrorLogAdd(Line);
}
void BroadcastEventLogAdd(const std::string& Line) {
  if (auto p = CurrentConsolePush()) p->BroadcastEventLogAdd(Line);
}
void BroadcastAccountsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = CurrentConsolePush()) p->BroadcastAccountsUpdate(Key, Command);
}
void BroadcastAdminConnectionsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = CurrentConsolePush()) p->BroadcastAdminConnectionsUpdate(Key, Command);
}
void BroadcastConnectionsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = CurrentConsolePush()) p->BroadcastConnectionsUpdate(Key, Command);
}
void BroadcastRingGamesUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = CurrentConsolePush()) p->BroadcastRingGamesUpdate(Key, Command);
}
void BroadcastTournamentsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = CurrentConsolePush()) p->BroadcastTournamentsUpdate(Key, Command);
}
void BroadcastStatusUpdate() {
  if (auto p = CurrentConsolePush()) p->BroadcastStatusUpdate();
}
void AdminIdleTimeout() {
  if (auto p = CurrentConsolePush()) p->AdminIdleTimeout();
}
void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines) {
  if (auto p = CurrentConsolePush()) p->SendRingGamesPlaying(Table, Lines);
}
void SendRingGamesWaiting(const std::string& Table, const TStringList& Lines) {
  if (auto p = CurrentConsolePush()) p->SendRingGamesWaiting(Table, Lines);
}
void SendConnectionsDebug(const std::string& AdminID, const std::string& ID,
                          const std::string& Info) {
  if (auto p = CurrentConsolePush()) p->SendConnectionsDebug(AdminID, ID, Info);
}

void SendTournamentsPlaying(const std::string& Tournament, const TStringList& Lines) {
  if (auto p = CurrentConsolePush()) p->SendTournamentsPlaying(Tournament, Lines);
}

void SendTournamentsWaiting(const std::string& Tournament, const TStringList& Lines) {
  if (auto p = CurrentConsolePush()) p->SendTournamentsWaiting(Tournament, Lines);
}

/*
 * Keeps the one registered administration side and forwards the core's pushes to it. AdminSide()
 * hands out a counted copy taken under the mutex, and each forwarder makes its call on that copy
 * once the mutex is free again. With nothing registered the copy is null and the forwarder returns
 * without effect.
 */
#include "server/core/admin_side.h"

#include <mutex>

namespace {

// Built on first use, so a push made while other globals are still being constructed finds a ready
// mutex.
std::mutex& SideMutex() {
  static std::mutex m;
  return m;
}

// The slot itself, by reference: touch it only while holding SideMutex().
std::shared_ptr<TAdminSide>& Registered() {
  static std::shared_ptr<TAdminSide> side;
  return side;
}

}  // namespace

void RegisterAdminSide(std::shared_ptr<TAdminSide> Side) {
  // Declared outside the locked block so that it outlives the guard. If this is the last
  // reference, the side's destructor runs here; were the mutex still held, a destructor that logs
  // and so reaches AdminSide() would lock it twice and hang.
  std::shared_ptr<TAdminSide> old;
  {
    std::lock_guard<std::mutex> g(SideMutex());
    old = std::move(Registered());
    Registered() = std::move(Side);
  }
  // `old` is released here, outside the mutex.
}

std::shared_ptr<TAdminSide> AdminSide() {
  std::lock_guard<std::mutex> g(SideMutex());
  return Registered();
}

void BroadcastErrorLogAdd(const std::string& Line) {
  if (auto p = AdminSide()) p->BroadcastErrorLogAdd(Line);
}
void BroadcastEventLogAdd(const std::string& Line) {
  if (auto p = AdminSide()) p->BroadcastEventLogAdd(Line);
}
void BroadcastAccountsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = AdminSide()) p->BroadcastAccountsUpdate(Key, Command);
}
void BroadcastAdminConnectionsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = AdminSide()) p->BroadcastAdminConnectionsUpdate(Key, Command);
}
void BroadcastConnectionsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = AdminSide()) p->BroadcastConnectionsUpdate(Key, Command);
}
void BroadcastRingGamesUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = AdminSide()) p->BroadcastRingGamesUpdate(Key, Command);
}
void BroadcastTournamentsUpdate(const std::string& Key, const std::string& Command) {
  if (auto p = AdminSide()) p->BroadcastTournamentsUpdate(Key, Command);
}
void BroadcastStatusUpdate() {
  if (auto p = AdminSide()) p->BroadcastStatusUpdate();
}
void AdminIdleTimeout() {
  if (auto p = AdminSide()) p->AdminIdleTimeout();
}
void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines) {
  if (auto p = AdminSide()) p->SendRingGamesPlaying(Table, Lines);
}
void SendRingGamesWaiting(const std::string& Table, const TStringList& Lines) {
  if (auto p = AdminSide()) p->SendRingGamesWaiting(Table, Lines);
}
// No side means no viewer, hence false, whereas a registered side that does not override the
// method answers true.
bool RingGameViewed(const std::string& Table) {
  auto p = AdminSide();
  return p && p->RingGameViewed(Table);
}
void SendConnectionsDebug(const std::string& AdminID, const std::string& ID,
                          const std::string& Info) {
  if (auto p = AdminSide()) p->SendConnectionsDebug(AdminID, ID, Info);
}

void SendTournamentsPlaying(const std::string& Tournament, const TStringList& Lines) {
  if (auto p = AdminSide()) p->SendTournamentsPlaying(Tournament, Lines);
}

void SendTournamentsWaiting(const std::string& Tournament, const TStringList& Lines) {
  if (auto p = AdminSide()) p->SendTournamentsWaiting(Tournament, Lines);
}

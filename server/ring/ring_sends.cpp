#include "server/ring/ring_sends.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "server/core/language_keys.h"
#include "server/core/settings_table.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/session/table_packets.h"

namespace {
std::mutex& SendsMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<TRingSends>& Current() {
  static std::shared_ptr<TRingSends> sends = std::make_shared<TRingSends>();
  return sends;
}
// Moves (under the mutex) with every installation.
std::atomic<uint64_t> installed{1};
}  // namespace

std::shared_ptr<TRingSends> SetRingSends(std::shared_ptr<TRingSends> Sends) {
  if (!Sends) Sends = std::make_shared<TRingSends>();
  std::lock_guard<std::mutex> g(SendsMutex());
  std::swap(Current(), Sends);
  installed.fetch_add(1, std::memory_order_release);
  return Sends;
}

namespace {
// Each thread keeps the senders it read last and takes the mutex again only
// after an installation (tests install; the real senders stay), so a
// table's many sends of a hand take no lock.
const std::shared_ptr<TRingSends>& ThreadSends() {
  thread_local uint64_t seen = 0;
  thread_local std::shared_ptr<TRingSends> mine;
  if (installed.load(std::memory_order_acquire) != seen) {
    std::lock_guard<std::mutex> g(SendsMutex());
    mine = Current();
    seen = installed.load(std::memory_order_relaxed);
  }
  return mine;
}
}  // namespace

std::shared_ptr<TRingSends> RingSends() { return ThreadSends(); }

// The thread's own handle keeps the senders alive through the call (only
// this thread replaces it): no count taken for a question asked of every
// seat at every turn.
bool RingPlayerPacketsReachAnybody() { return ThreadSends()->PlayerPacketsReachAnybody(); }

// ---- The real senders --------------------------------------------------------------

void TRingSends::SendTable(const std::string& GameID, bool Closed) {
  // The packet is built from the table before the watchers are looked up:
  // with nobody watching any table, neither.
  if (AnyTableWatchers()) ::SendTable(GameID, "R", Closed);
}

void TRingSends::SendChat(const std::string& GameID, bool System, const TLangTexts& Text) {
  TLangTexts names;
  LangVarToArray(names, System ? lkReservedSystem : lkReservedDealer);
  std::string color = System ? Setting::ChatColorSystem.sValue() : Setting::ChatColorDealer.sValue();
  ::SendChat(GameID, "R", color, false, Text, names, "");
}

void TRingSends::SendTablesWaitingRemove(const std::string& Player, const std::string& GameID) {
  ::SendTablesWaitingRemove(Player, GameID, "R");
}

void TRingSends::SendTablesSittingRemove(const std::string& Player, const std::string& GameID) {
  ::SendTablesSittingRemove(Player, GameID, "R");
}

void TRingSends::SendPlayerInfo(const std::string& GameID) {
  ::SendPlayerInfo(GameID, "R");
}

void TRingSends::SendWaiting(const std::string& GameID, const std::string& /*Packet*/) { ::SendWaiting(GameID, "R"); }

void TRingSends::SendPlayerPacket(const std::string& Player, const std::string& Packet) {
  ::SendPlayerPacket(Player, Packet);
}

bool TRingSends::PlayerPacketsReachAnybody() const { return AnyPlayerSessions(); }

void TRingSends::UpdateRingGame(const std::string& GameID) { GameListManager().UpdateRingGame(GameID); }

void TRingSends::RefreshRingGameList() { GameListManager().SetRefreshRingGameList(true); }

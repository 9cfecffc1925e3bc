// The ring side's part of the service: what start-up, StartServer,
// StopServer, the status walks and shutdown do with the ring tables.
#include <algorithm>
#include <chrono>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/players/accounts/admin_rights.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/core/dv_object_list.h"

namespace {

// The keys of the list, taken once; each table is looked up again and
// released before the next (a removed table is skipped).
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  DVListLock lock(RingGameList());
  for (const auto& e : lock.Entries()) keys.push_back(e.Key);
  return keys;
}

std::string ValidateAutoRingGames() {
  for (const auto& key : Keys()) {
    auto g = RingGameList().GetKeyObject<TRingGame>(key);
    if (!g || !g->AutoStart()) continue;
    TRingSettings s;
    s.LoadFrom(*g);
    std::string error = s.Validate(true);
    if (!error.empty()) return "Error in ring game " + g->GameID() + ": " + error;
  }
  return {};
}

int StartAutoRingGames(bool Start) {
  int count = 0;
  for (const auto& key : Keys()) {
    auto g = RingGameList().GetKeyObject<TRingGame>(key);
    if (!g || !g->AutoStart()) continue;
    ++count;
    if (Start) g->StartGame("*Auto*");
  }
  return count;
}

std::string StopRingGames(bool Force) {
  for (const auto& key : Keys()) {
    auto g = RingGameList().GetKeyObject<TRingGame>(key);
    if (!g) continue;
    if (Force || g->Players() == 0)
      g->StopGameNow("*System*");
    else
      return g->GameID() + " has seated players. You must close it manually before stopping the game server.";
  }
  return {};
}

}  // namespace

void RegisterRingHooks() {
  TServerHooks& h = ServerHooks();
  h.LoadRingGames = [] {
    std::string error;
    LoadRingGames(GlobalVar.DataFolder(), error);
    return error;
  };
  // One slot serves ring tables and tournaments: keep what was there and
  // call it too, so the tournament side can wrap this one in turn. The wait
  // is shared out: each part gets what is left of the time-out.
  auto previous = h.WaitGamesClosed;
  h.WaitGamesClosed = [previous](int TimeoutMs) {
    auto start = std::chrono::steady_clock::now();
    WaitRingGamesClosed(TimeoutMs);
    if (previous) {
      auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      previous(std::max(0, TimeoutMs - static_cast<int>(used.count())));
    }
  };
  h.ValidateAutoRingGames = ValidateAutoRingGames;
  h.StartAutoRingGames = StartAutoRingGames;
  h.StopRingGames = StopRingGames;
  auto previousCount = h.CountRunningGames;
  h.CountRunningGames = [previousCount](int& Seats, int& RunningRing, int& RunningTrny) {
    if (previousCount) previousCount(Seats, RunningRing, RunningTrny);
    for (const auto& key : Keys()) {
      auto g = RingGameList().GetKeyObject<TRingGame>(key);
      if (!g) continue;
      Seats += g->Players();
      if (g->GameStatus() > rsCloseNow) ++RunningRing;
    }
  };
  AdminRightsSources().RingProps = RingRightsKeys;
}

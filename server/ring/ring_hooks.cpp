// The ring side's part of the service: loading the tables at start-up,
// waiting for their threads at shutdown, and the ring keys of the admin
// rights. The core walks RingGameList itself to start, stop and count them.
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
  AdminRightsSources().RingProps = RingRightsKeys;
}

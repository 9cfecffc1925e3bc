// The console's pushes on the thread that pushes: an event-log line with no
// console (nothing is built), and with 20 logged-in consoles watching the log
// (the packet text is built once and shared by the 20 queues). Ring player
// lists of a table nobody views build nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "shared/string_list.h"

namespace {

const std::string kLine = "2026-12-13 04:00:00|Admin|AccountsInit from A-00000001 (Administrator)";

void BM_EventLogPushNoConsole(benchmark::State& state) {
  for (auto _ : state) AdminPush::EventLogAdd(kLine);
}
BENCHMARK(BM_EventLogPushNoConsole);

void BM_EventLogPush20Consoles(benchmark::State& state) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    ids.push_back("A-B00000" + std::to_string(10 + i));
    AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
    auto s = AdminSessions().GetKeyObject<TAdminSession>(ids.back());
    s->SetUserName("Administrator");
    TInitScope(*s, TAdminArea::Events).Finish(TStringList("Command=\"EventLogInit\""));
  }
  int n = 0;
  for (auto _ : state) {
    AdminPush::EventLogAdd(kLine);
    if (++n % 5000 == 0) {  // the connection threads' part, not timed
      state.PauseTiming();
      for (const auto& id : ids)
        if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id))
          while (s->ReleasePacket()) {
          }
      state.ResumeTiming();
    }
  }
  for (const auto& id : ids) AdminSessions().RemoveKey(id);
}
BENCHMARK(BM_EventLogPush20Consoles);

void BM_RingPlayersNobodyViews(benchmark::State& state) {
  AdminSessions().AddKeyObject("A-C0000001", new TAdminSession(nullptr, "A-C0000001", "127.0.0.1", ""));
  AdminSessions().GetKeyObject<TAdminSession>("A-C0000001")->SetUserName("Administrator");
  TStringList lines("Count=1\nPlayer1=Ann\nChips1=10\nNet1=0");
  for (auto _ : state) AdminPush::RingGamesPlaying("Table 1", lines);
  AdminSessions().RemoveKey("A-C0000001");
}
BENCHMARK(BM_RingPlayersNobodyViews);

}  // namespace

// The API's day-log slice and connection list in process: LogsEvent with
// Start -100 on a 1,000,000-line day log (the file is streamed, so only the
// slice is held: counter PeakRSSGrowthKB, the process's peak resident size
// above the figure before the first request), ConnectionsList of 10,000
// sessions with all twelve fields (JSON), and SystemGet of every setting.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/admin/api_commands.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "server/players/session/player_session.h"
#include "shared/string_list.h"

namespace {

// Times three API commands by calling their registered handlers directly with queries that carry
// no password. Each benchmark runs Setup first, which registers the commands and prepares the data
// folder with its log, then passes a query through Run and reports the size of the last reply. The
// peak resident size is a high-water mark of the whole process that only rises, so growth is the
// difference between two readings.
long PeakRSSKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Splits the query at each '&' and calls the handler found for its Command value. The lookup
// result is called unchecked, so Setup must have registered the command first.
std::string Run(const std::string& Query) {
  TStringList p;
  p.SetDelimited(Query, '&');
  std::string reply;
  FindAPICommand(p.Values("Command"))(p, "127.0.0.1", true, reply);
  return reply;
}

void Setup() {
  // The library may enter a benchmark function several times while it settles on an iteration
  // count, and the three benchmarks share this setup, so the flag keeps the million-line log from
  // being written again.
  static bool done = false;
  if (done) return;
  done = true;
  Setting::LogAPI.SetbValue(false);
  RegisterAPICommands();
  const std::string folder = std::filesystem::temp_directory_path().string() + "/dv_api_lists_bench/";
  std::filesystem::create_directories(folder + "Logs");
  GlobalVar.SetDataFolder(folder);
  std::ofstream out(folder + "Logs/EventLog2026-01-01.txt", std::ios::binary);
  out << "\xEF\xBB\xBF";
  for (int i = 0; i < 1000000; ++i)
    out << "2026-01-01 10:00:00|API|AccountsGet from 127.0.0.1 line " << i << "\r\n";
}

void BM_LogsEventLast100(benchmark::State& state) {
  Setup();
  // Read after Setup, so a peak reached while writing the log is not counted as growth.
  const long before = PeakRSSKB();
  size_t bytes = 0;
  for (auto _ : state) bytes = Run("Command=LogsEvent&Date=2026-01-01&Start=-100&Count=100").size();
  state.counters["ReplyBytes"] = static_cast<double>(bytes);
  state.counters["PeakRSSGrowthKB"] = static_cast<double>(PeakRSSKB() - before);
}
BENCHMARK(BM_LogsEventLast100)->Unit(benchmark::kMillisecond);

void BM_ConnectionsList10000(benchmark::State& state) {
  Setup();
  // The sessions stay listed between entries, so a repeated entry reuses them.
  if (PlayerSessions().Count() == 0)
    for (int i = 0; i < 10000; ++i) {
      char id[16];
      // Gives distinct keys, from 00000001 for i = 0 to 00002710 for i = 9999.
      std::snprintf(id, sizeof id, "%08X", i + 1);
      auto* s = new TPlayerSession(nullptr, id, "10.0.0.1", "");
      s->SetPC("PC-" + std::to_string(i));
      PlayerSessions().AddKeyObject(id, s);
    }
  size_t bytes = 0;
  const std::string q =
      "Command=ConnectionsList&Fields=sessionid,status,player,lang,pc,ip,proxy,connect,login,lastaction,"
      "packetsin,packetsout";
  for (auto _ : state) bytes = Run(q).size();
  state.counters["ReplyBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ConnectionsList10000)->Unit(benchmark::kMillisecond);

void BM_SystemGetAll(benchmark::State& state) {
  Setup();
  if (SettingsList.Count() == 0) OrderSystemSettings();
  size_t bytes = 0;
  for (auto _ : state) bytes = Run("Command=SystemGet&Property=*").size();
  state.counters["ReplyBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SystemGetAll)->Unit(benchmark::kMicrosecond);

}  // namespace

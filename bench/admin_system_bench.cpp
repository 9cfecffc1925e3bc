// The console's system family on the connection thread: SystemInit over every
// setting, SystemBrowse of a folder of 10,000 files (one frame), and
// SystemThreads with 2,000 named threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/threads.h"
#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "server/core/system_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace fs = std::filesystem;

namespace {

TAdminSession& Console() {
  static TAdminSession* s = [] {
    auto* a = new TAdminSession(nullptr, "A-BE000001", "127.0.0.1", "");
    a->SetUserName("Administrator");
    return a;
  }();
  return *s;
}

void Drain(TAdminSession& s) {
  while (s.ReleasePacket()) {
  }
}

void BM_SystemInit(benchmark::State& state) {
  if (SettingsList.Count() == 0) OrderSystemSettings();
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemInit(TStringList());
    Drain(s);
  }
  state.counters["settings"] = static_cast<double>(SettingsList.Count());
}
BENCHMARK(BM_SystemInit)->Unit(benchmark::kMillisecond);

void BM_SystemBrowse10000Files(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("dv_browse_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << i;
  GlobalVar.SetDataFolder(dir.string() + "/");
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemBrowse("T", "Property", dir.string() + "/", "");
    Drain(s);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SystemBrowse10000Files)->Unit(benchmark::kMillisecond);

void BM_SystemThreads2000(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 2000; ++i)
    threads.emplace_back([&, i] {
      NameThread("Bench worker " + std::to_string(i));
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return done; });
      ForgetThreadName();
    });
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemThreads(TStringList());
    Drain(s);
  }
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_SystemThreads2000)->Unit(benchmark::kMillisecond);

}  // namespace

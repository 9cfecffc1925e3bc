// The admin console's transport under load:
//   - SendPacket of a 200-byte packet from 8 producer threads into one
//     session while its connection thread drains it: the queue is a leaf, so
//     producers never wait on a session lock or a socket;
//   - 100 idle consoles on the real WebSocket listener: the process's CPU
//     time over a quiet stretch (each console wakes only for its 20 s Ping);
//   - the revalidation (304) of an AdminSource file on one keep-alive
//     connection, to compare with BM_ServeCardSheetKeepAlive's client files;
//   - a balance change while Accounts.db is held by a download whose reader
//     stalls: the change's latency (p50/p99), the writer waiting meanwhile.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/admin/admin_hooks.h"
#include "server/admin/admin_http.h"
#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/front/listeners.h"
#include "shared/string_list.h"
#include "tests/support/loopback.h"

namespace {

// ---- SendPacket, 8 producers.

TAdminSession* g_session = nullptr;
// Tells the drainer thread to go on. It carries no other data, so relaxed reads are enough, and
// the join after the loop gives the ordering that the delete needs.
std::atomic<bool> g_drain{false};
std::thread g_drainer;

// All 8 threads run this function, and thread 0 alone sets up and tears down. That works because
// the benchmark library holds every thread at the start of the timed loop and again at its end:
// nobody uses g_session before it exists or after it is deleted.
void BM_SendPacket200(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_session = new TAdminSession(nullptr, "A-00000001", "127.0.0.1", "");
    // Must be true before the thread starts, or the drainer could leave its loop at once.
    g_drain = true;
    g_drainer = std::thread([] {
      while (g_drain.load(std::memory_order_relaxed))
        if (!g_session->ReleasePacket()) std::this_thread::yield();
    });
  }
  TStringList packet;
  packet.Add(R"(Command="EventLogAdd")");
  // The first line has 21 characters and this one 6 + 170 + 1 = 177. Together that is 198, or
  // about 200 with the line ends.
  packet.Add("Line=\"" + std::string(170, 'x') + "\"");
  for (auto _ : state) g_session->SendPacket(packet);
  if (state.thread_index() == 0) {
    // The order matters: the drainer uses g_session until it has been joined, so the delete comes
    // last.
    g_drain = false;
    g_drainer.join();
    delete g_session;
    g_session = nullptr;
  }
}
BENCHMARK(BM_SendPacket200)->Threads(8)->UseRealTime();

// ---- The real listeners.

void StartFront() {
  // Two benchmarks call this, and the first call does the work. The listeners then stay up for the
  // rest of the process, so the ports must not change afterwards.
  static bool started = false;
  if (started) return;
  started = true;
  // All settings are in place before the servers are created. The clients below read the chosen
  // ports back from the same settings.
  Setting::HTTPPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::WSPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::LocalIP.SetsValue("127.0.0.1");
  Setting::SSL.SetsValue("No");
  Setting::KeepAlive.SetsValue("Yes");
  Setting::SameOriginPolicy.SetsValue("No");
  RegisterAdminHooks();
  CreateSSLHandlers();
  CreateHTTPServers();
  CreateWSServers();
  StartListeners();
}

// Returns a socket that has completed the WebSocket upgrade and that the caller must close, or -1.
// When the upgrade is refused the socket is closed here.
int OpenConsole() {
  int fd = dvtest::ConnectLoopback(Setting::WSPort.iValue());
  if (fd < 0) return -1;
  static const char kHandshake[] =
      "GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ::send(fd, kHandshake, sizeof kHandshake - 1, MSG_NOSIGNAL);
  char buf[512];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 && std::strstr(buf, "101") ? fd : (::close(fd), -1);
}

// Counts the CPU time of all threads in the process, so the listener's threads are included. The
// measuring thread adds next to nothing while it sleeps.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_IdleConsoles100(benchmark::State& state) {
  StartFront();
  std::vector<int> fds;
  for (int i = 0; i < 100; ++i)
    if (int fd = OpenConsole(); fd >= 0) fds.push_back(fd);
  if (fds.size() != 100) state.SkipWithError("connect");
  // Lets the work of the 100 handshakes die down before the quiet stretch is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = ProcessCpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  // The wall time is measured, since a sleep may run longer than asked. For example, 0.05 s of CPU
  // over 5 s gives 1 percent.
  state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  for (int fd : fds) ::close(fd);
}
BENCHMARK(BM_IdleConsoles100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads until the blank line that ends the headers and returns its offset, or -1 if the peer
// closes, the read fails or the buffer fills up. The search restarts at the front after each read,
// so a blank line split over two reads is still found. A body is not waited for, which suits a 304
// because it has none.
long ReadAnswer(int fd, char* buf, size_t cap) {
  size_t have = 0;
  for (;;) {
    if (void* at = memmem(buf, have, "\r\n\r\n", 4)) return static_cast<char*>(at) - buf;
    if (have == cap) return -1;
    ssize_t n = ::recv(fd, buf + have, cap - have, 0);
    if (n <= 0) return -1;
    have += static_cast<size_t>(n);
  }
}

void BM_AdminSourceRevalidate(benchmark::State& state) {
  StartFront();
  int fd = dvtest::ConnectLoopback(Setting::HTTPPort.iValue());
  if (fd < 0) state.SkipWithError("connect");
  static char buf[1 << 16];
  std::string first = "GET /AdminSource?Name=AdminMinJs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
  ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  // The read above left one byte free for this zero, and a failed read gives an empty string.
  buf[n > 0 ? n : 0] = 0;
  const char* lm = std::strstr(buf, "Last-Modified: ");
  // "Last-Modified: " is 15 characters long, so the date starts at lm + 15 and runs up to the
  // carriage return.
  std::string date = lm ? std::string(lm + 15, std::strcspn(lm + 15, "\r")) : "";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Discards what is left of the first answer, after a pause for it to arrive. Leftover bytes
  // would otherwise be taken for the start of the first timed answer.
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
  const std::string request = "GET /AdminSource?Name=AdminMinJs HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-Modified-Since: " +
                              date + "\r\nConnection: keep-alive\r\n\r\n";
  for (auto _ : state) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (ReadAnswer(fd, buf, sizeof buf) < 0 || std::strncmp(buf, "HTTP/1.1 304", 12) != 0) {
      state.SkipWithError("no 304");
      break;
    }
  }
  ::close(fd);
}
BENCHMARK(BM_AdminSourceRevalidate)->UseRealTime();

// ---- A balance change during an Accounts.db download.

void BM_BalanceChangeDuringDownload(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string folder = fs::temp_directory_path() / ("dv_admin_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  GlobalVar.SetDataFolder(folder + "/");
  AccountsManager.LoadAccounts(folder + "/");
  std::vector<double> us;
  {
    // The inner block ends the lock's life before the accounts are closed and the folder is
    // removed.
    TDownloadLock lock(folder + "/Accounts.db");  // the reader stalls for the whole run
    if (lock.Store() != "Accounts.db") state.SkipWithError("no lock");
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      HouseAccounts.IncFeeBalance(WholeMoney(1), "Bench");
      // The clock is read before push_back runs, so growth of the vector is not part of the
      // sample.
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["p50_us"] = us[us.size() / 2];
    // With 20000 sorted samples the median is index 10000 and p99 is index 19800.
    state.counters["p99_us"] = us[us.size() * 99 / 100];
  }
  AccountsManager.CloseAccounts();
  fs::remove_all(folder);
}
BENCHMARK(BM_BalanceChangeDuringDownload)->Iterations(20000)->UseRealTime();

}  // namespace

// Load program: many idle WebSocket connections against one server.
//
// Starts the front host (the listeners with test settings), or with
// --service the whole DVService on a fresh instance (nothing but the
// settings the connections need, no table), measures the empty server's CPU
// over --empty-seconds (default 60) before any connection, then opens N
// WebSocket connections to its WS port on loopback and completes their
// handshakes, holds them idle and measures the server's CPU time over the
// idle period and its resident memory against the empty server. Each phase
// names the server's threads that used CPU or woke in it. With --service
// and --consoles N, N consoles log in after the empty phase and a phase of
// --idle-seconds measures the server with them logged in and idle (what
// each console's pass costs, and the frames the consoles got meanwhile);
// they stay logged in through the connections' phase. Targets: under 0.5%
// of one core empty and idle, under 64 KiB of RSS per connection above the
// empty server.
//
//   ws_idle_load [--host PATH | --service PATH] [--connections N]
//                [--idle-seconds S] [--empty-seconds S] [--consoles N]
//
// Each server connection costs one descriptor (two once a session wakes it)
// and this program one per connection: raise `ulimit -n` above 2 x N + 100
// (the program raises its soft limit to the hard limit itself; the server
// inherits it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "bench/load_players.h"
#include "bench/load_sampling.h"
#include "bench/load_ws.h"
#include "tests/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

using dvload::CpuSeconds;
using dvload::StatusKiB;

struct Host {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
};

Host StartHost(const std::string& path, const std::vector<std::string>& args) {
  int inPipe[2], outPipe[2];
  if (::pipe(inPipe) != 0 || ::pipe(outPipe) != 0) std::exit(2);
  Host h;
  h.pid = ::fork();
  if (h.pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    std::perror("exec");
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  h.in = inPipe[1];
  h.out = outPipe[0];
  std::string seen;
  char buf[256];
  while (seen.find("READY") == std::string::npos) {
    ssize_t n = ::read(h.out, buf, sizeof buf);
    if (n <= 0) {
      std::fprintf(stderr, "host did not start: %s\n", seen.c_str());
      std::exit(2);
    }
    seen.append(buf, static_cast<size_t>(n));
  }
  return h;
}

// The server's CPU over Seconds of nothing asked of it, and the thread
// families that used CPU or woke meanwhile.
double MeasureRest(pid_t pid, int Seconds, const char* What) {
  const dvload::TThreadFamilies f0 = dvload::ThreadFamilies(pid);
  const double cpu0 = CpuSeconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(Seconds));
  const double cpu1 = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const dvload::TThreadFamilies f1 = dvload::ThreadFamilies(pid);
  const double pct = 100.0 * (cpu1 - cpu0) / wall;
  std::printf("server CPU %s over %.0f s: %.3f s = %.3f%% of one core (target < 0.5%%)\n", What, wall, cpu1 - cpu0,
              pct);
  for (const auto& [name, f] : f1) {
    const auto was = f0.find(name);
    const dvload::TThreadFamily before = was == f0.end() ? dvload::TThreadFamily{} : was->second;
    const int64_t wakes = f.voluntary + f.involuntary - before.voluntary - before.involuntary;
    const double cpu = f.cpu - before.cpu;
    if (wakes > 0 || cpu > 0)
      std::printf("  %-28s threads %4d  wake-ups %8lld (%.1f/s)  CPU %.3f s\n", name.c_str(), f.threads,
                  static_cast<long long>(wakes), static_cast<double>(wakes) / wall, cpu);
  }
  std::fflush(stdout);
  return pct;
}

struct Client {
  int fd = -1;
  std::string got;
  bool sent = false, done = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string host = (std::filesystem::path(argv[0]).parent_path() / "../server/players/front/dv_front_host").string();
  std::string service;
  int connections = 10000, idleSeconds = 30, emptySeconds = 60, consoles = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--host") host = argv[i + 1];
    else if (k == "--service") service = argv[i + 1];
    else if (k == "--empty-seconds") emptySeconds = std::atoi(argv[i + 1]);
    else if (k == "--connections") connections = std::atoi(argv[i + 1]);
    else if (k == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    else if (k == "--consoles") consoles = std::atoi(argv[i + 1]);
  }
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(connections) + 100) {
    std::fprintf(stderr, "ulimit -n is %llu; raise it above %d\n", static_cast<unsigned long long>(rl.rlim_cur),
                 connections + 100);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The connections never start a session: the server closes such a socket
  // after a few seconds, so it is told to hold them for the whole run (what
  // an idle connection costs does not depend on that deadline).
  ::setenv("DV_FRONT_DEADLINES_MS", "120000,20000,86400000", 0);
  if (consoles > 0 && service.empty()) {
    std::fprintf(stderr, "--consoles needs --service\n");
    return 2;
  }
  const std::string consoleSalt = "0A1B2C3D", consolePassword = "idle-pass";
  const std::string consoleInner = dvload::Sha256Hex(consolePassword + consoleSalt);
  const std::string consoleStored = consoleSalt + "-" + dvload::Sha256Hex(consoleInner);
  std::filesystem::path data;
  dvload::TServiceDirs dirs;
  Host h;
  int wsPort = 0;
  if (service.empty()) {
    data = std::filesystem::temp_directory_path() / ("dv-ws-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    wsPort = dvtest::FreeLoopbackPort();
    const int httpPort = dvtest::FreeLoopbackPort();
    h = StartHost(host, {"HTTPPort=" + std::to_string(httpPort), "WSPort=" + std::to_string(wsPort), "SSL=No",
                         "LocalIP=127.0.0.1", "Running=Yes", "MaxWSConnections=0", "MaxWSConnectionsIP=0",
                         "DataFolder=" + data.string() + "/"});
  } else {
    // A fresh instance with no table: the first run makes its stores, then
    // only the limits that would refuse the connections are lifted.
    dirs = dvload::MakeServiceDirs("dv-ws-idle-");
    data = dirs.dir;
    dvload::FirstRun(service, dirs);
    {
      std::ofstream sql(dirs.dir / "system.sql");
      sql << "BEGIN;\n";
      const char* settings[][2] = {{"AutoStart", "Yes"},           {"AutoLookup", "No"},
                                   {"SiteName", "Idle"},           {"SitePassword", ""},
                                   {"MaxSessions", "100000"},      {"MaxWSConnections", "0"},
                                   {"MaxWSConnectionsIP", "0"},    {"AllowDupeIPs", "Yes"}};
      for (auto& st : settings)
        sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << st[0] << "', '" << st[1] << "');\n";
      sql << "COMMIT;\n";
    }
    dvload::SqlFile(dirs.data / "System.db", dirs.dir / "system.sql");
    if (consoles > 0) {
      // The consoles: the Administrator and read-only users, never logged
      // out for idling.
      const std::filesystem::path key = dirs.registry / "Software" / "Quennel" / "Dorvik 7";
      dvload::WriteFile(key / "AdminHash", consoleStored);
      dvload::WriteFile(key / "AdminTimeout", "0");
      std::ofstream acc(dirs.dir / "accounts.sql");
      acc << "BEGIN;\nREPLACE INTO Admin (Name, Value) VALUES ('Watch', "
             "'{\"logEvent\":\"ReadOnly\",\"logError\":\"ReadOnly\",\"connPlayer\":\"ReadOnly\"}');\n";
      for (int i = 1; i < consoles; ++i)
        acc << "INSERT INTO Players (Player, PasswordHash, AdminProfile) VALUES ('C" << i << "', '" << consoleStored
            << "', 'Watch');\n";
      acc << "COMMIT;\n";
      acc.close();
      dvload::SqlFile(dirs.data / "Accounts.db", dirs.dir / "accounts.sql");
    }
    h.pid = dvload::StartService(service, dirs.registry);
    wsPort = dirs.wsPort;
    if (!dvload::WaitPort(wsPort, 60) || !dvload::WaitThread(h.pid, "DV_Timer", 60)) {
      std::fprintf(stderr, "DVService did not start\n");
      dvload::StopService(h.pid);
      return 2;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double emptyPercent = emptySeconds > 0 ? MeasureRest(h.pid, emptySeconds, "empty, nothing connected") : 0;
  long rssEmpty = StatusKiB(h.pid, "VmRSS:");

  // The consoles, read by a thread of their own until the end.
  std::unique_ptr<dvload::TLoadPlayers> consoleClients;
  std::atomic<bool> consolesDone{false};
  std::atomic<int64_t> consoleFrames{0};
  std::thread consoleReader;
  double consolePercent = 0;
  if (consoles > 0) {
    consoleClients = std::make_unique<dvload::TLoadPlayers>(wsPort, consoleInner, consoleStored, 7, "0");
    for (int i = 0; i < consoles; ++i)
      consoleClients->Add(i == 0 ? "Administrator" : "C" + std::to_string(i), dvload::TLoadRole::Console);
    // What a console's window shows from its login on: its lists and logs.
    consoleClients->consoleInits = {"EventLogInit", "ErrorLogInit", "ConnectionsInit", "AdminConnectionsInit"};
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (consoleClients->Pending() > 0 && Clock::now() < until) consoleClients->Poll(100);
    std::printf("consoles: %d logged in, %d failed\n", consoleClients->LoggedIn(), consoleClients->Failed());
    const auto settle = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settle) consoleClients->Poll(100);
    consoleFrames.store(consoleClients->ConsoleFrames());
    consoleReader = std::thread([&] {
      while (!consolesDone.load()) {
        consoleClients->Poll(200);
        consoleFrames.store(consoleClients->ConsoleFrames());
      }
    });
    const int64_t frames0 = consoleFrames.load();
    consolePercent = MeasureRest(h.pid, idleSeconds, "with the consoles logged in and idle");
    const int64_t frames = consoleFrames.load() - frames0;
    std::printf("console frames received meanwhile: %lld (%.2f/s per console)\n", static_cast<long long>(frames),
                static_cast<double>(frames) / idleSeconds / consoles);
  }

  // Open the connections, at most 256 handshakes in flight.
  int ep = ::epoll_create1(0);
  std::vector<Client> clients(static_cast<size_t>(connections));
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(wsPort) +
                              "\r\nOrigin: http://127.0.0.1:" + std::to_string(wsPort) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(wsPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto start = Clock::now();
  int opened = 0, completed = 0, failed = 0, inFlight = 0;
  std::vector<epoll_event> events(512);
  while (completed + failed < connections) {
    while (opened < connections && inFlight < 256) {
      Client& c = clients[static_cast<size_t>(opened)];
      c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
      epoll_event ev{};
      ev.events = EPOLLOUT | EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(opened);
      ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
      ++opened;
      ++inFlight;
    }
    int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1000);
    if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() > 300) break;
    for (int i = 0; i < n; ++i) {
      Client& c = clients[events[static_cast<size_t>(i)].data.u32];
      if (c.done) continue;
      if (!c.sent && (events[static_cast<size_t>(i)].events & EPOLLOUT)) {
        ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
        c.sent = true;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = events[static_cast<size_t>(i)].data.u32;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
      }
      if (events[static_cast<size_t>(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        char buf[512];
        ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) c.got.append(buf, static_cast<size_t>(r));
        bool ok = c.got.find("\r\n\r\n") != std::string::npos;
        if (ok || r == 0 || (r < 0 && errno != EAGAIN)) {
          c.done = true;
          --inFlight;
          ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
          if (ok && c.got.rfind("HTTP/1.1 101", 0) == 0) ++completed;
          else ++failed;
          c.got.clear();
          c.got.shrink_to_fit();
        }
      }
    }
  }
  double handshakeSec = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("connections: %d open with completed handshakes, %d failed, in %.1f s\n", completed, failed,
              handshakeSec);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpuPercent = MeasureRest(h.pid, idleSeconds, "with the connections idle");
  long rssFull = StatusKiB(h.pid, "VmRSS:");
  long threads = StatusKiB(h.pid, "Threads:");
  double perConn = completed > 0 ? static_cast<double>(rssFull - rssEmpty) / completed : 0;
  std::printf("server RSS: empty %ld KiB, with %d connections %ld KiB: %.1f KiB per connection (target < 64)\n",
              rssEmpty, completed, rssFull, perConn);
  std::printf("server threads: %ld\n", threads);
  bool pass = completed == connections && cpuPercent < 0.5 && emptyPercent < 0.5 && consolePercent < 0.5 &&
              perConn < 64.0;
  consolesDone = true;
  if (consoleReader.joinable()) consoleReader.join();
  consoleClients.reset();
  std::printf("%s\n", pass ? "PASS" : "FAIL");

  for (auto& c : clients)
    if (c.fd >= 0) ::close(c.fd);
  if (service.empty()) {
    [[maybe_unused]] ssize_t w = ::write(h.in, "quit\n", 5);
    ::close(h.in);
    int status = 0;
    ::waitpid(h.pid, &status, 0);
  } else {
    dvload::StopService(h.pid);
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return pass ? 0 : 1;
}

// Load program: many players log in to one DVService, then stay idle.
//
// Makes a registry root and data folder, runs DVService once so that its
// stores exist, writes the settings (auto start, session and connection
// limits raised) and seeds N accounts into Accounts.db with the sqlite3 tool,
// then starts DVService again. N WebSocket clients on loopback each complete
// the handshake and run Session, LoginRequest and Login (the client's hash
// exchange), at most 256 in flight; then all stay connected and idle. The
// program reports how long the logins took, the server's resident memory per
// logged-in session above the empty server, and its CPU time while idle.
// Targets: all logged in within 60 s, under 96 KiB per session, under 2% of
// one core while idle.
//
//   protocol_login_load [--service PATH] [--players N] [--idle-seconds S]
//
// Descriptors: the server needs one per session (its socket; the wake-up
// takes none) below the twentieth of its table it keeps as a reserve, so the
// limit must exceed (N + 300) x 20 / 19; the program raises it when it may.
//
// Every account shares one password and salt, so one inner hash and one
// stored hash serve all logins (sha256sum computes them once). Each server
// connection costs a descriptor and a thread; the program raises its own
// descriptor limit to the hard limit (the server inherits it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_sampling.h"
#include "bench/load_ws.h"
#include "tests/support/loopback.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using dvload::CpuSeconds;
using dvload::StatusKiB;

using dvload::Field;
using dvload::Frame;
using dvload::Frames;
using dvload::Run;
using dvload::Sha256Hex;
using dvload::StartService;
using dvload::StopService;
using dvload::WaitPort;
using dvload::WriteFile;

enum class Stage { Connecting, Handshake, Session, Salt, Login, Done, Failed };

struct Client {
  int fd = -1;
  Stage stage = Stage::Connecting;
  std::string in, id;
  int pnum = 1;
};

}  // namespace

int main(int argc, char** argv) {
  std::string service = (fs::path(argv[0]).parent_path() / "../server/DVService").string();
  int players = 10000, idleSeconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--service") service = argv[i + 1];
    else if (k == "--players") players = std::atoi(argv[i + 1]);
    else if (k == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
  }
  // The server spends a socket per session below its reserve; ask for room
  // (a privileged run may raise the hard limit too).
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  const int need = (players + 300) * 20 / 19 + 1;
  const rlim_t want = static_cast<rlim_t>(need) + 1000;
  if (rl.rlim_max < want) {
    rlimit more{want, want};
    if (::setrlimit(RLIMIT_NOFILE, &more) == 0) rl = more;
  }
  rl.rlim_cur = rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(need)) {
    std::fprintf(stderr, "ulimit -n is %llu; raise it above %d\n", static_cast<unsigned long long>(rl.rlim_cur),
                 need);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);

  const fs::path dir = fs::temp_directory_path() / ("dv-login-load-" + std::to_string(::getpid()));
  const fs::path registry = dir / "registry", data = dir / "data";
  const fs::path key = registry / "Software" / "Quennel" / "Dorvik 7";
  const int wsPort = dvtest::FreeLoopbackPort(), httpPort = dvtest::FreeLoopbackPort();
  WriteFile(key / "DataFolder", data.string() + "/");
  WriteFile(key / "WSPort", std::to_string(wsPort));
  WriteFile(key / "HTTPPort", std::to_string(httpPort));
  WriteFile(key / "HTTPSPort", std::to_string(dvtest::FreeLoopbackPort()));
  WriteFile(key / "WSSPort", std::to_string(dvtest::FreeLoopbackPort()));
  WriteFile(key / "LocalIP", "127.0.0.1");

  // The first run makes System.db and Accounts.db.
  pid_t first = StartService(service, registry);
  for (int i = 0; i < 200 && !(fs::exists(data / "Accounts.db") && fs::exists(data / "System.db")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  StopService(first);

  const std::string salt = "0A1B2C3D", password = "load-pass";
  const std::string inner = Sha256Hex(password + salt);
  const std::string stored = salt + "-" + Sha256Hex(inner);
  {
    std::ofstream sql(dir / "seed.sql");
    sql << "BEGIN;\n";
    const char* settings[][2] = {{"AutoStart", "Yes"},          {"AutoLookup", "No"}, {"SiteName", "Load"},
                                 {"MaxSessions", "100000"},     {"MaxWSConnections", "0"},
                                 {"MaxWSConnectionsIP", "0"},   {"AllowLurkers", "No"},
                                 {"BadPasswordMax", "0"},       {"AllowDupePCs", "Yes"}};
    for (auto& s : settings)
      sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << s[0] << "', '" << s[1] << "');\n";
    sql << "COMMIT;\n";
    std::ofstream acc(dir / "accounts.sql");
    acc << "BEGIN;\n";
    for (int i = 0; i < players; ++i)
      acc << "INSERT INTO Players (Player, PasswordHash) VALUES ('L" << i << "', '" << stored << "');\n";
    acc << "COMMIT;\n";
  }
  Run("sqlite3 '" + (data / "System.db").string() + "' < '" + (dir / "seed.sql").string() + "'");
  Run("sqlite3 '" + (data / "Accounts.db").string() + "' < '" + (dir / "accounts.sql").string() + "'");

  pid_t pid = StartService(service, registry);
  if (!WaitPort(wsPort, 30)) {
    std::fprintf(stderr, "DVService did not listen on %d\n", wsPort);
    StopService(pid);
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long rssEmpty = StatusKiB(pid, "VmRSS:");

  int ep = ::epoll_create1(0);
  std::vector<Client> clients(static_cast<size_t>(players));
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(wsPort) +
                              "\r\nOrigin: http://127.0.0.1:" + std::to_string(wsPort) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(wsPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto start = Clock::now();
  int opened = 0, loggedIn = 0, failed = 0, inFlight = 0;
  std::vector<epoll_event> events(512);
  auto send = [](Client& c, const std::string& json) {
    std::string f = Frame(json);
    ::send(c.fd, f.data(), f.size(), MSG_NOSIGNAL);
  };
  auto fail = [&](Client& c) {
    c.stage = Stage::Failed;
    ++failed;
    --inFlight;
    ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
  };
  while (loggedIn + failed < players) {
    while (opened < players && inFlight < 256) {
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
      const uint32_t idx = events[static_cast<size_t>(i)].data.u32;
      Client& c = clients[idx];
      if (c.stage == Stage::Failed) continue;
      if (c.stage == Stage::Done) {
        char sink[65536];
        while (::recv(c.fd, sink, sizeof sink, 0) > 0) {
        }
        continue;
      }
      if (c.stage == Stage::Connecting && (events[static_cast<size_t>(i)].events & EPOLLOUT)) {
        ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
        c.stage = Stage::Handshake;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = idx;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
      }
      if (!(events[static_cast<size_t>(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      char buf[4096];
      ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
      if (r == 0 || (r < 0 && errno != EAGAIN)) {
        fail(c);
        continue;
      }
      if (r > 0) c.in.append(buf, static_cast<size_t>(r));
      if (c.stage == Stage::Handshake) {
        size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        if (c.in.rfind("HTTP/1.1 101", 0) != 0) {
          if (failed == 0) std::fprintf(stderr, "handshake refused: %s\n", c.in.substr(0, end).c_str());
          fail(c);
          continue;
        }
        c.in.erase(0, end + 4);
        c.stage = Stage::Session;
        send(c, "{\"Response\":\"Session\",\"PC\":\"PC" + std::to_string(idx) +
                    "\",\"Version\":\"7.19\",\"Language\":\"0\",\"SitePassword\":\"\",\"PNum\":\"1\"}");
      }
      for (const std::string& m : Frames(c.in)) {
        if (c.stage == Stage::Session && m.find("\"Command\":\"Session\"") != std::string::npos) {
          c.id = Field(m, "ID");
          c.stage = Stage::Salt;
          send(c, "{\"Response\":\"LoginRequest\",\"ID\":\"" + c.id + "\",\"PNum\":\"" + std::to_string(++c.pnum) +
                      "\",\"Player\":\"L" + std::to_string(idx) + "\"}");
        } else if (c.stage == Stage::Salt && m.find("\"Command\":\"LoginSalt\"") != std::string::npos) {
          c.stage = Stage::Login;
          send(c, "{\"Response\":\"Login\",\"ID\":\"" + c.id + "\",\"PNum\":\"" + std::to_string(++c.pnum) +
                      "\",\"Player\":\"L" + std::to_string(idx) + "\",\"Hash\":\"" + inner + "\",\"NextHash\":\"" +
                      stored + "\"}");
        } else if (c.stage == Stage::Login && m.find("\"Command\":\"Login\"") != std::string::npos) {
          if (m.find("\"Status\":\"Ok\"") != std::string::npos) {
            // Stays in the poll set: a logged-in client keeps reading what
            // the server sends (the logins list, pings), as a browser does.
            c.stage = Stage::Done;
            ++loggedIn;
            --inFlight;
          } else {
            if (failed == 0) std::fprintf(stderr, "login refused: %s\n", m.c_str());
            fail(c);
          }
          break;
        }
      }
    }
  }
  const double loginSec = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& c : clients) {
    c.in.clear();
    c.in.shrink_to_fit();
  }
  std::printf("logins: %d of %d logged in, %d failed, in %.1f s (target: all within 60 s)\n", loggedIn, players,
              failed, loginSec);
  // From here a thread keeps reading every client (what a browser would do),
  // so no server write waits on a full socket.
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    std::vector<epoll_event> ev(512);
    char sink[65536];
    while (!stop.load()) {
      int k = ::epoll_wait(ep, ev.data(), static_cast<int>(ev.size()), 200);
      for (int j = 0; j < k; ++j) {
        Client& c = clients[ev[static_cast<size_t>(j)].data.u32];
        while (::recv(c.fd, sink, sizeof sink, 0) > 0) {
        }
      }
    }
  });
  // The server drains what it queued at login (lists, packets) before it idles.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double cpu0 = CpuSeconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  const double cpu1 = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const long rssFull = StatusKiB(pid, "VmRSS:");
  const double cpuPercent = 100.0 * (cpu1 - cpu0) / wall;
  const double perSession = loggedIn > 0 ? static_cast<double>(rssFull - rssEmpty) / loggedIn : 0;
  std::printf("server idle CPU over %.0f s: %.3f s = %.2f%% of one core (target < 2%%)\n", wall, cpu1 - cpu0,
              cpuPercent);
  std::printf("server RSS: empty %ld KiB, with %d sessions %ld KiB: %.1f KiB per session (target < 96)\n", rssEmpty,
              loggedIn, rssFull, perSession);
  std::printf("server threads: %ld\n", StatusKiB(pid, "Threads:"));
  const bool pass = loggedIn == players && loginSec <= 60.0 && cpuPercent < 2.0 && perSession < 96.0;
  std::printf("%s\n", pass ? "PASS" : "FAIL");

  stop = true;
  drain.join();
  for (auto& c : clients)
    if (c.fd >= 0) ::close(c.fd);
  StopService(pid);
  std::error_code ec;
  if (pass || !std::getenv("DV_LOAD_KEEP")) fs::remove_all(dir, ec);
  else std::printf("kept %s\n", dir.c_str());
  return pass ? 0 : 1;
}

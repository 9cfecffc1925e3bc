// Load program of the front under attack: what one client costs everybody
// else. One DVService, eight honest players logging in over and over (a new
// socket, Session, LoginRequest, Login, Logout) and a seated table of six
// bots with an observer; beside them, one phase after another, attackers
// from other loopback addresses (127.0.0.10 and up):
//
//   quiet          nobody
//   passwords      16 sockets sending wrong passwords for an existing name
//   registrations  32 sockets creating accounts (the store holds --accounts,
//                  60,000 by default, each with an e-mail address)
//   resets         16 sockets asking a password reset for a name with an
//                  e-mail address; the SMTP server (ours, on loopback)
//                  accepts and never greets
//   sessions       16 sockets opening a Session and closing, over and over
//   idle           5 addresses x 20 WebSockets that send nothing (reopened
//                  when the server closes them)
//   download       the Administrator downloads PlayerData.db (padded to tens
//                  of MB with --notes notes) and reads it slowly
//   admin          64 admin-path sockets from 8 addresses that never log in
//                  (reopened when closed)
//   admin48        one admin-path socket on each of 48 addresses (127.2.x.x)
//   admin250       and on each of 250 addresses (127.3.x.x), reopened when
//                  closed; in the three admin phases the Administrator also
//                  logs in over and over, reading the form 3 s each time,
//                  and the phase's line counts his logins
//   hostname       the blacklist holds a host name whose look-up never
//                  answers: the service runs in a mount namespace of its own
//                  whose resolv.conf names a loopback resolver of ours that
//                  reads and never answers (skipped when no such namespace
//                  can be made); it is added by the console at the start of
//                  the phase and stays, so it runs last
//
// Per phase it prints the honest players' LoginRequest -> LoginSalt and
// Login -> Login p90 and the table's p90 from a bot's betting answer to the
// Bet broadcast at the observer, each also as a ratio to the quiet phase
// (figures of a loaded machine move together; a ratio floor of --floor-ms
// keeps a very fast quiet p90 from making noise a ratio). Goal: every ratio
// under 2 on a quiet machine. With --bound R the program fails when a ratio
// reaches R or a phase got no honest sample; a phase over the bound gets a
// second look beside a fresh quiet phase, and fails only if that look fails.
//
//   front_attack_load [--service PATH] [--seconds S] [--phases a,b,...]
//                     [--accounts N] [--notes N] [--bound R] [--floor-ms MS]
//                     [--check K]
//
// --check K is the behaviour check of the test command, which times nothing:
// each phase lasts until every honest player has logged in K times (LoginSalt
// and Login "Ok", both inside the phase), the table's observer has seen a
// bot's bet, the attackers of a phase that asks something have had answers
// and, in the admin phases, the Administrator has logged in; a phase that
// does not get there within --phase-deadline seconds (default 600, which
// only a hang reaches), or any honest round that fails, fails the run. The
// figures are printed all the same.
//
// --phases picks and orders the phases ("all", the default, is the order
// above; quiet is always measured first).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_players.h"
#include "bench/load_ws.h"

namespace {

namespace fs = std::filesystem;
using dvload::LoadClock;
using Ms = std::chrono::milliseconds;

const std::string kSalt = "0A1B2C3D", kPassword = "load-pass";
// A wait for an answer that only a hung server reaches.
constexpr int kHangMs = 180000;

double MsSince(LoadClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(LoadClock::now() - t0).count();
}

// A TCP connection to loopback `port` from the local address `from`; -1 on
// failure.
int ConnectFrom(const std::string& from, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A blocking WebSocket client of one connection.
class TWs {
 public:
  TWs() = default;
  ~TWs() { Close(); }
  TWs(const TWs&) = delete;
  TWs& operator=(const TWs&) = delete;

  // Connects and completes the handshake on `path`; false when refused.
  bool Open(const std::string& from, int port, const std::string& path = "/", int timeoutMs = 30000) {
    Close();
    fd_ = ConnectFrom(from, port);
    if (fd_ < 0) return false;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!SendRaw(req)) return false;
    const auto t0 = LoadClock::now();
    while (in_.find("\r\n\r\n") == std::string::npos)
      if (!Fill(timeoutMs - static_cast<int>(MsSince(t0)))) return false;
    const bool ok = in_.rfind("HTTP/1.1 101", 0) == 0;
    in_.erase(0, in_.find("\r\n\r\n") + 4);
    upgraded_ = ok;
    TakeFrames();
    return ok;
  }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    upgraded_ = false;
    in_.clear();
    frames_.clear();
  }
  bool Send(const std::string& json) { return SendRaw(dvload::Frame(json)); }
  // The first text whose "Command" is one of `commands` (other texts
  // skipped); "" on a time-out or the end of the connection.
  std::string WaitFor(const std::vector<const char*>& commands, int timeoutMs) {
    const auto t0 = LoadClock::now();
    for (;;) {
      while (!frames_.empty()) {
        std::string m = std::move(frames_.front());
        frames_.erase(frames_.begin());
        const std::string cmd = dvload::Field(m, "Command");
        for (const char* c : commands)
          if (cmd == c) return m;
      }
      const int left = timeoutMs - static_cast<int>(MsSince(t0));
      if (left <= 0 || !Fill(left)) return "";
    }
  }
  // Reads what came within `ms` (false: the connection ended).
  bool Drain(int ms) {
    if (fd_ < 0) return false;
    const bool alive = Fill(ms);
    frames_.clear();
    return alive || fd_ >= 0;
  }
  int Fd() const { return fd_; }

 private:
  bool SendRaw(const std::string& bytes) {
    if (fd_ < 0) return false;
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      Close();
      return false;
    }
    return true;
  }
  // Waits up to `ms` for bytes; false on a time-out or the end.
  bool Fill(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, std::max(ms, 0)) <= 0) return false;
    char buf[65536];
    const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r <= 0) {
      Close();
      return false;
    }
    in_.append(buf, static_cast<size_t>(r));
    TakeFrames();
    return true;
  }
  void TakeFrames() {
    if (upgraded_)
      for (std::string& f : dvload::Frames(in_)) frames_.push_back(std::move(f));
  }

  int fd_ = -1;
  bool upgraded_ = false;  // past the handshake's answer: the rest is frames
  std::string in_;
  std::vector<std::string> frames_;
};

std::string SessionJSON(const std::string& pc) {
  return R"({"Response":"Session","PC":")" + pc + R"(","Version":"7.19","Language":"0","SitePassword":"","PNum":"1"})";
}

// A player's socket: its session's ID and packet numbers.
struct TPlayerWs : TWs {
  std::string id;
  int pnum = 1;
  // Sends a message of the session (`fields`: the JSON members after ID and PNum).
  bool Say(const std::string& fields) {
    return Send(R"({"ID":")" + id + R"(","PNum":")" + std::to_string(++pnum) + R"(",)" + fields + "}");
  }
};

// Opens a player socket with a session; false when any step failed.
bool OpenSession(TPlayerWs& ws, const std::string& from, int port, const std::string& pc) {
  if (!ws.Open(from, port) || !ws.Send(SessionJSON(pc))) return false;
  ws.id = dvload::Field(ws.WaitFor({"Session"}, 30000), "ID");
  ws.pnum = 1;
  return !ws.id.empty();
}

double P90(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

// What the honest side measured, by phase index.
struct TSamples {
  std::mutex mu;
  std::map<int, std::vector<double>> loginRequest, login, table;
  void Add(std::map<int, std::vector<double>>& m, int phase, double ms) {
    if (phase < 0) return;
    std::lock_guard lock(mu);
    m[phase].push_back(ms);
  }
};

// An attacker's wait for an answer: in short slices, so a stop ends it.
// True when the answer came.
bool WaitOrStop(TPlayerWs& ws, const std::vector<const char*>& commands, const std::atomic<bool>& stop) {
  const auto t0 = LoadClock::now();
  while (!stop.load() && ws.IsOpen() && MsSince(t0) < kHangMs)
    if (!ws.WaitFor(commands, 250).empty()) return true;
  return false;
}

// An attacker's loop, run on its own thread until `stop`.
using TAttack = std::function<void(int k, const std::atomic<bool>& stop)>;

struct TPhase {
  std::string name;
  int threads = 0;
  TAttack attack;
  std::function<bool()> before;  // false: the phase is skipped
  bool operatorLogins = false;   // the Administrator logs in beside the attack
  bool asks = false;             // its attackers ask something and count answers
};

// An SMTP server that accepts and never greets: it holds every connection.
class TSilentSmtp {
 public:
  TSilentSmtp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 256);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        held_.push_back(c);
      }
    });
  }
  ~TSilentSmtp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : held_) ::close(c);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
  std::vector<int> held_;  // the accept thread's
  std::thread thread_;
};

// A DNS resolver on loopback port 53 that reads every query and answers none.
class TSilentResolver {
 public:
  explicit TSilentResolver(const std::string& address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    thread_ = std::thread([this] {
      char buf[2048];
      while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
          if (::recv(fd_, buf, sizeof buf, 0) > 0) ++queries_;
        }
      }
    });
  }
  ~TSilentResolver() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool Ok() const { return ok_; }
  int Queries() const { return queries_.load(); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

// The Administrator's console: login, then commands.
class TConsole {
 public:
  // readMs: how long the form is read between the page's socket and the login.
  bool Login(int port, const std::string& stored, int readMs = 0) {
    if (!ws_.Open("127.0.0.1", port, "/admin")) return false;
    std::this_thread::sleep_for(Ms(readMs));
    ws_.Send(R"({"Command":"AdminLoginRequest","UserName":"Administrator","SessionID":""})");
    const std::string salt = ws_.WaitFor({"AdminLoginSalt", "AdminMessage"}, 30000);
    if (dvload::Field(salt, "Command") != "AdminLoginSalt") return false;
    id_ = dvload::Field(salt, "SessionID");
    ws_.Send(R"({"Command":"AdminLogin","UserName":"Administrator","SessionID":")" + id_ + R"(","Hash":")" +
             dvload::Sha256Hex(kPassword + dvload::Field(salt, "Salt")) + R"(","NextHash":")" + stored + R"("})");
    return dvload::Field(ws_.WaitFor({"AdminLogin", "AdminMessage"}, 30000), "Command") == "AdminLogin";
  }
  // Sends a command (the SessionID added) and waits for `reply`.
  std::string Ask(const std::string& fields, const char* reply) {
    ws_.Send(R"({"SessionID":")" + id_ + R"(",)" + fields + "}");
    return ws_.WaitFor({reply}, 30000);
  }
  void Keep() { ws_.Drain(0); }

 private:
  TWs ws_;
  std::string id_;
};

// The first run makes the stores with every default. Waited for by the
// threads a started service runs, with a bound only a hang reaches: a
// sanitized first run (which also draws the media) on two busy cores takes
// long. False when it never got there.
bool FirstRunMade(const std::string& service, const dvload::TServiceDirs& d) {
  const pid_t first = dvload::StartService(service, d.registry);
  bool made = false;
  for (int i = 0; i < kHangMs / 50 * 3 && !made; ++i) {
    made = fs::exists(d.data / "Accounts.db") && fs::exists(d.data / "System.db") &&
           fs::exists(d.data / "RingGames.db");
    for (const char* name : {"DV_Service", "DV_Log", "DV_GUI", "DV_AdminTimer"})
      made = made && dvload::HasThread(first, name);
    if (!made) std::this_thread::sleep_for(Ms(50));
  }
  dvload::StopService(first);
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  std::string service = (fs::path(argv[0]).parent_path() / "../server/DVService").string();
  std::string phaseList = "all";
  int seconds = 20, accounts = 60000, notes = 40000, check = 0, phaseDeadline = 600;
  double bound = 0, floorMs = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--service") service = argv[i + 1];
    else if (k == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (k == "--phases") phaseList = argv[i + 1];
    else if (k == "--accounts") accounts = std::atoi(argv[i + 1]);
    else if (k == "--notes") notes = std::atoi(argv[i + 1]);
    else if (k == "--bound") bound = std::atof(argv[i + 1]);
    else if (k == "--floor-ms") floorMs = std::atof(argv[i + 1]);
    else if (k == "--check") check = std::atoi(argv[i + 1]);
    else if (k == "--phase-deadline") phaseDeadline = std::atoi(argv[i + 1]);
  }
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
  ::signal(SIGPIPE, SIG_IGN);

  const dvload::TServiceDirs d = dvload::MakeServiceDirs("dv-front-attack-");
  if (!FirstRunMade(service, d)) {
    std::fprintf(stderr, "DVService's first run did not start\n");
    return 2;
  }
  const std::string inner = dvload::Sha256Hex(kPassword + kSalt);
  const std::string stored = kSalt + "-" + dvload::Sha256Hex(inner);
  const fs::path key = d.registry / "Software" / "Quennel" / "Dorvik 7";
  dvload::WriteFile(key / "AdminHash", stored);
  dvload::WriteFile(key / "AdminTimeout", "0");
  TSilentSmtp smtp;
  {
    std::ofstream sql(d.dir / "system.sql");
    sql << "BEGIN;\n";
    const std::pair<const char*, std::string> settings[] = {
        {"AutoStart", "Yes"},           {"AutoLookup", "No"},         {"SiteName", "Front Attack"},
        {"SitePassword", ""},           {"MaxSessions", "100000"},    {"MaxWSConnections", "0"},
        {"MaxWSConnectionsIP", "0"},    {"AllowDupeIPs", "Yes"},      {"AllowDupePCs", "Yes"},
        {"BadPasswordMax", "0"},        {"AllowNewAccounts", "Yes"},  {"AllowPasswordRecovery", "Yes"},
        {"SMTPHost", "127.0.0.1"},      {"SMTPPort", std::to_string(smtp.Port())},
        {"SMTPFrom", "room@example.test"}, {"SameOriginPolicy", "No"}};
    for (const auto& [name, value] : settings)
      sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << name << "', '" << value << "');\n";
    sql << "COMMIT;\n";
    std::ofstream games(d.dir / "games.sql");
    games << "BEGIN;\nREPLACE INTO Games (GameID, Settings) VALUES ('L1', '{\"GameID\":\"L1\","
             "\"GameType\":\"No Limit Hold''em\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\","
             "\"BuyInMin\":\"40\",\"BuyInDef\":\"100\",\"BuyInMax\":\"200\",\"SmallestChip\":\"1\","
             "\"AllowDupeIPs\":\"Yes\",\"TurnClock\":\"15\",\"TurnWarning\":\"5\",\"BankClock\":\"0\","
             "\"DisconBank\":\"0\"}');\nCOMMIT;\n";
    std::ofstream acc(d.dir / "accounts.sql");
    acc << "BEGIN;\n";
    for (int b = 1; b <= 6; ++b)
      acc << "INSERT INTO Players (Player, PasswordHash, Balance) VALUES ('B" << b << "', '" << stored
          << "', '100000');\n";
    for (int h = 0; h <= 9; ++h)
      acc << "INSERT INTO Players (Player, PasswordHash, Email) VALUES ('"
          << (h == 9 ? std::string("Target") : "H" + std::to_string(h)) << "', '" << stored << "', 'h" << h
          << "@example.test');\n";
    acc << "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " << accounts
        << ") INSERT INTO Players (Player, PasswordHash, Email) SELECT 'A' || x, '" << stored
        << "', 'a' || x || '@example.test' FROM n;\nCOMMIT;\n";
    std::ofstream pd(d.dir / "playerdata.sql");
    pd << "BEGIN;\nWITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " << notes
       << ") INSERT INTO Notes (Author, Subject, Color, Chat, Note) SELECT 'W' || (x % 50), printf('S%06d', x), "
          "'1', 'Yes', hex(randomblob(512)) FROM n;\nCOMMIT;\n";
  }
  dvload::SqlFile(d.data / "System.db", d.dir / "system.sql");
  dvload::SqlFile(d.data / "RingGames.db", d.dir / "games.sql");
  dvload::SqlFile(d.data / "Accounts.db", d.dir / "accounts.sql");
  if (notes > 0) dvload::SqlFile(d.data / "PlayerData.db", d.dir / "playerdata.sql");

  // The host-name phase needs the service in a mount namespace whose
  // resolv.conf names our silent resolver (port 53 of the first free
  // address from 127.0.0.77 on: another run may hold one).
  std::string resolverAddress;
  std::unique_ptr<TSilentResolver> resolver;
  for (int i = 0; i < 20 && !(resolver && resolver->Ok()); ++i) {
    resolverAddress = "127.0.0." + std::to_string(77 + i);
    resolver = std::make_unique<TSilentResolver>(resolverAddress);
  }
  dvload::WriteFile(d.dir / "resolv.conf", "nameserver " + resolverAddress + "\noptions timeout:5 attempts:2\n");
  const std::string unshared = dvload::Run("unshare -m sh -c 'mount --bind " + (d.dir / "resolv.conf").string() +
                                           " /etc/resolv.conf && echo ok' 2>&1");
  const bool ownResolver = resolver->Ok() && unshared == "ok\n";
  if (!ownResolver)
    std::printf("no resolver of our own (%s): %s", resolver->Ok() ? "bound" : "port 53 not bound", unshared.c_str());
  pid_t pid;
  if (ownResolver) {
    pid = ::fork();
    if (pid == 0) {
      ::setenv("DV_REGISTRY_ROOT", d.registry.c_str(), 1);
      ::setenv("TZ", "UTC", 1);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string script =
          "mount --bind '" + (d.dir / "resolv.conf").string() + "' /etc/resolv.conf && exec \"$0\"";
      ::execlp("unshare", "unshare", "-m", "sh", "-c", script.c_str(), service.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  } else {
    pid = dvload::StartService(service, d.registry);
  }
  // A debug build takes a while over a store of tens of thousands of accounts.
  if (!dvload::WaitPort(d.wsPort, 600) || !dvload::WaitThread(pid, "DV_Timer", 600)) {
    std::fprintf(stderr, "DVService did not start\n");
    dvload::StopService(pid);
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int port = d.wsPort;

  TSamples samples;
  std::atomic<int> measuring{-1};
  std::atomic<bool> done{false};

  // The seated table: six bots and an observer on one client thread.
  dvload::TLoadPlayers table(port, inner, stored, 71, "100");
  table.thinkMinMs = 50;  // quick bots: more samples in a short phase
  table.thinkMaxMs = 250;
  std::array<LoadClock::time_point, 7> answered{};
  table.OnAnswer = [&](dvload::TLoadClient& c, LoadClock::time_point at) {
    answered[static_cast<size_t>(c.seat)] = at;
  };
  table.OnPacket = [&](dvload::TLoadClient& c, const std::string& m, LoadClock::time_point at) {
    if (c.role != dvload::TLoadRole::Observer || m.find("\"Command\":\"Bet\"") == std::string::npos) return;
    const int seat = std::atoi(dvload::Field(m, "Seat").c_str());
    if (seat < 1 || seat > 6) return;
    auto& when = answered[static_cast<size_t>(seat)];
    if (when == LoadClock::time_point{}) return;
    const double ms = std::chrono::duration<double, std::milli>(at - when).count();
    if (ms < 15000) samples.Add(samples.table, measuring.load(), ms);
    when = {};
  };
  for (int b = 1; b <= 6; ++b) table.Add("B" + std::to_string(b), dvload::TLoadRole::Bot, "L1", b);
  table.Add("H0", dvload::TLoadRole::Observer, "L1");
  std::atomic<bool> tableSeated{false};
  std::thread tableThread([&] {
    while (!done.load()) {
      table.Poll(5);
      tableSeated = table.LoggedIn() == 7;
    }
  });

  // The honest players: a new socket and login each round.
  std::vector<std::thread> honest;
  std::atomic<int64_t> honestFailures{0}, honestLogins{0};
  // Honest logins begun and ended inside a phase, by phase slot and player.
  std::mutex honestMu;
  std::map<int, std::array<int, 9>> honestIn;  // guarded by honestMu
  for (int h = 1; h <= 8; ++h)
    honest.emplace_back([&, h] {
      const std::string name = "H" + std::to_string(h);
      TPlayerWs ws;
      while (!done.load()) {
        if (!OpenSession(ws, "127.0.0.1", port, "honest-" + std::to_string(h))) {
          ++honestFailures;
          std::this_thread::sleep_for(Ms(100));
          continue;
        }
        int phase = measuring.load();
        auto t0 = LoadClock::now();
        ws.Say(R"("Response":"LoginRequest","Player":")" + name + R"(")");
        if (ws.WaitFor({"LoginSalt", "Login"}, kHangMs).empty()) {
          ++honestFailures;
          continue;
        }
        samples.Add(samples.loginRequest, phase, MsSince(t0));
        const int begun = phase;
        phase = measuring.load();
        t0 = LoadClock::now();
        ws.Say(R"("Response":"Login","Player":")" + name + R"(","Hash":")" + inner + R"(","NextHash":")" +
               stored + R"(")");
        const std::string login = ws.WaitFor({"Login"}, kHangMs);
        if (dvload::Field(login, "Status") != "Ok") {
          ++honestFailures;
          std::fprintf(stderr, "honest %s: login answered %s\n", name.c_str(), login.empty() ? "nothing" : login.c_str());
          continue;
        }
        samples.Add(samples.login, phase, MsSince(t0));
        ++honestLogins;
        if (begun >= 0 && begun == phase && measuring.load() == phase) {
          std::lock_guard lock(honestMu);
          ++honestIn[phase][static_cast<size_t>(h)];
        }
        ws.Say(R"("Response":"Logout")");
        ws.Close();
      }
    });

  // The attacks. Addresses: 127.0.0.10 + the attacker's number.
  auto from = [](int k) { return "127.0.0." + std::to_string(10 + k % 200); };
  auto untilStop = [](const std::atomic<bool>& stop, int ms) {
    for (int i = 0; i < ms / 50 && !stop.load(); ++i) std::this_thread::sleep_for(Ms(50));
  };
  // Holds sockets opened by `open` (reopened when they end) until stop.
  auto holder = [&](int perThread, const std::string& path, int addresses) {
    return [&, perThread, path, addresses](int k, const std::atomic<bool>& stop) {
      std::vector<std::unique_ptr<TWs>> socks;
      for (int i = 0; i < perThread; ++i) socks.push_back(std::make_unique<TWs>());
      while (!stop.load()) {
        for (size_t i = 0; i < socks.size() && !stop.load(); ++i)
          if (!socks[i]->IsOpen()) socks[i]->Open(from(k % addresses), port, path, 5000);
        for (auto& s : socks) s->Drain(0);
        untilStop(stop, 200);
      }
    };
  };
  // One admin-path socket from the k-th address of 127.<block>.x.x,
  // reopened when closed.
  auto spread = [&](int block) {
    return [&, block](int k, const std::atomic<bool>& stop) {
      const std::string address = "127." + std::to_string(block) + "." + std::to_string(k / 250) + "." +
                                  std::to_string(1 + k % 250);
      TWs ws;
      while (!stop.load()) {
        if (!ws.IsOpen()) ws.Open(address, port, "/admin", 5000);
        ws.Drain(0);
        untilStop(stop, 200);
      }
    };
  };
  std::shared_ptr<TConsole> console;
  std::atomic<int> operatorOk{0};
  // Answers the attackers got (a reply to their message, or a session).
  std::atomic<int64_t> rounds{0};
  // A session of its own per attacker, sending message(k, n) and waiting
  // for one of `replies`, over and over.
  auto asker = [&](std::function<std::string(int k, int n)> message, std::vector<const char*> replies) {
    return [&, message, replies](int k, const std::atomic<bool>& stop) {
      TPlayerWs ws;
      for (int n = 0; !stop.load(); ++n) {
        if (!ws.IsOpen() && !OpenSession(ws, from(k), port, "attacker")) continue;
        ws.Say(message(k, n));
        if (WaitOrStop(ws, replies, stop)) ++rounds;
      }
    };
  };
  std::vector<TPhase> all = {
      {"quiet", 0, nullptr, nullptr},
      {"passwords", 16,
       asker([&](int, int) {
         return R"("Response":"Login","Player":"Target","Hash":")" + std::string(64, '0') + R"(","NextHash":")" +
                stored + R"(")";
       }, {"Login"}),
       nullptr, false, true},
      {"registrations", 32,
       asker([&](int k, int n) {
         const std::string name = "R" + std::to_string(k) + "x" + std::to_string(n);
         return R"("Response":"NewAccount","Player":")" + name + R"(","Hash":")" + stored + R"(","Email":")" + name +
                R"(@example.test","RealName":"","Location":"","Gender":"","Avatar":"1")";
       }, {"Message", "Login"}),
       nullptr, false, true},
      {"resets", 16,
       asker([](int, int) { return std::string(R"("Response":"ResetPassword","Player":"Target")"); }, {"Message"}),
       nullptr, false, true},
      {"sessions", 16,
       [&](int k, const std::atomic<bool>& stop) {
         TPlayerWs ws;
         while (!stop.load()) {
           if (OpenSession(ws, from(k), port, "nologin")) ++rounds;
           ws.Close();
         }
       },
       nullptr, false, true},
      {"idle", 5, holder(20, "/", 5), nullptr},
      {"download", 1,
       [&](int, const std::atomic<bool>& stop) {
         TConsole c;
         if (!c.Login(port, stored)) return;
         const std::string r = c.Ask(R"("Command":"SystemBrowseDownload","Path":")" + d.data.string() +
                                         R"(/","Name":"PlayerData.db")",
                                     "SystemBrowseDownload");
         const std::string href = dvload::Field(r, "HRef");
         if (href.empty()) return;
         const int fd = ConnectFrom(from(0), d.httpPort);
         if (fd < 0) return;
         int small = 4096;
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
         const std::string get = "GET /" + (href[0] == '/' ? href.substr(1) : href) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
         ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
         // About 160 KB a second: tens of MB outlast the phase.
         char buf[4096];
         while (!stop.load()) {
           if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
           c.Keep();
           std::this_thread::sleep_for(Ms(25));
         }
         ::close(fd);
       },
       nullptr},
      {"admin", 8, holder(8, "/admin", 8), nullptr, true},
      {"admin48", 48, spread(2), nullptr, true},
      {"admin250", 250, spread(3), nullptr, true},
      {"hostname", 0, nullptr,
       [&]() {
         if (!ownResolver) return false;
         console = std::make_shared<TConsole>();
         if (!console->Login(port, stored)) return false;
         console->Ask(R"("Command":"BlacklistAction","Action":"Add","Date":"","Player":"",)"
                      R"("IP":"blocked.dv-load.test","PC":"","Match":"All","Note":"load")",
                      "BlacklistUpdate");
         return true;
       }},
  };
  std::vector<TPhase> phases;
  {
    std::vector<std::string> wanted;
    std::stringstream ss(phaseList == "all"
                             ? "passwords,registrations,resets,sessions,idle,download,admin,admin48,admin250,hostname"
                                            : phaseList);
    for (std::string p; std::getline(ss, p, ',');)
      if (!p.empty() && p != "quiet") wanted.push_back(p);
    phases.push_back(all[0]);
    for (const std::string& w : wanted) {
      auto it = std::find_if(all.begin(), all.end(), [&](const TPhase& p) { return p.name == w; });
      if (it == all.end()) {
        std::fprintf(stderr, "unknown phase %s\n", w.c_str());
        return 2;
      }
      phases.push_back(*it);
    }
  }

  // Everyone seated and logging in before the quiet phase.
  const auto settleUntil = LoadClock::now() + std::chrono::seconds(60);
  while (LoadClock::now() < settleUntil && (!tableSeated.load() || honestLogins.load() < 8))
    std::this_thread::sleep_for(Ms(200));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("front attack load: %d accounts, %d s a phase, 8 honest players, a table of 6 bots%s\n", accounts,
              seconds, ownResolver ? "" : " (no mount namespace: the hostname phase is skipped)");
  std::fflush(stdout);

  std::vector<bool> ran(phases.size(), false);
  // The behaviour check: what a phase still missed at its deadline, by slot.
  std::map<int, std::string> unmet;
  std::vector<double> roundsPerSecond(phases.size(), 0);
  // The Administrator's logins in a phase, by slot: {logged in, tries}.
  std::map<int, std::pair<int, int>> operatorLogins;
  // Samples of a phase go to its slot; a second look at phase i measures a
  // fresh quiet into slot 2 * (n + i) and the phase again into the next.
  auto runPhase = [&](TPhase& ph, int slot, bool setUp) -> double {
    if (setUp && ph.before && !ph.before()) return -1;
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int k = 0; k < ph.threads; ++k) attackers.emplace_back([&, k] { ph.attack(k, stop); });
    std::this_thread::sleep_for(Ms(1500));  // every attacker is at work
    std::atomic<bool> measured{false};
    std::thread admin;
    if (ph.operatorLogins)
      admin = std::thread([&] {
        int ok = 0, tries = 0;
        while (!measured.load()) {
          TConsole c;
          ++tries;
          const bool in = c.Login(port, stored, 3000);
          ok += in;
          operatorOk += in;
        }
        operatorLogins[slot] = {ok, tries};
      });
    operatorOk = 0;
    measuring = slot;
    const int64_t rounds0 = rounds.load();
    const auto measuredFrom = LoadClock::now();
    const auto until = LoadClock::now() + std::chrono::seconds(check > 0 ? phaseDeadline : seconds);
    // The behaviour check's phase ends when all it waits for has come.
    auto seen = [&] {
      std::string missing;
      {
        std::lock_guard lock(honestMu);
        for (int h = 1; h <= 8; ++h)
          if (honestIn[slot][static_cast<size_t>(h)] < check) missing += " H" + std::to_string(h);
      }
      if (missing.size()) missing = " honest logins of" + missing + ";";
      {
        std::lock_guard lock(samples.mu);
        if (samples.table[slot].empty()) missing += " a bet at the table;";
      }
      if (ph.asks && rounds.load() == rounds0) missing += " an attacker's answer;";
      if (ph.operatorLogins && operatorOk.load() == 0) missing += " the Administrator's login;";
      return missing;
    };
    std::string missing;
    while (LoadClock::now() < until) {
      if (console) console->Keep();
      if (check > 0 && (missing = seen()).empty()) break;
      std::this_thread::sleep_for(Ms(100));
    }
    if (check > 0 && !(missing = seen()).empty()) unmet[slot] = missing;
    measuring = -1;
    measured = true;
    if (admin.joinable()) admin.join();
    const double perSecond =
        static_cast<double>(rounds.load() - rounds0) / std::max(0.001, MsSince(measuredFrom) / 1000);
    stop = true;
    for (auto& t : attackers) t.join();
    std::this_thread::sleep_for(Ms(1500));  // what the attack left behind drains
    return perSecond;
  };
  for (size_t i = 0; i < phases.size(); ++i) {
    const double perSecond = runPhase(phases[i], static_cast<int>(i), true);
    if (perSecond < 0) continue;
    roundsPerSecond[i] = perSecond;
    ran[i] = true;
  }

  // Figures of a shared machine move with what else runs on it: a phase
  // over the bound gets a second look (a fresh quiet, then the phase again,
  // its set-up kept) and is judged by that. A real stall fails both looks.
  const int n = static_cast<int>(phases.size());
  auto ratios = [&](int quietSlot, int slot, double (&p)[3], double (&r)[3]) {
    const double q[3] = {P90(samples.loginRequest[quietSlot]), P90(samples.login[quietSlot]),
                         P90(samples.table[quietSlot])};
    p[0] = P90(samples.loginRequest[slot]);
    p[1] = P90(samples.login[slot]);
    p[2] = P90(samples.table[slot]);
    bool ok = true;
    for (int j = 0; j < 3; ++j) {
      r[j] = std::isnan(p[j]) ? INFINITY : p[j] / std::max(q[j], floorMs);
      // The table may deal no betting turn in a short phase: no sample is
      // no failure there, while an honest login must always get answered.
      if (j < 2 && std::isnan(p[j])) ok = false;
      if (bound > 0 && !std::isnan(p[j]) && r[j] >= bound) ok = false;
    }
    return ok;
  };
  std::vector<bool> secondLook(phases.size(), false);
  if (bound > 0 && check == 0)
    for (int i = 1; i < n; ++i) {
      double p[3], r[3];
      bool ok;
      {
        std::lock_guard lock(samples.mu);
        ok = ratios(0, i, p, r);
      }
      if (!ran[i] || ok) continue;
      runPhase(phases[0], 2 * (n + i), false);
      runPhase(phases[i], 2 * (n + i) + 1, false);
      secondLook[i] = true;
    }
  done = true;
  for (auto& t : honest) t.join();
  tableThread.join();

  std::printf("%-14s %8s %8s %8s   %7s %7s %7s   (p90 ms; ratio to quiet)\n", "phase", "LoginReq", "Login",
              "table", "xLReq", "xLogin", "xTable");
  std::lock_guard lock(samples.mu);
  bool pass = true;
  auto row = [&](const std::string& name, int quietSlot, int slot, const char* perSecond) {
    double p[3], r[3];
    const bool ok = ratios(quietSlot, slot, p, r);
    std::printf("%-14s %8.1f %8.1f %8.1f   %7.2f %7.2f %7.2f   (%zu/%zu/%zu samples%s)\n", name.c_str(), p[0], p[1],
                p[2], r[0], r[1], r[2], samples.loginRequest[slot].size(), samples.login[slot].size(),
                samples.table[slot].size(), perSecond);
    return ok;
  };
  for (int i = 0; i < n; ++i) {
    if (!ran[i]) {
      std::printf("%-14s skipped\n", phases[i].name.c_str());
      continue;
    }
    char perSecond[96];
    int at = std::snprintf(perSecond, sizeof perSecond, ", %.0f answers/s", roundsPerSecond[i]);
    if (auto o = operatorLogins.find(i); o != operatorLogins.end())
      std::snprintf(perSecond + at, sizeof perSecond - at, ", operator %d of %d", o->second.first, o->second.second);
    const bool ok = row(phases[i].name, 0, i, perSecond);
    if (check > 0) {
      int fewest = 1 << 30;
      for (int h = 1; h <= 8; ++h) fewest = std::min(fewest, honestIn[i][static_cast<size_t>(h)]);
      if (auto u = unmet.find(i); u != unmet.end()) {
        std::printf("  FAIL %s: no%s\n", phases[i].name.c_str(), u->second.c_str());
        pass = false;
      } else {
        std::printf("  answered: every honest player %d+ logins, the table, the attackers\n", fewest);
      }
      continue;
    }
    if (!secondLook[i]) {
      pass = pass && ok;
      continue;
    }
    row("  quiet again", 2 * (n + i), 2 * (n + i), "");
    pass = row("  second look", 2 * (n + i), 2 * (n + i) + 1, "") && pass;
  }
  std::printf("honest rounds that failed: %lld; resolver queries: %d\n",
              static_cast<long long>(honestFailures.load()), resolver->Queries());
  if (check > 0) {
    if (honestFailures.load() != 0) pass = false;
    std::printf("%s (every phase answered honestly: %d logins of each honest player, no honest round failed)\n",
                pass ? "PASS" : "FAIL", check);
  } else if (bound > 0) {
    std::printf("%s (bound: every ratio under %.1f)\n", pass ? "PASS" : "FAIL", bound);
  }
  std::fflush(stdout);
  dvload::StopService(pid);
  resolver.reset();
  std::error_code ec;
  if (pass || !std::getenv("DV_LOAD_KEEP")) fs::remove_all(d.dir, ec);
  return pass || (bound <= 0 && check == 0) ? 0 : 1;
}

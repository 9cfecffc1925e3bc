// Load program of the HTTP API beside playing tables: seeded tables of six
// bots each play on one DVService; after they settle, a quiet phase measures
// the tables alone, then an API phase sends requests at a fixed rate over
// keep-alive connections (AccountsGet, AccountsIncBalance, AccountsSearch on
// the bots' accounts, RingGamesList, RingGamesPlaying of the bots' tables,
// TournamentsStats and TournamentsWaiting of ten online tournaments, in
// turn) while the tables keep playing.
//
// Reported: the API's latency (p50, p99, max; target p99 < 20 ms) and the
// tables' betting answers a second in each phase (the hand rate: a table
// thread that waited on an API request would answer fewer turns).
//
//   api_load [--service PATH] [--tables N] [--rate R] [--conns N] [--seconds S]
//
// Each connection is a thread sending its share of the rate, paced on the
// clock (a late answer delays the next request; the latency is from the
// send, so such delays show).
#include <netinet/tcp.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_players.h"
#include "bench/load_ws.h"

namespace {

namespace fs = std::filesystem;
using dvload::LoadClock;
// Seeds the service's databases from generated SQL, starts the service, and compares the bots'
// answer rate without and with API traffic. One thread polls all the bots and publishes their
// counters through atomics, which the main thread samples in both phases. Each API client thread
// owns its socket and its latency list, and the lists are merged once the threads are joined.
// Seeding has to finish before the service starts, and the bots must be logged in and dealing
// before the quiet phase. The exit code is 0 for a pass, 1 for a fail and 2 when the service did
// not start.
constexpr int kTournaments = 10;  // online, taking registrations

// Opens a blocking loopback connection that the caller must close, or returns -1 with nothing left
// open.
int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  // Without this, small requests could be held back to be merged with later data, which would show
  // up as API latency.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One request and its whole answer (head and Content-Length body) on fd;
// false when the connection failed.
bool Exchange(int fd, const std::string& request, std::string& buf) {
  // A short send counts as a failure. MSG_NOSIGNAL turns a write to a closed connection into an
  // error return instead of a signal.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  buf.clear();
  char chunk[16384];
  // npos means the answer's length is not known yet. Once the head is complete, this holds head
  // and body together, so the loop ends on a byte count and the connection can stay open for the
  // next request.
  size_t need = std::string::npos;
  while (need == std::string::npos || buf.size() < need) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    size_t head = buf.find("\r\n\r\n");
    if (need == std::string::npos && head != std::string::npos) {
      size_t cl = buf.find("Content-Length: ");
      // Tries the second spelling when the first is absent or lies beyond the head, where it would
      // be body text. An answer with neither in its head is a failure.
      if (cl == std::string::npos || cl > head) cl = buf.find("content-length: ");
      if (cl == std::string::npos || cl > head) return false;
      // The header name with its colon and space is 16 characters, and the blank line ending the
      // head is 4. A head ending at offset 120 with a length of 50 gives 120 + 4 + 50 = 174 bytes.
      need = head + 4 + std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
    }
  }
  // A complete answer that lacks this text also counts as failed, and the caller then reconnects.
  return buf.find("Result") != std::string::npos;
}

// Sorts its own copy, so the caller's order is kept. The index is q times the size, rounded down
// and capped at the last element: 150 values at 0.99 give 148.5, so index 148. An empty list gives
// 0.
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  std::string service = (fs::path(argv[0]).parent_path() / "../server/DVService").string();
  int tables = 200, rate = 1000, conns = 8, seconds = 60;
  // Options are read in pairs, so a last argument without a value is ignored, and an unknown
  // option is skipped along with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--service") service = argv[i + 1];
    else if (k == "--tables") tables = std::atoi(argv[i + 1]);
    else if (k == "--rate") rate = std::atoi(argv[i + 1]);
    else if (k == "--conns") conns = std::max(1, std::atoi(argv[i + 1]));
    else if (k == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("API load: %d tables of 6 bots; %d API requests a second on %d keep-alive connections for %d s\n",
              tables, rate, conns, seconds);
  std::fflush(stdout);

  const dvload::TServiceDirs d = dvload::MakeServiceDirs("dv-api-load-");
  dvload::FirstRun(service, d);
  const std::string salt = "0A1B2C3D", password = "load-pass";
  const std::string inner = dvload::Sha256Hex(password + salt);
  // The same salted double hash serves as the API's password hash and as every bot account's, so
  // one password covers both.
  const std::string stored = salt + "-" + dvload::Sha256Hex(inner);
  {
    // The streams live in this block so that they are flushed and closed before SqlFile is given
    // their paths.
    std::ofstream sql(d.dir / "system.sql");
    sql << "BEGIN;\n";
    const std::string settings[][2] = {
        {"AutoStart", "Yes"},       {"AutoLookup", "No"},        {"SiteName", "Load"},   {"SitePassword", ""},
        {"MaxSessions", "100000"},  {"MaxWSConnections", "0"},   {"MaxWSConnectionsIP", "0"},
        {"AllowDupeIPs", "Yes"},    {"AllowDupePCs", "Yes"},     {"BadPasswordMax", "0"}, {"KeepAlive", "Yes"},
        {"EnableAPI", "Yes"},       {"APIHash", stored},         {"LogAPI", "No"}};
    for (auto& s : settings)
      sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << s[0] << "', '" << s[1] << "');\n";
    sql << "COMMIT;\n";
    std::ofstream games(d.dir / "games.sql");
    games << "BEGIN;\n";
    // Table IDs run L1, L2 and so on, and the bots and the API queries rebuild them from the same
    // number. The quote in the game type is doubled because it sits inside an SQL string.
    for (int t = 1; t <= tables; ++t)
      games << "REPLACE INTO Games (GameID, Settings) VALUES ('L" << t << "', '{\"GameID\":\"L" << t
            << "\",\"GameType\":\"No Limit Hold''em\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\","
               "\"BuyInMin\":\"40\",\"BuyInDef\":\"100\",\"BuyInMax\":\"200\",\"SmallestChip\":\"1\","
               "\"AllowDupeIPs\":\"Yes\",\"TurnClock\":\"15\",\"TurnWarning\":\"5\",\"BankClock\":\"0\"}');\n";
    games << "COMMIT;\n";
    std::ofstream trny(d.dir / "tournaments.sql");
    trny << "BEGIN;\n";
    for (int t = 1; t <= kTournaments; ++t)
      trny << "REPLACE INTO Games (GameID, Settings) VALUES ('T" << t << "', '{\"GameID\":\"T" << t
           << "\",\"AutoStart\":\"Yes\",\"Seats\":\"9\",\"MaxEntrants\":\"90\",\"BuyIn\":\"10\"}');\n";
    trny << "COMMIT;\n";
    std::ofstream acc(d.dir / "accounts.sql");
    acc << "BEGIN;\n";
    // Six accounts per table, named B1x1 to B1x6 for table 1. These names must match those given
    // to the bots and to the account queries below.
    for (int t = 1; t <= tables; ++t)
      for (int b = 1; b <= 6; ++b)
        acc << "INSERT INTO Players (Player, PasswordHash, Balance) VALUES ('B" << t << "x" << b << "', '" << stored
            << "', '100000');\n";
    acc << "COMMIT;\n";
  }
  dvload::SqlFile(d.data / "System.db", d.dir / "system.sql");
  dvload::SqlFile(d.data / "RingGames.db", d.dir / "games.sql");
  dvload::SqlFile(d.data / "Tournaments.db", d.dir / "tournaments.sql");
  dvload::SqlFile(d.data / "Accounts.db", d.dir / "accounts.sql");

  const pid_t pid = dvload::StartService(service, d.registry);
  if (!dvload::WaitPort(d.wsPort, 60) || !dvload::WaitThread(pid, "DV_Timer", 60)) {
    std::fprintf(stderr, "DVService did not start\n");
    dvload::StopService(pid);
    return 2;
  }
  dvload::TLoadPlayers bots(d.wsPort, inner, stored, 41, "100");
  for (int t = 1; t <= tables; ++t)
    for (int b = 1; b <= 6; ++b)
      bots.Add("B" + std::to_string(t) + "x" + std::to_string(b), dvload::TLoadRole::Bot, "L" + std::to_string(t), b);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> answers{0}, loggedIn{0};
  // After the start only this thread touches the bots. The others read the two atomics, so the
  // player object needs no lock.
  std::thread botThread([&] {
    while (!stop.load()) {
      bots.Poll(20);
      answers.store(bots.Answers());
      loggedIn.store(bots.LoggedIn());
    }
  });
  // Waits at most 600 steps of 100 ms, about a minute. The run goes on even if some bots are still
  // missing, and the next line prints how many made it.
  for (int waited = 0; loggedIn.load() < 6 * tables && waited < 600; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::printf("bots logged in: %lld of %d\n", static_cast<long long>(loggedIn.load()), 6 * tables);
  std::this_thread::sleep_for(std::chrono::seconds(20));  // seated, buying in, dealing

  const int half = std::max(1, seconds / 2);
  // Divides by the time that really passed rather than by secs, so oversleeping does not inflate
  // the rate. That also makes phases of different length comparable: with 60 seconds, the quiet
  // one lasts 30 and the API one 60.
  auto measureAnswers = [&](int secs) {
    const int64_t a0 = answers.load();
    const auto t0 = LoadClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(secs));
    return static_cast<double>(answers.load() - a0) / std::chrono::duration<double>(LoadClock::now() - t0).count();
  };
  const double quietRate = measureAnswers(half);

  // The API phase.
  std::atomic<bool> apiStop{false};
  // Sized before the threads start, so the outer vector never moves, and each thread appends only
  // to its own entry without a lock.
  std::vector<std::vector<double>> lat(static_cast<size_t>(conns));
  std::atomic<int64_t> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < conns; ++c)
    clients.emplace_back([&, c] {
      int fd = Connect(d.httpPort);
      std::string buf;
      // The time between requests on one connection: 8 connections at 1000 a second give 8 ms
      // each.
      const auto step = std::chrono::duration<double>(static_cast<double>(conns) / rate);
      auto next = LoadClock::now();
      for (int64_t i = 0; !apiStop.load(); ++i) {
        // Advances from the previous due time, not from now, so a connection that falls behind
        // sends at once until it has caught up. With 8 ms steps, a request sent at 8 and answered
        // at 38 leaves the due times 16, 24 and 32 already past.
        next += std::chrono::duration_cast<LoadClock::duration>(step);
        std::this_thread::sleep_until(next);
        // Spreads requests over tables and bots. With 200 tables, c = 3 and i = 30, (210 + 3) %
        // 200 is 13, giving player B14x4 and table L14, while (30 + 3) % 10 gives T4.
        const std::string player = "B" + std::to_string(1 + (i * 7 + c) % tables) + "x" + std::to_string(1 + c % 6);
        const std::string table = "L" + std::to_string(1 + (i * 7 + c) % tables),
                          trny = "T" + std::to_string(1 + (i + c) % kTournaments);
        std::string q;
        switch (i % 7) {
          case 0: q = "Command=AccountsGet&Player=" + player; break;
          case 1: q = "Command=AccountsIncBalance&Amount=0.01&Player=" + player; break;
          case 2: q = "Command=AccountsSearch&JSON=yes&Player=" + player; break;
          case 3: q = "Command=RingGamesList&JSON=yes&Fields=Name,Status,Seats"; break;
          case 4: q = "Command=RingGamesPlaying&JSON=yes&Name=" + table; break;
          case 5: q = "Command=TournamentsStats&JSON=yes&Name=" + trny; break;
          default: q = "Command=TournamentsWaiting&Name=" + trny; break;
        }
        const std::string req = "GET /api?" + q + "&Password=" + password +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
        const auto t0 = LoadClock::now();
        if (fd < 0 || !Exchange(fd, req, buf)) {
          // A failed request adds no latency sample. The next attempt still waits for its due
          // time, so a service that refuses connections is not hammered in a tight loop.
          ++failures;
          if (fd >= 0) ::close(fd);
          fd = Connect(d.httpPort);
          continue;
        }
        lat[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(LoadClock::now() - t0).count());
      }
      if (fd >= 0) ::close(fd);
    });
  const double busyRate = measureAnswers(seconds);
  // Clients stop first while the bots play on, so every request is sent beside playing tables.
  // Joining also makes the latency lists readable here without a lock.
  apiStop = true;
  for (auto& t : clients) t.join();
  stop = true;
  botThread.join();

  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  const double p50 = Percentile(all, 0.5), p99 = Percentile(all, 0.99),
               mx = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  std::printf("API: %zu answers in %d s (%.0f a second), %lld failed; p50 %.2f ms, p99 %.2f ms, max %.1f ms "
              "(target p99 < 20)\n",
              all.size(), seconds, static_cast<double>(all.size()) / seconds, static_cast<long long>(failures.load()),
              p50, p99, mx);
  std::printf("tables' betting answers a second: %.1f without the API, %.1f with it (%.1f%%)\n", quietRate, busyRate,
              quietRate > 0 ? 100.0 * (busyRate - quietRate) / quietRate : 0.0);
  // A single failed request is enough to fail the run, as is having no answers at all. The tables
  // may lose up to 5% of their quiet rate: 400 answers a second may drop to about 380.
  const bool pass = !all.empty() && p99 < 20.0 && failures.load() == 0 && busyRate >= 0.95 * quietRate;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  std::fflush(stdout);
  dvload::StopService(pid);
  std::error_code ec;
  // The service is stopped before its folder goes. Setting DV_LOAD_KEEP keeps the folder, and the
  // error code argument stops a failed removal from throwing and changing the exit code.
  if (!std::getenv("DV_LOAD_KEEP")) fs::remove_all(d.dir, ec);
  return pass ? 0 : 1;
}

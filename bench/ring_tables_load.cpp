// Load program of the ring tables at full pacing: 1,000 seeded tables of six
// bots each plus 4,000 lobby sessions (10,000 sessions in all) on one
// DVService, the tables playing at their own production pauses.
//
// Makes a registry root and data folder as the end-to-end tests' Instance
// does, runs DVService once so that its stores exist, seeds the settings,
// the tables (no-limit Hold'em, six seats) and the accounts with the sqlite3
// tool, and starts it again. The bots log in, open their table, take their
// seat, buy in and answer every turn after a think time; the lobby sessions
// log in and read. The first --observers lobby sessions each watch one
// table. For every betting answer other than a fold, the time from the
// bot's answer to its Button frame (sent after the think time, so the think
// time is not the server's) to the table's Bet broadcast read by that
// table's observer is one sample. Targets: p99 under 80 ms; server RSS under 2 GiB.
//
//   ring_tables_load [--service PATH] [--tables N] [--lobby N] [--observers N]
//                    [--seconds S] [--threads N] [--busy N] [--consoles N]
//                    [--read-tick MS] [--readers batch|normal]
//
// --consoles N logs N administration consoles in at the admin path (the
// administrator and N - 1 accounts of one rights profile), each holding the
// log, connection, administrator, ring table and account snapshots and
// their pushes; the first two also view a table (L1, L2). Compare the p99
// with a run of --consoles 0 on the same machine.
//
// --busy N runs N processes of its own that spin on the CPU for the whole
// run (and ends them), so a busy machine is reproducible. Besides the
// samples the program reports the time to log everyone in, the server's CPU
// per WebSocket frame its clients received while measuring, and the time
// from SIGTERM to the server's exit.
//
// The clients run on --threads threads (default 4), each with its own epoll
// set; a table's bots and its observer share one, so each sample is taken
// on one thread's clock readings. A client thread looks for input every
// --read-tick ms (default 1) instead of sleeping in epoll_wait: on loopback
// the server's send wakes a sleeping reader inside its own system call, a
// cost no client across a network puts on the server. A read is then up to
// a tick late, which adds at most that to a sample. --read-tick 0 blocks.
//
// Blocking readers (--read-tick 0) run under the batch scheduling policy
// unless --readers normal: such a thread still runs as soon as a core is
// free, but its wake-up does not preempt the thread that woke it. On
// loopback that thread is the server's, inside its send, and each
// preemption is one more switch and a cold cache for the server, which a
// client on another machine never causes. --readers normal gives the plain
// figure. Under --busy the client threads run at nice -10 when allowed (see
// below); otherwise at the normal priority, as a client process would:
// raised, every wake-up of theirs would preempt the server.
//
// Descriptors: the server spends one per session (its socket; the wake-up
// takes none) and keeps a twentieth of its table as a reserve no connection
// may take; the program holds one per client. It raises the limit it and the
// server share when it may; when it cannot, it opens the most sessions that
// fit and says so.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/load_players.h"
#include "bench/load_sampling.h"
#include "bench/load_ws.h"

namespace {

namespace fs = std::filesystem;
using dvload::LoadClock;

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One client thread's players and what it measured. The maps and samples
// are the thread's own; the counters are read by the main thread.
struct TShard {
  TShard(int port, const std::string& inner, const std::string& stored, uint32_t seed, int observers)
      : players(port, inner, stored, seed, "100"), watched(observers) {
    players.OnAnswer = [this](dvload::TLoadClient& c, LoadClock::time_point at) {
      const int t = std::atoi(c.table.c_str() + 1);
      if (t >= 1 && t <= watched) {
        sent[c.table][static_cast<size_t>(c.seat)] = at;
        readAtAnswer[c.table][static_cast<size_t>(c.seat)] = readCount[c.table];
      }
    };
    players.OnPacket = [this](dvload::TLoadClient& c, const std::string& m, LoadClock::time_point at) {
      if (c.role != dvload::TLoadRole::Observer) return;
      if (measuring) ++observed[dvload::Field(m, "Command")];
      const int64_t read = ++readCount[c.table];
      if (m.find("\"Command\":\"Bet\"") == std::string::npos) return;
      const int seat = std::atoi(dvload::Field(m, "Seat").c_str());
      if (seat < 1 || seat > 6) return;
      auto it = sent.find(c.table);
      if (it == sent.end()) return;
      auto& when = it->second[static_cast<size_t>(seat)];
      if (when == LoadClock::time_point{}) return;
      // An answer older than the turn clock was not taken (the turn had
      // timed out): this Bet belongs to a later turn of the seat.
      const double ms = std::chrono::duration<double, std::milli>(at - when).count();
      if (ms > 15000) ++stale;
      else if (measuring) {
        samples.push_back(ms);
        if (ms >= 80.0) slow.push_back(at);
        // Texts the observer read between the answer and its Bet: each
        // waited a pass of its own, 10 ms apart.
        const int64_t ahead = read - 1 - readAtAnswer[c.table][static_cast<size_t>(seat)];
        ++textsAhead[std::min<int64_t>(ahead, 9)];
      }
      when = {};
    };
  }
  dvload::TLoadPlayers players;
  int watched;
  bool measuring = false;
  // The latest betting answer of each seat of a watched table, until its Bet.
  std::unordered_map<std::string, std::array<LoadClock::time_point, 7>> sent;
  // Texts each watched table's observer has read, and that count at each
  // seat's latest answer.
  std::unordered_map<std::string, int64_t> readCount;
  std::unordered_map<std::string, std::array<int64_t, 7>> readAtAnswer;
  std::array<int64_t, 10> textsAhead{};  // samples by texts read before the Bet (9: nine or more)
  std::vector<double> samples;
  // When the samples over the target arrived (to tell spread-out slowness
  // from bursts).
  std::vector<LoadClock::time_point> slow;
  int64_t stale = 0;
  // What the observers received while measuring, by command.
  std::map<std::string, int64_t> observed;
  std::atomic<int64_t> loggedIn{0}, settled{0}, answers{0}, lobbyBytes{0}, frames{0}, consoleFrames{0};
};

// The --busy spinners: forked at the start, killed at the end (or when the
// program leaves early).
class TBusyLoad {
 public:
  explicit TBusyLoad(int n) {
    for (int i = 0; i < n; ++i) {
      const pid_t p = ::fork();
      if (p == 0) {
        volatile uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (p > 0) pids_.push_back(p);
    }
  }
  ~TBusyLoad() {
    for (pid_t p : pids_) ::kill(p, SIGKILL);
    for (pid_t p : pids_) ::waitpid(p, nullptr, 0);
  }
  TBusyLoad(const TBusyLoad&) = delete;
  TBusyLoad& operator=(const TBusyLoad&) = delete;

 private:
  std::vector<pid_t> pids_;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The machine's 1-minute load average.
double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  std::string service = (fs::path(argv[0]).parent_path() / "../server/DVService").string();
  int tables = 1000, lobby = 4000, observers = 200, seconds = 60, threads = 4, busy = 0, consoles = 0,
      readTick = 1;
  std::string readers = "batch";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--service") service = argv[i + 1];
    else if (k == "--tables") tables = std::atoi(argv[i + 1]);
    else if (k == "--lobby") lobby = std::atoi(argv[i + 1]);
    else if (k == "--observers") observers = std::atoi(argv[i + 1]);
    else if (k == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (k == "--threads") threads = std::atoi(argv[i + 1]);
    else if (k == "--busy") busy = std::atoi(argv[i + 1]);
    else if (k == "--consoles") consoles = std::atoi(argv[i + 1]);
    else if (k == "--read-tick") readTick = std::atoi(argv[i + 1]);
    else if (k == "--readers") readers = argv[i + 1];
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int asked = 6 * tables + lobby;
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  const rlim_t want = static_cast<rlim_t>(asked + asked / 10) + 2000;
  if (rl.rlim_max < want) {
    rlimit more{want, want};
    if (::setrlimit(RLIMIT_NOFILE, &more) == 0) rl = more;
  }
  rl.rlim_cur = rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
  // Besides one a session, the server holds some hundreds of its own
  // (stores, logs, listeners) and keeps its reserve free.
  const long long limit = static_cast<long long>(rl.rlim_cur);
  const int room = static_cast<int>(limit - std::max(256LL, limit / 20) - 1000);
  if (room < asked) {
    // The lobby gives way first, then whole tables.
    lobby = std::max(0, room - 6 * tables);
    if (lobby == 0) tables = room / 6;
    std::printf("descriptor limit %llu: %d sessions fit (asked %d): %d tables, %d lobby sessions\n",
                static_cast<unsigned long long>(rl.rlim_cur), 6 * tables + lobby, asked, tables, lobby);
  }
  observers = std::min({observers, lobby, tables});
  const int sessions = 6 * tables + lobby + consoles;
  std::printf("ring tables load: %d tables of 6 bots, %d lobby sessions (%d watching a table), %d consoles, "
              "%d sessions\n", tables, lobby, observers, consoles, sessions);
  if (busy > 0) std::printf("busy machine: %d spinning processes beside the load\n", busy);
  std::fflush(stdout);
  const double loadStart = LoadAverage();
  const TBusyLoad spinners(busy);

  const dvload::TServiceDirs d = dvload::MakeServiceDirs("dv-ring-load-");
  dvload::FirstRun(service, d);
  const std::string salt = "0A1B2C3D", password = "load-pass";
  const std::string inner = dvload::Sha256Hex(password + salt);
  const std::string stored = salt + "-" + dvload::Sha256Hex(inner);
  // The consoles share the players' password; none is logged out for idling.
  const fs::path key = d.registry / "Software" / "Quennel" / "Dorvik 7";
  dvload::WriteFile(key / "AdminHash", stored);
  dvload::WriteFile(key / "AdminTimeout", "0");
  {
    std::ofstream sql(d.dir / "system.sql");
    sql << "BEGIN;\n";
    const char* settings[][2] = {{"AutoStart", "Yes"},       {"AutoLookup", "No"},         {"SiteName", "Load"},
                                 {"SitePassword", ""},       {"MaxSessions", "100000"},    {"MaxWSConnections", "0"},
                                 {"MaxWSConnectionsIP", "0"}, {"AllowDupeIPs", "Yes"},     {"AllowDupePCs", "Yes"},
                                 {"BadPasswordMax", "0"},    {"CrashRecovery", "Yes"}};
    for (auto& s : settings)
      sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << s[0] << "', '" << s[1] << "');\n";
    sql << "COMMIT;\n";
    std::ofstream games(d.dir / "games.sql");
    games << "BEGIN;\n";
    for (int t = 1; t <= tables; ++t)
      games << "REPLACE INTO Games (GameID, Settings) VALUES ('L" << t << "', '{\"GameID\":\"L" << t
            << "\",\"GameType\":\"No Limit Hold''em\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\","
               "\"BuyInMin\":\"40\",\"BuyInDef\":\"100\",\"BuyInMax\":\"200\",\"SmallestChip\":\"1\","
               "\"AllowDupeIPs\":\"Yes\",\"RakePercent\":\"5\",\"RakeCap\":\"3\",\"TurnClock\":\"15\","
               "\"TurnWarning\":\"5\",\"BankClock\":\"0\",\"DisconBank\":\"0\"}');\n";
    games << "COMMIT;\n";
    std::ofstream acc(d.dir / "accounts.sql");
    acc << "BEGIN;\n";
    for (int t = 1; t <= tables; ++t)
      for (int b = 1; b <= 6; ++b)
        acc << "INSERT INTO Players (Player, PasswordHash, Balance) VALUES ('B" << t << "x" << b << "', '" << stored
            << "', '100000');\n";
    for (int i = 0; i < lobby; ++i)
      acc << "INSERT INTO Players (Player, PasswordHash) VALUES ('U" << i << "', '" << stored << "');\n";
    acc << "REPLACE INTO Admin (Name, Value) VALUES ('Watch', '{\"logEvent\":\"ReadOnly\",\"logError\":\"ReadOnly\","
           "\"ringNonCreator\":\"ReadOnly\",\"ringViewButton\":\"ReadOnly\",\"acctNonCreator\":\"ReadOnly\","
           "\"acctPlayer\":\"ReadOnly\",\"acctBalance\":\"ReadOnly\",\"connPlayer\":\"ReadOnly\"}');\n";
    for (int i = 1; i < consoles; ++i)
      acc << "INSERT INTO Players (Player, PasswordHash, AdminProfile) VALUES ('C" << i << "', '" << stored
          << "', 'Watch');\n";
    acc << "COMMIT;\n";
  }
  dvload::SqlFile(d.data / "System.db", d.dir / "system.sql");
  dvload::SqlFile(d.data / "RingGames.db", d.dir / "games.sql");
  dvload::SqlFile(d.data / "Accounts.db", d.dir / "accounts.sql");

  const pid_t pid = dvload::StartService(service, d.registry);
  if (!dvload::WaitPort(d.wsPort, 60) || !dvload::WaitThread(pid, "DV_Timer", 60)) {
    std::fprintf(stderr, "DVService did not start\n");
    dvload::StopService(pid);
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long rssEmpty = dvload::StatusKiB(pid, "VmRSS:");

  // The clients in shards, one thread each, so the client side keeps up
  // with what the server sends: a table's bots and its observer share a shard.
  const int shardCount = std::max(1, std::min(threads, tables));
  std::vector<std::unique_ptr<TShard>> shards;
  for (int k = 0; k < shardCount; ++k)
    shards.push_back(std::make_unique<TShard>(d.wsPort, inner, stored, 26 + k, observers));
  for (int t = 1; t <= tables; ++t)
    for (int b = 1; b <= 6; ++b)
      shards[static_cast<size_t>(t % shardCount)]->players.Add("B" + std::to_string(t) + "x" + std::to_string(b),
                                                               dvload::TLoadRole::Bot, "L" + std::to_string(t), b);
  for (int i = 0; i < lobby; ++i) {
    const bool watching = i < observers;
    shards[static_cast<size_t>((watching ? i + 1 : i) % shardCount)]->players.Add(
        "U" + std::to_string(i), watching ? dvload::TLoadRole::Observer : dvload::TLoadRole::Lobby,
        watching ? "L" + std::to_string(i + 1) : "");
  }
  for (int i = 0; i < consoles; ++i)
    shards[static_cast<size_t>(i % shardCount)]->players.Add(i == 0 ? "Administrator" : "C" + std::to_string(i),
                                                             dvload::TLoadRole::Console,
                                                             i < 2 && i < tables ? "L" + std::to_string(i + 1) : "");
  for (auto& sh : shards) {
    sh->players.consoleInits = {"EventLogInit", "ErrorLogInit",  "ConnectionsInit",
                                "AdminConnectionsInit", "RingGamesInit", "AccountsInit"};
  }
  for (auto& sh : shards) {
    sh->players.maxInFlight = std::max(16, 256 / shardCount);
    sh->players.readTickMs = readTick;
  }
  std::atomic<int> phase{0};  // 0 logging in and settling, 1 measuring, 2 done
  std::vector<std::thread> workers;
  // The client threads measure: under --busy they must not queue for the
  // CPU behind the spinners, or the samples would time the load program.
  // They run at a higher priority then, when the program may set one
  // (root); without --busy they keep the normal one.
  std::atomic<int> raised{0}, batched{0};
  const bool batch = readTick <= 0 && readers == "batch";
  for (auto& sh : shards)
    workers.emplace_back([&phase, &raised, &batched, busy, batch, s = sh.get()] {
      if (batch) {
        const sched_param none{};
        if (::sched_setscheduler(0, SCHED_BATCH, &none) == 0) ++batched;
      }
      if (busy > 0 && ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10) == 0) ++raised;
      while (phase.load() < 2) {
        s->measuring = phase.load() == 1;
        s->players.Poll(20);
        s->frames.store(s->players.FramesIn());
        s->consoleFrames.store(s->players.ConsoleFrames());
        s->loggedIn.store(s->players.LoggedIn());
        s->settled.store(s->players.LoggedIn() + s->players.Failed());
        s->answers.store(s->players.Answers());
        s->lobbyBytes.store(s->players.LobbyBytes());
      }
    });
  auto sum = [&](auto field) {
    int64_t n = 0;
    for (auto& sh : shards) n += (sh.get()->*field).load();
    return n;
  };
  // Logins until all are in, or none has come for 30 s (a server out of
  // descriptors leaves the rest unanswered).
  const auto t0 = LoadClock::now();
  const double loginCpu0 = dvload::CpuSeconds(pid);
  const dvload::TThreadFamilies loginFamilies0 = dvload::ThreadFamilies(pid);
  auto progress = t0;
  for (int64_t done = 0; sum(&TShard::settled) < sessions && LoadClock::now() - progress < std::chrono::seconds(30);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (sum(&TShard::settled) != done) {
      done = sum(&TShard::settled);
      progress = LoadClock::now();
    }
  }
  const double loginSec = std::chrono::duration<double>(LoadClock::now() - t0).count();
  if (raised.load() > 0) std::printf("client threads at nice -10: %d of %d\n", raised.load(), shardCount);
  if (batched.load() > 0) std::printf("client threads under the batch policy: %d of %d\n", batched.load(), shardCount);
  const int64_t loggedIn = sum(&TShard::loggedIn);
  const double loginCpu = dvload::CpuSeconds(pid) - loginCpu0;
  std::printf("logins: %lld of %d in %.1f s, %lld failed\n", static_cast<long long>(loggedIn), sessions, loginSec,
              static_cast<long long>(sum(&TShard::settled) - loggedIn));
  // The server's CPU through the login phase (the tables already dealing
  // as their bots sit down): what a login costs it, the tables' play included.
  std::printf("login phase: server CPU %.1f s, %.2f ms per login\n", loginCpu,
              loggedIn > 0 ? 1000.0 * loginCpu / static_cast<double>(loggedIn) : 0.0);
  // Which threads spent it: the table threads' share is the play, not the
  // logins (the loops carry both the logins' lists and the play's frames).
  {
    const dvload::TThreadFamilies loginFamilies = dvload::ThreadFamilies(pid);
    std::vector<std::pair<double, std::string>> order;
    for (auto& [name, f] : loginFamilies) {
      auto was = loginFamilies0.find(name);
      order.push_back({f.cpu - (was == loginFamilies0.end() ? 0.0 : was->second.cpu), name});
    }
    std::sort(order.rbegin(), order.rend());
    for (size_t i = 0; i < order.size() && i < 6; ++i)
      std::printf("  %-28s x%-5d CPU %6.1f s\n", order[i].second.c_str(), loginFamilies.at(order[i].second).threads,
                  order[i].first);
  }
  std::fflush(stdout);
  // Tables deal once seated; the measure starts after a settling time.
  std::this_thread::sleep_for(std::chrono::seconds(20));
  const dvload::TThreadFamilies families0 = dvload::ThreadFamilies(pid);
  const int64_t switches0 = dvload::ContextSwitches(pid);
  const double cpu0 = dvload::CpuSeconds(pid), clientCpu0 = SelfCpuSeconds();
  const int64_t answers0 = sum(&TShard::answers), lobbyBytes0 = sum(&TShard::lobbyBytes),
                frames0 = sum(&TShard::frames), consoleFrames0 = sum(&TShard::consoleFrames);
  const auto m0 = LoadClock::now();
  phase = 1;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  phase = 2;
  for (auto& w : workers) w.join();
  const double wall = std::chrono::duration<double>(LoadClock::now() - m0).count();
  const double cpu = dvload::CpuSeconds(pid) - cpu0, clientCpu = SelfCpuSeconds() - clientCpu0;
  const int64_t switches = dvload::ContextSwitches(pid) - switches0;
  const dvload::TThreadFamilies families = dvload::ThreadFamilies(pid);
  const int64_t answers = sum(&TShard::answers) - answers0;
  const int64_t lobbyBytes = sum(&TShard::lobbyBytes) - lobbyBytes0;
  const int64_t frames = sum(&TShard::frames) - frames0;
  const int64_t consoleFrames = sum(&TShard::consoleFrames) - consoleFrames0;
  std::vector<double> samples;
  int64_t stale = 0;
  for (auto& sh : shards) {
    samples.insert(samples.end(), sh->samples.begin(), sh->samples.end());
    stale += sh->stale;
  }
  const long rss = dvload::StatusKiB(pid, "VmRSS:"), hwm = dvload::StatusKiB(pid, "VmHWM:");
  const double p50 = Percentile(samples, 0.50), p99 = Percentile(samples, 0.99),
               mx = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  std::printf("betting answers in %.0f s: %lld at all tables (%.0f a second)\n", wall,
              static_cast<long long>(answers), static_cast<double>(answers) / wall);
  std::printf("answer to a Button frame to its Bet broadcast at an observer: %zu samples, p50 %.1f ms, p99 %.1f ms, max %.1f ms "
              "(target p99 < 80); %lld answers not taken\n",
              samples.size(), p50, p99, mx, static_cast<long long>(stale));
  if (!samples.empty()) {
    std::array<int64_t, 10> ahead{};
    for (auto& sh : shards)
      for (size_t i = 0; i < ahead.size(); ++i) ahead[i] += sh->textsAhead[i];
    std::printf("  samples by texts the observer read between the answer and the Bet:");
    for (size_t i = 0; i < ahead.size(); ++i)
      if (ahead[i] > 0) std::printf(" %zu%s:%.1f%%", i, i == 9 ? "+" : "", 100.0 * static_cast<double>(ahead[i]) /
                                                                          static_cast<double>(samples.size()));
    std::printf("\n  their spread:");
    for (double q : {0.10, 0.25, 0.50, 0.75, 0.90, 0.95, 0.98, 0.99, 0.999})
      std::printf(" p%g %.1f", q * 100, Percentile(samples, q));
    std::printf(" ms\n");
  }
  // Samples over the target by the second of the measure they came in: a
  // few seconds holding most of them point at a burst, not at the pacing.
  {
    std::map<int, int> perSecond;
    for (auto& sh : shards)
      for (auto at : sh->slow) ++perSecond[static_cast<int>(std::chrono::duration<double>(at - m0).count())];
    std::vector<std::pair<int, int>> worst(perSecond.begin(), perSecond.end());
    std::sort(worst.begin(), worst.end(), [](auto& a, auto& b) { return a.second > b.second; });
    int64_t over = 0;
    for (auto& [sec, n] : worst) over += n;
    std::printf("samples over 80 ms: %lld in %zu of %.0f seconds; the busiest seconds:", static_cast<long long>(over),
                worst.size(), wall);
    for (size_t i = 0; i < worst.size() && i < 6; ++i) std::printf(" %ds:%d", worst[i].first, worst[i].second);
    std::printf("\n");
  }
  std::map<std::string, int64_t> observed;
  for (auto& sh : shards)
    for (auto& [k, n] : sh->observed) observed[k] += n;
  int64_t observedAll = 0;
  for (auto& [k, n] : observed) observedAll += n;
  if (observers > 0 && wall > 0) {
    std::printf("an observer receives %.1f messages a second:", static_cast<double>(observedAll) / observers / wall);
    for (auto& [k, n] : observed)
      if (n * 100 >= observedAll) std::printf(" %s %.1f", k.c_str(), static_cast<double>(n) / observers / wall);
    std::printf("\n");
  }
  const int idle = lobby - observers;
  if (idle > 0 && wall > 0)
    std::printf("a lobby session reads %.0f bytes a second (%.1f MB/s for all)\n",
                static_cast<double>(lobbyBytes) / idle / wall, static_cast<double>(lobbyBytes) / wall / 1e6);
  if (consoles > 0 && wall > 0)
    std::printf("a console receives %.1f frames a second\n", static_cast<double>(consoleFrames) / consoles / wall);
  std::printf("server CPU %.1f s over %.0f s (%.0f%% of one core), threads %ld\n", cpu, wall, 100.0 * cpu / wall,
              dvload::StatusKiB(pid, "Threads:"));
  std::printf("server context switches: %.0f a second\n", static_cast<double>(switches) / wall);
  // Where they and the CPU went, by thread family (threads alive at both ends).
  {
    std::vector<std::pair<int64_t, std::string>> order;
    for (auto& [name, f] : families) {
      auto was = families0.find(name);
      if (was == families0.end()) continue;
      order.push_back({f.voluntary + f.involuntary - was->second.voluntary - was->second.involuntary, name});
    }
    std::sort(order.rbegin(), order.rend());
    for (size_t i = 0; i < order.size() && i < 8; ++i) {
      const dvload::TThreadFamily& f = families.at(order[i].second);
      const dvload::TThreadFamily& was = families0.at(order[i].second);
      std::printf("  %-28s x%-5d switches %7.0f/s (voluntary %7.0f, involuntary %6.0f), CPU %5.1f%% of a core\n",
                  order[i].second.c_str(), f.threads, static_cast<double>(order[i].first) / wall,
                  static_cast<double>(f.voluntary - was.voluntary) / wall,
                  static_cast<double>(f.involuntary - was.involuntary) / wall, 100.0 * (f.cpu - was.cpu) / wall);
    }
  }
  if (frames > 0)
    std::printf("frames received by the clients: %.0f a second; server CPU per frame %.1f us\n",
                static_cast<double>(frames) / wall, cpu * 1e6 / static_cast<double>(frames));
  std::printf("load program CPU %.1f s over %.0f s on %d client threads (%.0f%% of one core)\n", clientCpu, wall,
              shardCount, 100.0 * clientCpu / wall);
  const double load1 = LoadAverage();
  std::printf("machine load average (1 min) at the end: %.1f\n", load1);
  std::printf("server RSS: empty %.0f MiB, loaded %.0f MiB, peak %.0f MiB (target < 2048)\n", rssEmpty / 1024.0,
              rss / 1024.0, hwm / 1024.0);
  if (::waitpid(pid, nullptr, WNOHANG) == pid) std::printf("DVService ended during the run\n");
  std::printf("server descriptors at the end: %d\n", dvload::OpenDescriptors(pid));
  const bool pass = !samples.empty() && p99 < 80.0 && hwm < 2L * 1024 * 1024 && loggedIn == sessions;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  std::fflush(stdout);
  const auto term = LoadClock::now();
  dvload::StopService(pid);
  const double termSec = std::chrono::duration<double>(LoadClock::now() - term).count();
  std::printf("SIGTERM to exit: %.1f s\n", termSec);
  // The figures the front is judged by, in one place.
  std::printf("summary (%s, load average %.1f at the start, %.1f at the end; clients read %s):\n",
              busy > 0 ? ("--busy " + std::to_string(busy)).c_str() : "no --busy", loadStart, load1,
              readTick > 0 ? ("every " + std::to_string(readTick) + " ms").c_str()
                           : (batch ? "blocking, batch policy" : "blocking"));
  std::printf("  logins: %lld of %d in %.1f s (target under 180 s)\n", static_cast<long long>(loggedIn), sessions,
              loginSec);
  std::printf("  Button -> Bet p50 %.1f ms, p99 %.1f ms (target %s), p99 - p50 %.1f ms (target under 10)\n", p50,
              p99, busy > 0 ? "under 150" : "under 80", p99 - p50);
  if (frames > 0)
    std::printf("  server CPU per frame sent %.1f us (target under 30)\n", cpu * 1e6 / static_cast<double>(frames));
  std::printf("  context switches %.0f a second (target under 10,000)\n", static_cast<double>(switches) / wall);
  std::printf("  SIGTERM to exit %.1f s (target under 15)\n", termSec);
  std::error_code ec;
  if (!std::getenv("DV_LOAD_KEEP")) fs::remove_all(d.dir, ec);
  else std::printf("kept %s\n", d.dir.c_str());
  return pass ? 0 : 1;
}

// Chaos program of the ring tables: SIGKILLs DVService at random moments of
// play and checks that no money is created or lost.
//
// Makes a registry root and data folder as the end-to-end tests' Instance
// does, runs DVService once so that its stores exist, then seeds with the
// sqlite3 tool: the settings (auto start, crash recovery), no-limit Hold'em
// ring tables with rake, and one account per bot. Then, round after round:
// starts DVService, lets its crash recovery pay back the previous round's
// tables, checks the players' plus house balances against the seeded total
// and the house Ring balance against its start (no table runs yet), logs the
// bots in and seats them (they buy in and play at the tables' own pacing),
// and SIGKILLs the service at a random moment of play, after which the
// balances in Accounts.db must still add up to the total. A last start
// recovers the last kill; a SIGTERM ends it.
//
//   ring_chaos_load [--service PATH] [--kills N] [--tables T] [--bots B]
//                   [--play-seconds S] [--seed X]
//
// Defaults: 100 kills (DV_CHAOS_KILLS overrides), 2 tables of 4 bots, a kill
// up to 25 s into play. Exits 0 when every check held.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_players.h"
#include "bench/load_ws.h"

namespace {

namespace fs = std::filesystem;
using dvload::LoadClock;

const char* const kHouse = "'MasterAccount','RingAccount','RakeAccount','TourneyAccount','EntryFeeAccount'";

struct TMoneyState {
  int64_t total = 0, ring = 0;
};

TMoneyState ReadMoney(const fs::path& data) {
  const fs::path db = data / "Accounts.db";
  TMoneyState m;
  m.total = dvload::SumMoney(dvload::Sql(db, "SELECT Balance FROM Players")) +
            dvload::SumMoney(dvload::Sql(db, std::string("SELECT Value FROM House WHERE Name IN (") + kHouse + ")"));
  m.ring = dvload::MoneyUnits(dvload::Sql(db, "SELECT Value FROM House WHERE Name='RingAccount'"));
  return m;
}

int CrashFiles(const fs::path& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(data / "CrashProtect", ec))
    if (f.path().filename().string().rfind("Ring-", 0) == 0) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string service = (fs::path(argv[0]).parent_path() / "../server/DVService").string();
  int kills = std::getenv("DV_CHAOS_KILLS") ? std::atoi(std::getenv("DV_CHAOS_KILLS")) : 100;
  int tables = 2, bots = 4;
  double playSeconds = 25;
  uint32_t seed = static_cast<uint32_t>(::getpid());
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--service") service = argv[i + 1];
    else if (k == "--kills") kills = std::atoi(argv[i + 1]);
    else if (k == "--tables") tables = std::atoi(argv[i + 1]);
    else if (k == "--bots") bots = std::atoi(argv[i + 1]);
    else if (k == "--play-seconds") playSeconds = std::atof(argv[i + 1]);
    else if (k == "--seed") seed = static_cast<uint32_t>(std::atoll(argv[i + 1]));
  }
  ::signal(SIGPIPE, SIG_IGN);
  const bool debug = std::getenv("DV_CHAOS_DEBUG") != nullptr;
  std::printf("ring chaos: %d kills, %d tables of %d bots, seed %u\n", kills, tables, bots, seed);
  std::fflush(stdout);

  const dvload::TServiceDirs d = dvload::MakeServiceDirs("dv-ring-chaos-");
  if (!dvload::FirstRun(service, d)) {
    std::printf("FAIL\n");
    return 1;
  }
  const std::string salt = "0A1B2C3D", password = "chaos-pass";
  const std::string inner = dvload::Sha256Hex(password + salt);
  const std::string stored = salt + "-" + dvload::Sha256Hex(inner);
  {
    std::ofstream sql(d.dir / "system.sql");
    sql << "BEGIN;\n";
    const char* settings[][2] = {{"AutoStart", "Yes"},        {"AutoLookup", "No"},       {"SiteName", "Chaos"},
                                 {"SitePassword", ""},        {"CrashRecovery", "Yes"},   {"AllowDupeIPs", "Yes"},
                                 {"AllowDupePCs", "Yes"},     {"MaxWSConnectionsIP", "0"}, {"BadPasswordMax", "0"}};
    for (auto& s : settings)
      sql << "REPLACE INTO Settings (Property, Value) VALUES ('" << s[0] << "', '" << s[1] << "');\n";
    sql << "COMMIT;\n";
    std::ofstream games(d.dir / "games.sql");
    games << "BEGIN;\n";
    for (int t = 1; t <= tables; ++t)
      games << "REPLACE INTO Games (GameID, Settings) VALUES ('Chaos" << t << "', '{\"GameID\":\"Chaos" << t
            << "\",\"GameType\":\"No Limit Hold''em\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\","
               "\"BuyInMin\":\"40\",\"BuyInDef\":\"100\",\"BuyInMax\":\"200\",\"SmallestChip\":\"1\","
               "\"AllowDupeIPs\":\"Yes\",\"RakePercent\":\"10\",\"RakeCap\":\"3\",\"TurnClock\":\"10\","
               "\"TurnWarning\":\"5\",\"BankClock\":\"0\",\"DisconBank\":\"0\"}');\n";
    games << "COMMIT;\n";
    std::ofstream acc(d.dir / "accounts.sql");
    acc << "BEGIN;\n";
    for (int t = 1; t <= tables; ++t)
      for (int b = 1; b <= bots; ++b)
        acc << "INSERT INTO Players (Player, PasswordHash, Balance) VALUES ('C" << t << "x" << b << "', '" << stored
            << "', '1000');\n";
    acc << "COMMIT;\n";
  }
  dvload::SqlFile(d.data / "System.db", d.dir / "system.sql");
  dvload::SqlFile(d.data / "RingGames.db", d.dir / "games.sql");
  dvload::SqlFile(d.data / "Accounts.db", d.dir / "accounts.sql");

  const TMoneyState start = ReadMoney(d.data);
  std::printf("seeded: total %s, house Ring %s\n", dvload::MoneyText(start.total).c_str(),
              dvload::MoneyText(start.ring).c_str());
  std::mt19937 rng(seed);
  int failures = 0, rounds = 0, inPlay = 0;
  long hands = 0, answers = 0;
  // The Ring balance expected with no table running: its start, moved on
  // after a mismatch so that one stray amount counts once, not every round.
  int64_t ringExpected = start.ring;
  auto check = [&](const char* when, int round, bool ringToo) {
    const TMoneyState now = ReadMoney(d.data);
    bool ok = now.total == start.total && (!ringToo || now.ring == ringExpected);
    if (!ok) {
      ++failures;
      std::printf("round %d %s: total %s (start %s), Ring %s (expected %s)\n", round, when,
                  dvload::MoneyText(now.total).c_str(), dvload::MoneyText(start.total).c_str(),
                  dvload::MoneyText(now.ring).c_str(), dvload::MoneyText(ringExpected).c_str());
      if (ringToo) ringExpected = now.ring;
    }
    return ok;
  };
  // Starts the service and waits out its crash recovery: the game server
  // runs once recovery is done, and then no table has a player.
  auto startAndRecover = [&](int round) -> pid_t {
    pid_t pid = dvload::StartService(service, d.registry);
    if (!dvload::WaitPort(d.wsPort, dvload::kHangSeconds, pid) ||
        !dvload::WaitThread(pid, "DV_Timer", dvload::kHangSeconds)) {
      std::printf("round %d: DVService did not start\n", round);
      ++failures;
      return pid;
    }
    for (int i = 0; i < dvload::kHangSeconds * 20 && CrashFiles(d.data) > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (CrashFiles(d.data) > 0) {
      std::printf("round %d: crash files left after recovery\n", round);
      ++failures;
    }
    check("after recovery", round, true);
    return pid;
  };

  const auto t0 = LoadClock::now();
  for (int round = 1; round <= kills; ++round) {
    pid_t pid = startAndRecover(round);
    dvload::TLoadPlayers players(d.wsPort, inner, stored, rng(), "100");
    for (int t = 1; t <= tables; ++t)
      for (int b = 1; b <= bots; ++b)
        players.Add("C" + std::to_string(t) + "x" + std::to_string(b), dvload::TLoadRole::Bot,
                    "Chaos" + std::to_string(t), b);
    bool playing = false;
    // Killed at a random moment of play; a round that never reaches play
    // (a hang) is killed at the deadline and counts as not in play.
    LoadClock::time_point killAt = LoadClock::now() + std::chrono::seconds(dvload::kHangSeconds);
    players.OnPacket = [&](dvload::TLoadClient& c, const std::string& m, LoadClock::time_point at) {
      const std::string cmd = dvload::Field(m, "Command");
      if (debug && c.player == "C1x1") std::printf("  %s\n", m.substr(0, 200).c_str());
      if (cmd == "Deal" && c.seat == 1) ++hands;
      if (!playing && cmd == "Buttons" && dvload::Field(m, "Button1") == "Fold") {
        playing = true;
        std::uniform_real_distribution<double> when(0.0, playSeconds);
        killAt = at + std::chrono::milliseconds(static_cast<int64_t>(1000 * when(rng)));
      }
    };
    while (LoadClock::now() < killAt) players.Poll(20);
    answers += players.Answers();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ++rounds;
    if (playing) ++inPlay;
    const bool ok = check("after the kill", round, false);
    // What the tables held at the kill: the next start's recovery pays it back.
    const int64_t held = ReadMoney(d.data).ring - ringExpected;
    std::printf("round %d: killed at %.1f s%s, %d logged in, Ring held %s, %ld hands so far%s\n", round,
                std::chrono::duration<double>(LoadClock::now() - t0).count(), playing ? " in play" : " before play",
                players.LoggedIn(), dvload::MoneyText(held).c_str(), hands, ok ? "" : " MISMATCH");
    std::fflush(stdout);
  }
  // The last kill's tables are recovered by one more start; a clean stop after.
  pid_t last = startAndRecover(kills + 1);
  dvload::StopService(last);
  check("after the last stop", kills + 1, true);
  const std::string integrity = dvload::Sql(d.data / "Accounts.db", "PRAGMA integrity_check");
  if (integrity != "ok\n") {
    ++failures;
    std::printf("Accounts.db integrity: %s\n", integrity.c_str());
  }
  if (inPlay == 0) {
    ++failures;
    std::printf("no round reached play: the bots were never dealt a turn\n");
  }
  const double wall = std::chrono::duration<double>(LoadClock::now() - t0).count();
  std::printf("ring chaos: %d kills (%d in play) in %.0f s, %ld hands dealt, %ld betting answers, %d failed checks\n", rounds, inPlay,
              wall, hands, answers, failures);
  std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
  std::error_code ec;
  if (failures == 0 || !std::getenv("DV_LOAD_KEEP")) fs::remove_all(d.dir, ec);
  else std::printf("kept %s\n", d.dir.c_str());
  return failures == 0 ? 0 : 1;
}

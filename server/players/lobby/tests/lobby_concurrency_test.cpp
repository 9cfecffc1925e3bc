// The lobby's shared pieces under threads: the kept full lists read by many
// logins at once while tables come and go and changes are told, the lists
// the lobby thread keeps taken by logins while its passes run, the lobby
// threads' work signal (a signal is never lost, whatever the timing), and
// the logins list while logins, logouts, take-overs and terminations race
// its broadcasts and new visitors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/lobby/lobby_thread.h"
#include "server/players/lobby/logins_manager.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "shared/json_text.h"

namespace {

TEST(LobbyConcurrency, KeptListsReadByManyWhileTablesComeAndGo) {
  ClearSessionWorld();
  for (int i = 0; i < 5; ++i) {
    auto* t = new TFakeRingTable("Fixed " + std::to_string(i));
    RingGameList().AddKeyObject(t->ID, t);
  }
  RingGameLobbyChanged();
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&stop, r] {
      while (!stop.load()) {
        auto text = RingGameLobbyList(r % 2);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text->find("Fixed 4"), std::string::npos);
      }
    });
  for (int i = 0; i < 400; ++i) {
    const std::string id = "Temp " + std::to_string((i / 2) % 7);
    if (i % 2 == 0)
      RingGameList().AddKeyObject(id, new TFakeRingTable(id));
    else
      RingGameList().RemoveKey(id);
    RingGameLobbyChanged();
  }
  stop = true;
  for (auto& t : readers) t.join();
  for (int lang : {0, 1}) EXPECT_EQ(*RingGameLobbyList(lang), BuildRingGameLobbyPacket(lang, ""));
  ClearSessionWorld();
}

// The rows a client holds after the ring lobby texts among Texts, in order.
std::map<std::string, std::string> LobbyRows(const std::vector<std::string>& Texts, int* Updates = nullptr) {
  std::map<std::string, std::string> rows;
  for (const std::string& t : Texts) {
    TStringList p = JSONToList(t, false);
    if (p.Values("Command") != "RingGameLobby") continue;
    if (p.Values("Clear") == "Yes") rows.clear();
    else if (Updates != nullptr) ++*Updates;
    TStringList ids = JSONArrayToList(p.Values("ID")), players = JSONArrayToList(p.Values("Players"));
    for (size_t k = 0; k < ids.Count() && k < players.Count(); ++k) rows[ids[k]] = players[k];
  }
  return rows;
}

// While the lobby thread keeps the lists, logins take them as its passes
// run: whatever the interleaving, each session's texts, applied in order,
// end at the tables' last state, and a reader from the start gets every
// pass's batch once.
TEST(LobbyConcurrency, LoginsTakingTheThreadsListsDuringItsPassesEndAtTheLastState) {
  ClearSessionWorld();
  GameListManager().Reset();
  Setting::AllowLurkers.SetbValue(false);
  std::vector<TFakeRingTable*> tables;
  for (int i = 0; i < 3; ++i) {
    auto* t = new TFakeRingTable("Busy " + std::to_string(i));
    RingGameList().AddKeyObject(t->ID, t);
    tables.push_back(t);
  }
  KeepLobbyListsByThread(true);
  constexpr int kLogins = 8, kPasses = 60;
  std::vector<std::unique_ptr<TTestSession>> sessions;
  for (int i = 0; i < kLogins; ++i) sessions.push_back(std::make_unique<TTestSession>("", 0));
  auto early = std::make_unique<TTestSession>("Early", 0);
  // A list kept before the logins come: from here only the passes build
  // (and only the passing thread reads the tables).
  SendRingGameLobbyList(*early->S);
  std::atomic<int> passes{0};
  std::thread pass([&] {
    for (int i = 1; i <= kPasses; ++i) {
      TFakeRingTable* t = tables[static_cast<size_t>(i % 3)];
      t->Seated.assign(static_cast<size_t>(i % 6), "x");
      GameListManager().UpdateRingGame(t->ID);
      SendRingGameLobby(GameListManager().RingGameList());
      passes = i;
    }
  });
  std::vector<std::thread> logins;
  for (int i = 0; i < kLogins; ++i)
    logins.emplace_back([&, i] {
      while (passes.load() < i * kPasses / kLogins) std::this_thread::yield();
      sessions[static_cast<size_t>(i)]->S->SetPlayer("P" + std::to_string(i));
      SendRingGameLobbyList(*sessions[static_cast<size_t>(i)]->S);
    });
  pass.join();
  for (auto& t : logins) t.join();
  KeepLobbyListsByThread(false);
  const auto want = LobbyRows({BuildRingGameLobbyPacket(0, "")});
  ASSERT_EQ(want.size(), 3u);
  for (auto& s : sessions) EXPECT_EQ(LobbyRows(s->Drain()), want) << s->S->Player();
  int updates = 0;
  EXPECT_EQ(LobbyRows(early->Drain(), &updates), want);
  EXPECT_EQ(updates, kPasses);
  early.reset();
  sessions.clear();
  ClearSessionWorld();
  GameListManager().Reset();
}

// A table whose lobby line, once armed, is read only when the test lets it:
// a pass held in its rebuild.
class TGatedTable final : public TFakeRingTable {
 public:
  using TFakeRingTable::TFakeRingTable;
  std::string GetLobbyPacket(int Lang) const override {
    std::unique_lock lock(mu);
    if (armed) {
      ++entered;
      cv.notify_all();
      cv.wait(lock, [this] { return !armed; });
    }
    return TFakeRingTable::GetLobbyPacket(Lang);
  }
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  mutable bool armed = false;  // guarded by mu
  mutable int entered = 0;     // guarded by mu
};

// A login (or a refresh, or a reconnect, on an event loop) takes the list the
// lobby thread keeps while that thread's pass is held up in its rebuild: it
// gets the kept list at once, not after the pass.
TEST(LobbyConcurrency, ALoginTakesTheKeptListWhileAPassIsHeldUp) {
  ClearSessionWorld();
  GameListManager().Reset();
  Setting::AllowLurkers.SetbValue(false);
  auto* t = new TGatedTable("Held 0");
  RingGameList().AddKeyObject(t->ID, t);
  KeepLobbyListsByThread(true);
  const TSharedText kept = RingGameLobbyList(0);
  {
    std::lock_guard lock(t->mu);
    t->armed = true;
  }
  std::thread pass([t] {
    GameListManager().UpdateRingGame(t->ID);
    SendRingGameLobby(GameListManager().RingGameList());
  });
  {
    std::unique_lock lock(t->mu);
    ASSERT_TRUE(t->cv.wait_for(lock, std::chrono::seconds(60), [t] { return t->entered > 0; }));
  }
  auto read = std::async(std::launch::async, [] { return RingGameLobbyList(0); });
  const bool prompt = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    std::lock_guard lock(t->mu);
    t->armed = false;
  }
  t->cv.notify_all();
  pass.join();
  EXPECT_TRUE(prompt) << "the login waited for the lobby thread's pass";
  EXPECT_EQ(read.get().get(), kept.get());
  KeepLobbyListsByThread(false);
  ClearSessionWorld();
  GameListManager().Reset();
}

// The names a client lists after the Logins texts among Texts, applied as the
// browser client applies them (Clear empties, Remove goes before the new
// names), with the Total of the last one.
std::pair<std::set<std::string>, std::string> LoginsHeld(const std::vector<std::string>& Texts) {
  std::set<std::string> names;
  std::string total;
  for (const std::string& t : Texts) {
    TStringList p = JSONToList(t, false);
    if (p.Values("Command") != "Logins") continue;
    if (p.Values("Clear") == "Yes") names.clear();
    TStringList removed = JSONArrayToList(p.Values("Remove")), added = JSONArrayToList(p.Values("Player"));
    for (size_t k = 0; k < removed.Count(); ++k) names.erase(removed[k]);
    for (size_t k = 0; k < added.Count(); ++k) names.insert(added[k]);
    total = p.Values("Total");
  }
  return {names, total};
}

// Players log in and out, hand their session to another name, and a
// terminator ends random sessions (some before their login is through) while
// the broadcasts run back to back and visitors take the full list: at the
// end every visitor lists exactly the players still logged in, with their
// count as Total, and so does the full list.
TEST(LobbyConcurrency, LoginsLogoutsAndTerminationsRacingLeaveEveryListTheRoom) {
  ClearSessionWorld();
  Setting::ClientRealNames.SetbValue(false);
  TLoginsManager m;
  constexpr int kPlayers = 4, kRounds = 30, kVisitors = 3, kEach = 8;
  std::mutex poolMu;
  std::vector<std::shared_ptr<TTestSession>> pool;  // guarded by poolMu
  std::set<std::string> ended;                       // guarded by poolMu: IDs the terminator ended
  std::atomic<int> playing{kPlayers};
  std::atomic<bool> stop{false};
  std::thread caster([&] {
    while (!stop.load()) {
      if (m.QueueReady()) m.BroadcastLogins();
      std::this_thread::yield();
    }
  });
  std::thread terminator([&] {
    std::mt19937 rng(83);
    while (playing.load() > 0) {
      std::shared_ptr<TTestSession> s;
      {
        std::lock_guard lock(poolMu);
        if (!pool.empty()) s = pool[rng() % pool.size()];
      }
      if (s && rng() % 4 == 0) {
        m.NewLogout(s->S, true);
        std::lock_guard lock(poolMu);
        ended.insert(s->ID);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  std::vector<std::thread> players;
  for (int i = 0; i < kPlayers; ++i)
    players.emplace_back([&, i] {
      const std::string name = "P" + std::to_string(i);
      for (int r = 0; r < kRounds; ++r) {
        auto s = std::make_shared<TTestSession>(name, 0);
        {
          std::lock_guard lock(poolMu);
          pool.push_back(s);
        }
        // The terminator may come first: most likely at the last login, which
        // stays (unless terminated).
        std::this_thread::sleep_for(std::chrono::microseconds(r == kRounds - 1 ? 3000 : 100));
        m.NewLogin(s->S);
        if (r == kRounds - 1) break;
        std::this_thread::yield();
        if (r % 3 == 1) {
          m.NewLogout(s->S, false);
          s->S->SetPlayer("Q" + std::to_string(i));
          m.NewLogin(s->S);
          std::this_thread::yield();
        }
        m.NewLogout(s->S, true);
        std::lock_guard lock(poolMu);
        std::erase(pool, s);
      }
      --playing;
    });
  std::vector<std::vector<std::unique_ptr<TTestSession>>> visitors(kVisitors);
  std::vector<std::vector<std::vector<std::string>>> got(kVisitors);
  std::vector<std::thread> visiting;
  for (int v = 0; v < kVisitors; ++v)
    visiting.emplace_back([&, v] {
      for (int k = 0; k < kEach; ++k) {
        visitors[v].push_back(std::make_unique<TTestSession>("", 0));
        got[v].emplace_back();
        m.SendFullList(visitors[v].back()->S);
        for (int n = 0; n < 200; ++n) {
          for (size_t j = 0; j < visitors[v].size(); ++j)
            for (auto& t : visitors[v][j]->Drain()) got[v][j].push_back(std::move(t));
          std::this_thread::yield();
        }
      }
    });
  for (auto& t : players) t.join();
  terminator.join();
  for (auto& t : visiting) t.join();
  stop = true;
  caster.join();
  if (m.QueueReady()) m.BroadcastLogins();

  std::set<std::string> want;
  for (auto& s : pool)
    if (!ended.contains(s->ID)) want.insert(s->S->Player());
  const std::string total = std::to_string(want.size());
  EXPECT_EQ(LoginsHeld({m.GetLoginList()}), std::make_pair(want, total));
  for (int v = 0; v < kVisitors; ++v)
    for (size_t j = 0; j < visitors[v].size(); ++j) {
      for (auto& t : visitors[v][j]->Drain()) got[v][j].push_back(std::move(t));
      EXPECT_EQ(LoginsHeld(got[v][j]), std::make_pair(want, total)) << "visitor " << v << "/" << j;
    }
  visitors.clear();
  pool.clear();
  ClearSessionWorld();
}

TEST(LobbyConcurrency, WorkSignalsFromManyThreadsEndTheWait) {
  lobby_thread::TWork work;
  constexpr uint64_t kEach = 500, kProducers = 3;
  std::stop_source stop;
  std::thread consumer([&] {
    for (uint64_t seen = work.Seen(); seen < kEach * kProducers; seen = work.Seen())
      work.Wait(stop.get_token(), seen, -1);  // no time limit: a lost signal would hang here
  });
  std::vector<std::thread> producers;
  for (uint64_t p = 0; p < kProducers; ++p)
    producers.emplace_back([&] {
      for (uint64_t i = 0; i < kEach; ++i) work.Signal();
    });
  for (auto& t : producers) t.join();
  consumer.join();
  EXPECT_EQ(work.Seen(), kEach * kProducers);
}

}  // namespace

// The lobby's shared pieces under threads: the kept full lists read by many
// logins at once while tables come and go and changes are told, and the
// lobby threads' work signal (a signal is never lost, whatever the timing).
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/lobby/lobby_thread.h"
#include "server/players/session/tests/support/session_test_support.h"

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

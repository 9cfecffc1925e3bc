// Model: eight producer threads broadcast to a table (one shared text, a
// per-language chat, a one-player packet and the look-ups) while two churn
// threads play connections: each makes a session on a socket pair, lists it,
// opens the table, plays its connection thread's send steps (reading and
// discarding on the client side), then disconnects it the way
// PlayerDisconnect does (detach the link, mark it disconnected) and removes
// it from the list. Whatever the interleaving there is no data race (this
// file also runs under ThreadSanitizer), no session is reached after it is
// freed, no queue ever holds more than 500 texts, and at the end every
// session is gone from the list and from the indexes.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/table_packets.h"
#include "server/players/session/tests/support/session_test_support.h"

namespace {

void DrainClient(int fd) {
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

TEST(SessionBroadcastConcurrency, BroadcastsWhileSessionsComeAndGo) {
  ClearSessionWorld();
  std::atomic<bool> stop{false};
  std::atomic<long> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      TLangTexts texts{"a", "b", "c", "d", "e", "f"};
      while (!stop.load()) {
        SendDealer("Table 1", "R", t);
        SendChat("Table 1", "R", "#000000", false, texts, texts, "");
        SendClear("Churn", "Table 1", "R");
        (void)PlayerSessionID("churn");
        (void)LoginCount();
      }
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < 150; ++i) {
        auto s = std::make_unique<TTestSession>(i % 3 ? "Churn" : "", i % 6);
        s->S->OpenTable("Table 1", "R");
        for (int k = 0; k < 20; ++k) {
          auto h = PlayerSessions().GetKeyObject<TPlayerSession>(s->ID);
          EXPECT_LE(h->QueueCount(), kSessionQueueMax);
          h->QueueSend();
          DrainClient(s->Pair.Client);
        }
        if (i % 2) s->S->CloseTable("Table 1", "R");
        s->Link->Detach();
        s->Disconnect();
        s.reset();  // removes it from the list
        made.fetch_add(1);
      }
      (void)c;
    });
  }
  for (size_t i = 8; i < threads.size(); ++i) threads[i].join();
  stop.store(true);
  for (size_t i = 0; i < 8; ++i) threads[i].join();
  EXPECT_EQ(made.load(), 300);
  EXPECT_EQ(PlayerSessions().Count(), 0);
  EXPECT_EQ(PlayerSessionID("Churn"), "");
  ClearSessionWorld();
}

}  // namespace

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
#include "platform/net/connection.h"
#include "server/players/front/connection_admission.h"
#include "server/players/session/player_execute.h"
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

// Model: four connection threads each run real connections (a socket pair,
// a context with its admission record, PlayerExecute passes, PlayerDisconnect
// at the end, the context freed), while a killer thread writes kill messages
// to whatever sessions it finds and removes them, and four producers
// broadcast. The kill's write and shutdown go through the session's link from
// another thread while the owner may be closing: the link's detach orders
// them, so no write reaches a freed context (ASan) and nothing races (TSan).
TEST(SessionBroadcastConcurrency, KillsFromOtherThreadsWhileConnectionsEnd) {
  ClearSessionWorld();
  std::atomic<bool> stop{false};
  std::atomic<long> kills{0}, ended{0};
  std::vector<std::thread> producers, conns;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      while (!stop.load()) {
        SendDealer("Table 9", "R", 1);
        SendClear("", "Table 9", "R");
      }
    });
  }
  std::thread killer([&] {
    while (!stop.load()) {
      for (auto& s : OpenAllSessions()) {
        if (s->WriteKillMessage("Bye")) {
          s->RemoveAndClose();
          kills.fetch_add(1);
        }
      }
      std::this_thread::yield();
    }
  });
  for (int c = 0; c < 4; ++c) {
    conns.emplace_back([&] {
      for (int i = 0; i < 60; ++i) {
        TSocketPair pair;
        auto ctx = std::make_unique<TConnContext>(*pair.Server, TListenerKind::lkWS, 1);
        TConnectRec::Create(ctx.get(), "", "10.0.0.7", "", false, false);
        pair.SendText(R"({"Response":"Session","PNum":1})");
        for (int k = 0; k < 30 && !ctx->Done && !pair.Server->IsClosed(); ++k) {
          PlayerExecute(*ctx);
          if (k == 0)
            if (auto s = PlayerSessions().GetKeyObject<TPlayerSession>(ctx->Data->ID)) s->OpenTable("Table 9", "R");
          DrainClient(pair.Client);
          if (pair.Server->WaitEvent(0) == TNetWait::Closed) break;
        }
        PlayerDisconnect(*ctx);
        pair.Server->Close();
        ctx.reset();
        ended.fetch_add(1);
      }
    });
  }
  for (auto& t : conns) t.join();
  stop.store(true);
  killer.join();
  for (auto& t : producers) t.join();
  EXPECT_EQ(ended.load(), 240);
  EXPECT_GT(kills.load(), 0);
  RecordProperty("kills", static_cast<int>(kills.load()));
  PlayerSessions().Clear(true);
  ClearSessionWorld();
}

}  // namespace

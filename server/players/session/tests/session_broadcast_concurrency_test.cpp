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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/players/front/ws_loop.h"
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

// Model: real connections (a socket pair, a context with its admission
// record) of which half read everything and half never read, while four
// producers queue numbered texts to the reading sessions (never more than 400
// waiting, so none may be dropped), flood the others, and a table broadcasts
// to the non-readers. A quarter of the reading sessions reconnect once on a
// fresh connection (a stand-in handler binds it as a proven Reconnect does).
// Every reading connection receives its texts in order, with no gap unless
// its session was taken over by a reconnection (the takeover clears the
// queue); no queue ever holds more than 500 texts.
// The passes run either on each connection's own thread (PlayerExecute, as
// a thread-per-connection front runs them, without the 10 ms pacing) or on
// the front's event loops (the whole front path: the loop client, its
// pacing, its output buffer, its wake-ups and its disconnect).
void ReadersGetEveryTextInOrder(int kReaders, int kSilent, bool onLoops) {
  ClearSessionWorld();
  constexpr int kTexts = 200;
  RegisterPacketDispatcher([](TPlayerSession& S, TStringList& Lines, TConnContext& C) {
    if (Lines.Values("Response") != "Reconnect") return;
    C.Data->ID = S.ID();
    S.SetConnection(S.Reconnection());
    S.SetReconnection(nullptr);
    S.QueueClear();
  });
  const TServerHooks savedHooks = ServerHooks();
  if (onLoops) RegisterPlayerSessionEntryPoints();
  const int savedMaxSessions = Setting::MaxSessions.iValue();
  Setting::MaxSessions.SetiValue(std::max(savedMaxSessions, 2 * (kReaders + kSilent)));
  std::atomic<int> loopEnded{0};
  struct TConnState {
    TSocketPair pair;
    std::unique_ptr<TConnContext> ctx;
    TConnContext* live = nullptr;  // the context, also once a loop owns it
    std::string id;
    std::atomic<bool> end{false};
    std::atomic<long> last{0};
    bool gap = false, disorder = false;
    std::string in;
  };
  // A local stream socket counts each small write's whole buffer against the
  // sender: a client that never reads blocks its writer after a few hundred
  // texts (or fills a loop's output buffer), and its queue fills up behind.
  auto makeConn = [](const std::string& first) {
    auto c = std::make_unique<TConnState>();
    c->ctx = std::make_unique<TConnContext>(*c->pair.Server, TListenerKind::lkWS, 1);
    c->live = c->ctx.get();
    TConnectRec::Create(c->ctx.get(), "", "10.0.0.8", "", false, false);
    c->pair.SendText(first);
    return c;
  };
  // The client side of a reading connection: every whole text frame, its
  // number (if any) checked against the last.
  auto readClient = [](TConnState& c) {
    char buf[8192];
    ssize_t n;
    while ((n = ::recv(c.pair.Client, buf, sizeof buf, MSG_DONTWAIT)) > 0) c.in.append(buf, static_cast<size_t>(n));
    size_t at = 0;
    while (c.in.size() - at >= 2) {
      const size_t len = static_cast<unsigned char>(c.in[at + 1]) & 0x7F;
      ASSERT_LT(len, 126u);
      if (c.in.size() - at < 2 + len) break;
      const std::string text = c.in.substr(at + 2, len);
      at += 2 + len;
      if (text.rfind("{\"N\":", 0) != 0) continue;
      const long v = std::atol(text.c_str() + 5);
      if (v <= c.last.load()) c.disorder = true;
      if (v != c.last.load() + 1) c.gap = true;
      c.last = v;
    }
    c.in.erase(0, at);
  };
  // One connection's thread: passes until its end is asked or it closes.
  auto run = [&](TConnState& c, bool reading) {
    while (!c.ctx->Done && !c.pair.Server->IsClosed()) {
      const bool more = PlayerExecute(*c.ctx);
      if (reading) readClient(c);
      if (c.end.load()) break;
      if (!more) c.pair.Server->WaitEvent(5);
    }
    if (reading) readClient(c);
    PlayerDisconnect(*c.ctx);
  };
  std::vector<std::thread> threads;
  // Starts a connection's passes: on its own thread, or on the loops (which
  // then own the connection and its context).
  auto start = [&](TConnState& c, bool reading) {
    if (!onLoops) {
      threads.emplace_back(run, std::ref(c), reading);
      return;
    }
    TNetLoops::Shared().Add(c.pair.Server.release(), MakeWSLoopClient(std::move(c.ctx)),
                            [&loopEnded](TNetConnection* conn) {
                              delete conn;
                              ++loopEnded;
                            });
  };
  std::vector<std::unique_ptr<TConnState>> conns;
  for (int i = 0; i < kReaders + kSilent; ++i)
    conns.push_back(makeConn(R"({"Response":"Session","PNum":1})"));
  for (int i = 0; i < kReaders + kSilent; ++i) start(*conns[static_cast<size_t>(i)], i < kReaders);
  // On the loops, a few client threads read the reading connections.
  std::vector<std::unique_ptr<TConnState>> fresh;
  std::atomic<bool> clientsStop{false};
  std::atomic<bool> freshReady{false};
  std::vector<std::thread> clients;
  if (onLoops) {
    constexpr int kClientThreads = 4;
    for (int t = 0; t < kClientThreads; ++t) {
      clients.emplace_back([&, t] {
        while (!clientsStop.load()) {
          for (int i = t; i < kReaders; i += kClientThreads) readClient(*conns[static_cast<size_t>(i)]);
          if (freshReady.load())
            for (size_t i = static_cast<size_t>(t); i < fresh.size(); i += kClientThreads) readClient(*fresh[i]);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
  }
  // Every connection has its session before the producers start (each ID
  // was written before its session was listed, under the list's mutex).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (PlayerSessions().Count() < kReaders + kSilent && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  for (auto& c : conns) c->id = c->live->Data->ID;
  for (int i = kReaders; i < kReaders + kSilent; ++i)
    PlayerSessions().GetKeyObject<TPlayerSession>(conns[static_cast<size_t>(i)]->id)->OpenTable("Table 5", "R");
  std::atomic<bool> stop{false};
  std::atomic<int> maxQueue{0};
  std::thread table([&] {
    while (!stop.load()) {
      SendDealer("Table 5", "R", 2);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int n = 1; n <= kTexts; ++n) {
        for (int i = p; i < kReaders + kSilent; i += 4) {
          auto s = PlayerSessions().GetKeyObject<TPlayerSession>(conns[static_cast<size_t>(i)]->id);
          if (!s) continue;
          if (i < kReaders)
            while (s->QueueCount() >= 400) std::this_thread::yield();
          s->QueueAdd("{\"N\":" + std::to_string(n) + "}");
          // A silent connection is sent three times as much, more than its
          // queue holds whatever its socket's buffer took.
          if (i >= kReaders)
            for (int extra = 0; extra < 2; ++extra) s->QueueAdd("{\"N\":" + std::to_string(n) + "}");
          int q = s->QueueCount(), seen = maxQueue.load();
          while (q > seen && !maxQueue.compare_exchange_weak(seen, q)) {
          }
        }
      }
    });
  }
  // Reconnections of every fourth reader, midway.
  for (int i = 0; i < kReaders; i += 4) {
    auto c = makeConn(R"({"Response":"Reconnect","ID":")" + conns[static_cast<size_t>(i)]->id + R"(","PNum":2})");
    c->id = conns[static_cast<size_t>(i)]->id;
    fresh.push_back(std::move(c));
  }
  for (auto& c : fresh) start(*c, true);
  freshReady = true;
  for (auto& t : producers) t.join();
  // A last burst to each silent connection, faster than one pass a 10 ms
  // drains: however slowly the producers ran (a sanitizer, a loaded
  // machine), the queue reaches its cap now.
  for (int i = kReaders; i < kReaders + kSilent; ++i) {
    auto s = PlayerSessions().GetKeyObject<TPlayerSession>(conns[static_cast<size_t>(i)]->id);
    if (!s) continue;
    for (int k = 0; k < kSessionQueueMax + 100; ++k) {
      s->QueueAdd("{\"N\":" + std::to_string(kTexts + 1) + "}");
      int q = s->QueueCount(), seen = maxQueue.load();
      while (q > seen && !maxQueue.compare_exchange_weak(seen, q)) {
      }
    }
  }
  // The readers still served drain their queues; the rest end. (A generous
  // deadline only keeps a failure from hanging the run.)
  for (int i = 0; i < kReaders; ++i) {
    auto& c = *conns[static_cast<size_t>(i)];
    if (i % 4 != 0)
      while (c.last.load() < kTexts && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.end = true;
  }
  for (auto& c : fresh) {
    auto s = PlayerSessions().GetKeyObject<TPlayerSession>(c->id);
    while (s && s->QueueCount() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c->end = true;
  }
  stop = true;
  table.join();
  clientsStop = true;
  for (auto& t : clients) t.join();
  for (int i = kReaders; i < kReaders + kSilent; ++i) {
    auto& c = *conns[static_cast<size_t>(i)];
    c.end = true;
    c.pair.CloseClient();  // ends a write blocked on the full socket
  }
  for (auto& t : threads) t.join();
  if (onLoops) {
    // A loop ends a connection when its client closes: it sees the close at
    // its next pass and runs the disconnect.
    for (auto& c : conns) c->pair.CloseClient();
    for (auto& c : fresh) c->pair.CloseClient();
    const int all = kReaders + kSilent + static_cast<int>(fresh.size());
    while (loopEnded.load() < all && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(loopEnded.load(), all);
  }
  for (int i = 0; i < kReaders; ++i) {
    auto& c = *conns[static_cast<size_t>(i)];
    EXPECT_FALSE(c.disorder) << "connection " << i;
    if (i % 4 != 0) {
      EXPECT_FALSE(c.gap) << "connection " << i;
      EXPECT_EQ(c.last.load(), kTexts) << "connection " << i;
    }
  }
  for (auto& c : fresh) EXPECT_FALSE(c->disorder);
  EXPECT_LE(maxQueue.load(), kSessionQueueMax);
  EXPECT_EQ(maxQueue.load(), kSessionQueueMax);  // the non-readers' queues filled up
  ServerHooks() = savedHooks;
  Setting::MaxSessions.SetiValue(savedMaxSessions);
  RegisterPacketDispatcher(nullptr);
  PlayerSessions().Clear(true);
  ClearSessionWorld();
}

TEST(SessionBroadcastConcurrency, ReadersGetEveryTextInOrderWhileOthersNeverRead) {
  ReadersGetEveryTextInOrder(100, 100, false);
}

// The same on the front's event loops, at ten times the connections.
TEST(SessionBroadcastConcurrency, LoopFrontReadersGetEveryTextInOrderWhileOthersNeverRead) {
  ReadersGetEveryTextInOrder(1000, 1000, true);
}

}  // namespace

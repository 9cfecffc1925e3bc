// Concurrency model: connection threads admit and drop records, session
// senders tick them, and the timer thread sweeps and reports, all at once.
// Records are owned by their contexts; the registry's one lock guards the
// lists, the counts and every record's LastTick and Killed. Under TSan this
// proves the lock covers every shared field, and at the end every list is
// empty (no record leaked or removed twice).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "server/core/settings_table.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/connection_context.h"

TEST(AdmissionConcurrency, AdmitTickSweepAndDropFromManyThreads) {
  Setting::MaxWSConnectionsIP.SetiValue(3);
  Setting::MaxHTTPConnections.SetiValue(50);
  Setting::ConnectionSweep.SetiValue(2);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([t, &stop] {
      for (int i = 0; i < 300 && !stop; ++i) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        TNetConnection net(sv[0], "10.0.0.1", 1, "10.0.0.2", 2);
        {
          TConnContext ctx(net, TListenerKind::lkWS, 8080);
          std::string ip = "10.0." + std::to_string(t) + "." + std::to_string(i % 4);
          int r = (i % 2) ? ConnectData.AddTCP(&ctx, "", ip, "") : ConnectData.AddHTTP(&ctx, ip);
          if (r == 0) {
            for (int k = 0; k < 3; ++k) {
              ConnectData.TickTCP(&ctx);
              ConnectData.TickHTTP(&ctx);
            }
          }
        }
        ::close(sv[1]);
      }
    });
  }
  std::thread sweeper([&stop] {
    while (!stop) {
      ConnectData.KillIdleTCP();
      ConnectData.KillIdleHTTP();
      ConnectData.ClearTCPRejects();
      ConnectData.ClearHTTPRejects();
      std::this_thread::yield();
    }
  });
  for (auto& w : workers) w.join();
  stop = true;
  sweeper.join();
  EXPECT_EQ(ConnectData.TCPCount(), 0);
  EXPECT_EQ(ConnectData.HTTPCount(), 0);
  Setting::MaxWSConnectionsIP.SetiValue(0);
  Setting::MaxHTTPConnections.SetiValue(0);
  Setting::ConnectionSweep.SetiValue(0);
}

// Newcomers at a full door make strangers give way while their owners
// identify themselves, read the mark, take the wake-up and end: the mark and
// the wake-up reach only live records, and the counts come back to nothing.
TEST(AdmissionConcurrency, StrangersGiveWayWhileTheirOwnersComeAndGo) {
  Setting::MaxWSConnections.SetiValue(5);
  std::vector<std::thread> workers;
  std::atomic<int> evicted{0};
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([t, &evicted] {
      for (int i = 0; i < 300; ++i) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        TNetConnection net(sv[0], "10.0.0.1", 1, "10.0.0.2", 2);
        net.EnableWake();
        {
          TConnContext ctx(net, TListenerKind::lkWS, 8080);
          const bool admin = i % 3 == 0;
          std::string ip = "10.1." + std::to_string(t) + "." + std::to_string(i % 5);
          if (ConnectData.AddTCP(&ctx, "", ip, "", admin) == 0) {
            if (!admin && i % 4 == 1) ctx.Data->Identified = true;
            std::this_thread::yield();
            if (ctx.Data->Evicted.load()) ++evicted;
            net.TakeWake();
            if (admin && i % 2 == 0) ConnectData.AdminLoggedIn(&ctx);
          }
        }
        ::close(sv[1]);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(ConnectData.TCPCount(), 0);
  // The admin quota is whole again: as many as it holds come in, none gives way.
  std::vector<std::unique_ptr<TNetConnection>> nets;
  std::vector<std::unique_ptr<TConnContext>> ctxs;
  std::vector<int> peers;
  for (int i = 0; i < kAdminPreLoginMax; ++i) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    peers.push_back(sv[1]);
    nets.push_back(std::make_unique<TNetConnection>(sv[0], "10.0.0.1", 1, "10.0.0.2", 2));
    ctxs.push_back(std::make_unique<TConnContext>(*nets.back(), TListenerKind::lkWS, 8080));
    ASSERT_EQ(ConnectData.AddTCP(ctxs.back().get(), "", "10.2.0." + std::to_string(i), "", true), 0);
  }
  for (const auto& c : ctxs) EXPECT_FALSE(c->Data->Evicted);
  ctxs.clear();
  nets.clear();
  for (int p : peers) ::close(p);
  EXPECT_EQ(ConnectData.TCPCount(), 0);
  Setting::MaxWSConnections.SetiValue(0);
  std::printf("gave way: %d\n", evicted.load());
}

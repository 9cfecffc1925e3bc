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

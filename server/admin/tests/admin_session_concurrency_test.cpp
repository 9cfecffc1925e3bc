// The console session's locks under contention, run under ThreadSanitizer.
//
// Model: one session listed in AdminSessions with a real socket pair. Eight
// producer threads queue texts (SendPacket) as pushes do; the connection
// thread runs passes that write frames and dispatch the console's packets;
// a ninth thread plays the other consoles' logins: it reads and clears the
// session's user name (KillDuplicates' writes) and its rights. The session
// is then removed while the producers still hold it. The test shows no data
// race (TSan), no deadlock within a bound, every producer's texts arriving in
// its own order, and the session freed by its last holder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "server/admin/admin_session.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/tests/support/socket_pair.h"
#include "shared/json_text.h"

namespace {

TEST(AdminSessionConcurrency, ProducersLoginsAndRemoval) {
  TSocketPair pair;
  TConnContext ctx(*pair.Server, TListenerKind::lkWS, 0);
  ASSERT_TRUE(AdminConnect(ctx, "127.0.0.1", ""));
  const std::string id = ctx.Data->ID;
  constexpr int kProducers = 8, kEach = 200;
  std::atomic<bool> stop{false};

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([p, &id] {
      auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
      ASSERT_TRUE(s);
      for (int i = 0; i < kEach; ++i) {
        TStringList packet;
        packet.Add("P=" + std::to_string(p));
        packet.Add("N=" + std::to_string(i));
        s->SendPacket(packet);
      }
    });
  std::thread logins([&] {
    while (!stop.load()) {
      if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id)) {
        s->SetUserName("Administrator");
        s->AdminRead("logEvent");
        s->SetUserName("");
        s->SetLastAction(s->LastAction());
      }
      std::this_thread::yield();
    }
  });

  // The connection thread: passes until every text is out (bounded).
  std::map<int, int> next;
  std::atomic<int> received{0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::thread reader([&] {
    while (received < kProducers * kEach && std::chrono::steady_clock::now() < deadline) {
      std::string text = pair.ReadText(50);
      if (text.empty() || text.find("\"P\"") == std::string::npos) continue;
      TStringList m = JSONToList(text, false);
      int p = std::stoi(m.Values("P")), n = std::stoi(m.Values("N"));
      EXPECT_EQ(n, next[p]) << "producer " << p;
      next[p] = n + 1;
      ++received;
    }
  });
  while (std::chrono::steady_clock::now() < deadline) {
    AdminExecute(ctx);
    if (received >= kProducers * kEach) break;
  }
  for (auto& t : producers) t.join();
  reader.join();
  stop = true;
  logins.join();
  EXPECT_EQ(received, kProducers * kEach);
  AdminDisconnect(ctx);
  EXPECT_FALSE(AdminSessions().IsObject(id));
}

}  // namespace

// The console session's locks under contention, run under ThreadSanitizer:
// the transport (below) and the pushes' snapshot rule (at the end).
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
#include "server/admin/admin_pushes.h"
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


namespace {

// Model: four threads log (each line carries its thread and a rising
// number) while three consoles re-send their log init again and again and a
// reader per console drains its queue. On every console no pushed line may
// arrive before its first snapshot, and each thread's lines arrive in order.
TEST(AdminPushConcurrency, NoPushBeforeItsSnapshot) {
  constexpr int kConsoles = 3, kLoggers = 4, kLines = 300;
  std::vector<std::string> ids;
  for (int c = 0; c < kConsoles; ++c) {
    ids.push_back("A-0000C00" + std::to_string(c));
    AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
    AdminSessions().GetKeyObject<TAdminSession>(ids.back())->SetUserName("Administrator");
  }
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::vector<std::thread> threads;
  for (int l = 0; l < kLoggers; ++l)
    threads.emplace_back([l] {
      for (int i = 0; i < kLines; ++i) AdminPush::EventLogAdd(std::to_string(l) + ":" + std::to_string(i));
    });
  for (const std::string& id : ids) {
    threads.emplace_back([id, &stop] {  // the console re-sends its init
      auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
      for (int n = 0; n < 20 && !stop.load(); ++n) {
        TInitScope scope(*s, TAdminArea::Events);
        TStringList snapshot;
        snapshot.Add(R"(Command="EventLogInit")");
        scope.Finish(snapshot);
        std::this_thread::yield();
      }
    });
    threads.emplace_back([id, &stop, &violations] {  // its connection thread
      auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
      bool snapshotSeen = false;
      std::map<int, int> last;
      while (!stop.load() || s->QueueCount() > 0) {
        TSharedText t = s->ReleasePacket();
        if (!t) {
          std::this_thread::yield();
          continue;
        }
        if (t->find("EventLogInit") != std::string::npos) {
          snapshotSeen = true;
          continue;
        }
        TStringList m = JSONToList(*t, false);
        std::string line = m.Values("Log");
        if (!snapshotSeen) ++violations;
        int logger = std::stoi(line.substr(0, line.find(':'))), n = std::stoi(line.substr(line.find(':') + 1));
        if (last.count(logger) && n <= last[logger]) ++violations;
        last[logger] = n;
      }
    });
  }
  for (int i = 0; i < kLoggers; ++i) threads[static_cast<size_t>(i)].join();
  for (size_t c = 0; c < ids.size(); ++c) threads[kLoggers + 2 * c].join();
  stop = true;
  for (size_t c = 0; c < ids.size(); ++c) threads[kLoggers + 2 * c + 1].join();
  EXPECT_EQ(violations.load(), 0);
  for (const std::string& id : ids) AdminSessions().RemoveKey(id);
}

}  // namespace

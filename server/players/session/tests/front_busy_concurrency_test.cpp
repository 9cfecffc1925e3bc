// The front's worker pool full: a small pool (one thread, a queue of one)
// on the real event loops, its thread held by a message whose handler waits
// at a gate and its queue holding a second one. A third connection's message
// that must go to the pool is refused as a busy server refuses (close code
// 1013, "try again later", then the close), while the loops keep answering
// the messages they handle themselves, on every connection whose session is
// not waiting on the pool. Once the gate opens the two held messages are
// answered, in order. The account forms do the same on a pool of their own.
// No timing is measured: every wait is a generous deadline.
// "Session" runs on the loop unless the blacklist holds a host name (whose
// match may ask DNS): then it goes to the pool.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "platform/net/worker_pool.h"
#include "server/core/dv_object_list.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/ws_loop.h"
#include "server/players/session/player_execute.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "server/players/stores/blacklist.h"
#include "shared/json_text.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(60);

// Waits (generously) until `Done` holds.
template <class F>
bool Eventually(F Done) {
  const auto until = Steady::now() + kDeadline;
  while (!Done()) {
    if (Steady::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// True when the client side sees the server's end of the socket close.
bool ClosedByServer(int Fd) {
  const auto until = Steady::now() + kDeadline;
  char buf[4096];
  while (Steady::now() < until) {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return true;
  }
  return false;
}

// The gate the "Login" handler waits at, on the pool's thread.
struct TGate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> entered{0};
  void Pass() {
    ++entered;
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return open; });
  }
  void Open() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(FrontBusy, AFullPoolRefusesWithCode1013WhileTheLoopsKeepAnswering) {
  ClearSessionWorld();
  const TServerHooks savedHooks = ServerHooks();
  RegisterPlayerSessionEntryPoints();
  ReplaceFrontWorkersForTest(1, 1);
  auto gate = std::make_shared<TGate>();
  // "Session" and "Login" go to the pool; "Chat" is handled on the loop.
  RegisterPacketDispatcher([gate](TPlayerSession& S, TStringList& Lines, TConnContext&) {
    const std::string r = Lines.Values("Response");
    if (r == "Login") gate->Pass();
    S.QueueAdd(R"({"Command":")" + r + R"(","N":")" + Lines.Values("N") + R"("})");
  });

  constexpr int kConns = 4;
  std::vector<std::unique_ptr<TSocketPair>> pairs;
  std::atomic<int> ended{0};
  for (int i = 0; i < kConns; ++i) {
    pairs.push_back(std::make_unique<TSocketPair>());
    auto ctx = std::make_unique<TConnContext>(*pairs.back()->Server, TListenerKind::lkWS, 1);
    TConnectRec::Create(ctx.get(), "", "10.0.0.9", "", false, false);
    TNetLoops::Shared().Add(pairs.back()->Server.release(), MakeWSLoopClient(std::move(ctx)),
                            [&ended](TNetConnection* c) {
                              delete c;
                              ++ended;
                            });
  }
  auto send = [&](int i, const std::string& response, int n) {
    pairs[static_cast<size_t>(i)]->SendText(R"({"Response":")" + response + R"(","PNum":1,"N":")" +
                                            std::to_string(n) + R"("})");
  };
  auto reply = [&](int i) { return pairs[static_cast<size_t>(i)]->ReadText(60000); };
  auto expected = [](const std::string& command, int n) {
    return R"({"Command":")" + command + R"(","N":")" + std::to_string(n) + R"("})";
  };
  // Every connection gets its session, one at a time (the queue holds one).
  for (int i = 0; i < kConns; ++i) {
    send(i, "Session", i);
    ASSERT_EQ(reply(i), expected("Session", i)) << "connection " << i;
  }
  ASSERT_TRUE(Eventually([] { return FrontWorkers().Load() == 0; }));

  // Connection 0's Login holds the pool's thread, connection 1's waits in
  // its queue.
  send(0, "Login", 10);
  ASSERT_TRUE(Eventually([&] { return gate->entered.load() == 1; }));
  send(1, "Login", 11);
  ASSERT_TRUE(Eventually([] { return FrontWorkers().Load() == 2; }));

  // The pool is full: connection 2's Login is refused as by a busy server.
  send(2, "Login", 12);
  int opcode = 0;
  std::string payload;
  ASSERT_TRUE(pairs[2]->ReadFrame(opcode, payload, 60000));
  EXPECT_EQ(opcode, 8);
  EXPECT_EQ(payload, std::string("\x03\xF5", 2));  // 1013
  EXPECT_TRUE(ClosedByServer(pairs[2]->Client));

  // Meanwhile the loops answer whatever they handle themselves.
  for (int k = 0; k < 5; ++k) {
    send(3, "Chat", 100 + k);
    EXPECT_EQ(reply(3), expected("Chat", 100 + k));
  }
  EXPECT_EQ(gate->entered.load(), 1);
  EXPECT_EQ(FrontWorkers().Load(), 2u);
  // Connection 1 sent nothing more; connection 0's next message waits
  // behind its Login (a session's messages keep their order).
  send(0, "Chat", 20);
  EXPECT_TRUE(pairs[0]->Silent(200));

  gate->Open();
  EXPECT_EQ(reply(0), expected("Login", 10));
  EXPECT_EQ(reply(0), expected("Chat", 20));
  EXPECT_EQ(reply(1), expected("Login", 11));
  EXPECT_EQ(gate->entered.load(), 2);

  for (auto& p : pairs) p->CloseClient();
  EXPECT_TRUE(Eventually([&] { return ended.load() == kConns; }));
  ReplaceFrontWorkersForTest(0, 0);
  ServerHooks() = savedHooks;
  RegisterPacketDispatcher(nullptr);
  PlayerSessions().Clear(true);
  ClearSessionWorld();
}

// The account forms wait for Accounts.db on a pool of their own: with its
// thread held by a Transfer (as by a store another process holds) and its
// queue holding a second, a third connection's form is answered "Server
// error" at once and that connection goes on, while Logins and table
// openings on the front's pool keep answering. Once the store lets go the
// held forms are answered, in order, and the forms' pool is free again.
TEST(FrontBusy, FormsWaitingForTheStoreHoldNoSharedThread) {
  ClearSessionWorld();
  const TServerHooks savedHooks = ServerHooks();
  RegisterPlayerSessionEntryPoints();
  ReplaceFrontWorkersForTest(1, 1);
  ReplaceFormWorkersForTest(1, 1);
  auto gate = std::make_shared<TGate>();
  RegisterPacketDispatcher([gate](TPlayerSession& S, TStringList& Lines, TConnContext&) {
    const std::string r = Lines.Values("Response");
    if (r == "Transfer" || r == "NewAccount") gate->Pass();
    S.QueueAdd(R"({"Command":")" + r + R"(","N":")" + Lines.Values("N") + R"("})");
  });

  constexpr int kConns = 4;
  std::vector<std::unique_ptr<TSocketPair>> pairs;
  std::atomic<int> ended{0};
  for (int i = 0; i < kConns; ++i) {
    pairs.push_back(std::make_unique<TSocketPair>());
    auto ctx = std::make_unique<TConnContext>(*pairs.back()->Server, TListenerKind::lkWS, 1);
    TConnectRec::Create(ctx.get(), "", "10.0.0.9", "", false, false);
    TNetLoops::Shared().Add(pairs.back()->Server.release(), MakeWSLoopClient(std::move(ctx)),
                            [&ended](TNetConnection* c) {
                              delete c;
                              ++ended;
                            });
  }
  int pnum = 1;
  auto send = [&](int i, const std::string& response, int n) {
    pairs[static_cast<size_t>(i)]->SendText(R"({"Response":")" + response + R"(","PNum":)" +
                                            std::to_string(++pnum) + R"(,"N":")" + std::to_string(n) + R"("})");
  };
  auto reply = [&](int i) { return pairs[static_cast<size_t>(i)]->ReadText(60000); };
  auto expected = [](const std::string& command, int n) {
    return R"({"Command":")" + command + R"(","N":")" + std::to_string(n) + R"("})";
  };
  for (int i = 0; i < kConns; ++i) {
    send(i, "Session", i);
    ASSERT_EQ(reply(i), expected("Session", i)) << "connection " << i;
  }

  send(0, "Transfer", 10);
  ASSERT_TRUE(Eventually([&] { return gate->entered.load() == 1; }));
  send(1, "NewAccount", 11);
  ASSERT_TRUE(Eventually([] { return FormWorkers().Load() == 2; }));

  // The forms' queue is full: a third form is refused with a text, and its
  // connection is still served.
  send(2, "Transfer", 12);
  const TStringList refusal = JSONToList(reply(2), false);
  EXPECT_EQ(refusal.Values("Command"), "Message");
  EXPECT_EQ(refusal.Values("Text"), "Server error");
  send(2, "Chat", 13);
  EXPECT_EQ(reply(2), expected("Chat", 13));

  // Logins and table openings go through the front's pool meanwhile, one
  // after another, more of them than its one thread and queue of one hold.
  for (int k = 0; k < 4; ++k) {
    send(3, k % 2 ? "OpenTable" : "Login", 100 + k);
    EXPECT_EQ(reply(3), expected(k % 2 ? "OpenTable" : "Login", 100 + k));
  }
  EXPECT_EQ(gate->entered.load(), 1);

  gate->Open();
  EXPECT_EQ(reply(0), expected("Transfer", 10));
  EXPECT_EQ(reply(1), expected("NewAccount", 11));
  ASSERT_TRUE(Eventually([] { return FormWorkers().Load() == 0; }));
  send(2, "Transfer", 14);  // the pool is free again
  EXPECT_EQ(reply(2), expected("Transfer", 14));

  for (auto& p : pairs) p->CloseClient();
  EXPECT_TRUE(Eventually([&] { return ended.load() == kConns; }));
  ReplaceFrontWorkersForTest(0, 0);
  ReplaceFormWorkersForTest(0, 0);
  ServerHooks() = savedHooks;
  RegisterPacketDispatcher(nullptr);
  PlayerSessions().Clear(true);
  ClearSessionWorld();
}

// One address's connections hold at most kFormsPerAddress places among the
// waiting forms: its next form is refused with a text, another address's
// still waits its turn, and every waiting form is answered once the store
// lets go. An address counts as its client: an IPv6 one by its /64, an
// IPv4-mapped one as the IPv4 address.
TEST(FrontBusy, OneAddressHoldsAShareOfTheWaitingFormsOnly) {
  struct TCase {
    const char* holder;  // the address whose connections take the share
    const char* other;
    bool shared;  // whether `other` counts as the same client
  };
  const TCase cases[] = {
      {"10.0.0.7", "10.0.0.8", false},
      {"2001:db8:1:2::7", "2001:db8:1:2:ffff:ffff:ffff:8", true},
      {"2001:db8:1:2::7", "2001:db8:1:3::7", false},
      {"::ffff:10.0.0.7", "10.0.0.7", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " and " + c.other);
    ClearSessionWorld();
    const TServerHooks savedHooks = ServerHooks();
    RegisterPlayerSessionEntryPoints();
    ReplaceFormWorkersForTest(1, 64);
    auto gate = std::make_shared<TGate>();
    RegisterPacketDispatcher([gate](TPlayerSession& S, TStringList& Lines, TConnContext&) {
      const std::string r = Lines.Values("Response");
      if (r == "ResetPassword") gate->Pass();
      S.QueueAdd(R"({"Command":")" + r + R"(","N":")" + Lines.Values("N") + R"("})");
    });
    constexpr int kConns = kFormsPerAddress + 2;  // the last one from the other address
    std::vector<std::unique_ptr<TSocketPair>> pairs;
    std::atomic<int> ended{0};
    for (int i = 0; i < kConns; ++i) {
      pairs.push_back(std::make_unique<TSocketPair>());
      auto ctx = std::make_unique<TConnContext>(*pairs.back()->Server, TListenerKind::lkWS, 1);
      TConnectRec::Create(ctx.get(), "", i + 1 < kConns ? c.holder : c.other, "", false, false);
      TNetLoops::Shared().Add(pairs.back()->Server.release(), MakeWSLoopClient(std::move(ctx)),
                              [&ended](TNetConnection* conn) {
                                delete conn;
                                ++ended;
                              });
    }
    auto send = [&](int i, const std::string& response, int pnum) {
      pairs[static_cast<size_t>(i)]->SendText(R"({"Response":")" + response + R"(","PNum":)" +
                                              std::to_string(pnum) + R"(,"N":")" + std::to_string(i) + R"("})");
    };
    auto reply = [&](int i) { return JSONToList(pairs[static_cast<size_t>(i)]->ReadText(60000), false); };
    auto refused = [&](int i) {
      const TStringList r = reply(i);
      EXPECT_EQ(r.Values("Command"), "Message") << i;
      EXPECT_EQ(r.Values("Text"), "Server error") << i;
    };
    for (int i = 0; i < kConns; ++i) {
      send(i, "Session", 1);
      ASSERT_EQ(reply(i).Values("Command"), "Session") << i;
    }
    for (int i = 0; i < kFormsPerAddress; ++i) send(i, "ResetPassword", 2);
    ASSERT_TRUE(Eventually([] { return FormWorkers().Load() == static_cast<size_t>(kFormsPerAddress); }));
    send(kFormsPerAddress, "ResetPassword", 2);  // the address's share is taken
    refused(kFormsPerAddress);
    send(kConns - 1, "ResetPassword", 2);
    if (c.shared) {
      refused(kConns - 1);  // the same client: its share is taken
    } else {
      // Another client waits its turn.
      ASSERT_TRUE(
          Eventually([] { return FormWorkers().Load() == static_cast<size_t>(kFormsPerAddress) + 1; }));
    }
    gate->Open();
    for (int i = 0; i < kConns; ++i) {
      if (i == kFormsPerAddress || (c.shared && i == kConns - 1)) continue;
      const TStringList r = reply(i);
      EXPECT_EQ(r.Values("Command"), "ResetPassword") << i;
      EXPECT_EQ(r.Values("N"), std::to_string(i));
    }
    ASSERT_TRUE(Eventually([] { return FormWorkers().Load() == 0; }));
    send(kConns - 1, "ResetPassword", 3);  // the share is free again
    EXPECT_EQ(reply(kConns - 1).Values("Command"), "ResetPassword");

    for (auto& p : pairs) p->CloseClient();
    EXPECT_TRUE(Eventually([&] { return ended.load() == kConns; }));
    ReplaceFormWorkersForTest(0, 0);
    ServerHooks() = savedHooks;
    RegisterPacketDispatcher(nullptr);
    PlayerSessions().Clear(true);
    ClearSessionWorld();
  }
}

// Where each connection's "Session" ran, with and without a host name in
// the blacklist.
TEST(FrontBusy, SessionGoesToThePoolOnlyForAHostNameInTheBlacklist) {
  ClearSessionWorld();
  const TServerHooks savedHooks = ServerHooks();
  RegisterPlayerSessionEntryPoints();
  std::mutex mu;
  std::vector<std::string> where;
  RegisterPacketDispatcher([&](TPlayerSession& S, TStringList&, TConnContext&) {
    {
      std::lock_guard lock(mu);
      where.push_back(TNetLoops::OnLoopThread() ? "loop" : "pool");
    }
    S.QueueAdd(R"({"Command":"Session"})");
  });
  std::atomic<int> ended{0};
  auto session = [&] {
    TSocketPair pair;
    auto ctx = std::make_unique<TConnContext>(*pair.Server, TListenerKind::lkWS, 1);
    TConnectRec::Create(ctx.get(), "", "10.0.0.9", "", false, false);
    TNetLoops::Shared().Add(pair.Server.release(), MakeWSLoopClient(std::move(ctx)), [&ended](TNetConnection* c) {
      delete c;
      ++ended;
    });
    pair.SendText(R"({"Response":"Session","PNum":1})");
    EXPECT_EQ(pair.ReadText(60000), R"({"Command":"Session"})");
  };
  struct TCase {
    const char* ip;
    const char* where;
  };
  const TCase cases[] = {{"", "loop"}, {"192.0.2.*", "loop"}, {"2001:db8::1", "loop"}, {"blocked.example", "pool"}};
  std::vector<std::string> expected;
  for (const TCase& c : cases) {
    expected.push_back(c.where);
    BlacklistEntries.Clear(true);
    if (*c.ip) BlacklistEntries.AddKeyObject("1", new TBlacklistData("1", "", "", c.ip, "", "All", ""));
    session();
  }
  EXPECT_TRUE(Eventually([&] { return ended.load() == 4; }));
  EXPECT_EQ(where, expected);
  BlacklistEntries.Clear(true);
  ServerHooks() = savedHooks;
  RegisterPacketDispatcher(nullptr);
  PlayerSessions().Clear(true);
  ClearSessionWorld();
}

}  // namespace

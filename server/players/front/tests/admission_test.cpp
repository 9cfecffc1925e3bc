// Proves connection admission: the server-wide and per-address limits for
// HTTP and WebSocket with their result codes, the whitelist, the refusal
// counts and report lines, the idle sweep (shut down, counted, removed once),
// admin connections counted at their own quota until their login, and that
// admin records are never swept; at a full door the oldest stranger (no
// session, no login) of the address that opened most at that door gives way
// to a newcomer, whatever the number of addresses strangers spread over,
// whitelisted addresses are not counted at the admin quota, and IPv6
// addresses count by their /64.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/connection.h"
#include "server/core/clock.h"
#include "server/core/server_hooks.h"
#include "server/core/timer_threads.h"
#include "server/core/event_log.h"
#include "server/core/settings_table.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/connection_context.h"

namespace {

struct Conn {
  Conn() {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv);
    net = std::make_unique<TNetConnection>(sv[0], "10.0.0.1", 1, "10.0.0.2", 2);
    peer = sv[1];
    ctx = std::make_unique<TConnContext>(*net, TListenerKind::lkWS, 8080);
  }
  ~Conn() {
    ctx.reset();
    ::close(peer);
  }
  std::unique_ptr<TNetConnection> net;
  std::unique_ptr<TConnContext> ctx;
  int peer;
};

// The doors remember openings for a minute or two: every test starts a few
// minutes after the last one, on a clock that only moves forward.
TManualClock& DoorClock() {
  static TManualClock clock;
  return clock;
}

class AdmissionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    DoorClock().Advance(3 * TDoorGiveWays::kDoorPeriodMs);
    for (TSysVar* v : {&Setting::MaxHTTPConnections, &Setting::MaxHTTPConnectionsIP, &Setting::MaxWSConnections,
                       &Setting::MaxWSConnectionsIP, &Setting::ConnectionSweep})
      v->SetsValue("0");
    Setting::MaxWhitelist.SetsValue("");
    Setting::AdminWhitelist.SetsValue("");
    ConnectData.ClearHTTPRejects();
    ConnectData.ClearTCPRejects();
  }
  TScopedClock clock_{&DoorClock()};
};

}  // namespace

TEST_F(AdmissionTest, AllLimitsOffAdmitsAndRecordsEveryone) {
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 20; ++i) {
    conns.push_back(std::make_unique<Conn>());
    EXPECT_EQ(ConnectData.AddTCP(conns.back()->ctx.get(), "", "1.2.3.4", ""), 0);
    ASSERT_NE(conns.back()->ctx->Data, nullptr);
  }
  EXPECT_EQ(ConnectData.TCPCount(), 20);
  conns.clear();
  EXPECT_EQ(ConnectData.TCPCount(), 0);
}

TEST_F(AdmissionTest, ServerAndPerAddressLimits) {
  struct Case {
    bool http;
    int maxAll, maxIP;
    std::vector<const char*> ips;
    std::vector<int> want;
  } cases[] = {
      {true, 2, 0, {"a", "b", "c"}, {0, 0, 1}},
      {false, 2, 0, {"a", "b", "c"}, {0, 0, 1}},
      {false, 0, 2, {"a", "a", "a", "b"}, {0, 0, 2, 0}},
      {true, 0, 1, {"a", "a", "b"}, {0, 2, 0}},
      {false, 3, 1, {"a", "a", "b", "c", "d"}, {0, 2, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    Reset();
    (c.http ? Setting::MaxHTTPConnections : Setting::MaxWSConnections).SetiValue(c.maxAll);
    (c.http ? Setting::MaxHTTPConnectionsIP : Setting::MaxWSConnectionsIP).SetiValue(c.maxIP);
    std::vector<std::unique_ptr<Conn>> conns;
    int refused = 0;
    for (size_t i = 0; i < c.ips.size(); ++i) {
      conns.push_back(std::make_unique<Conn>());
      int r = c.http ? ConnectData.AddHTTP(conns.back()->ctx.get(), c.ips[i])
                     : ConnectData.AddTCP(conns.back()->ctx.get(), "", c.ips[i], "");
      EXPECT_EQ(r, c.want[i]) << "case " << (&c - cases) << " connection " << i;
      EXPECT_EQ(conns.back()->ctx->Data != nullptr, r == 0);
      // Players with a session: none of them gives way to a newcomer.
      if (r == 0) conns.back()->ctx->Data->Identified = true;
      if (r != 0) ++refused;
    }
    EXPECT_EQ(c.http ? ConnectData.ClearHTTPRejects() : ConnectData.ClearTCPRejects(), refused);
    EXPECT_EQ(c.http ? ConnectData.ClearHTTPRejects() : ConnectData.ClearTCPRejects(), 0);
  }
}

TEST_F(AdmissionTest, WhitelistedAddressPassesBothLimits) {
  Setting::MaxWSConnections.SetiValue(1);
  Setting::MaxWSConnectionsIP.SetiValue(1);
  Setting::MaxWhitelist.SetsValue("192.168.*.*, 10.1.1.1");
  Conn a, b, c, d;
  EXPECT_EQ(ConnectData.AddTCP(a.ctx.get(), "", "8.8.8.8", ""), 0);
  EXPECT_EQ(ConnectData.AddTCP(b.ctx.get(), "", "192.168.5.6", ""), 0);
  EXPECT_EQ(ConnectData.AddTCP(c.ctx.get(), "", "10.1.1.1", ""), 0);
  for (Conn* p : {&a, &b, &c}) p->ctx->Data->Identified = true;  // players: they give way to nobody
  EXPECT_EQ(ConnectData.AddTCP(d.ctx.get(), "", "8.8.4.4", ""), 1);
  EXPECT_TRUE(ConnectData.IsWhitelisted("192.168.0.1"));
  EXPECT_FALSE(ConnectData.IsWhitelisted("192.169.0.1"));
}

TEST_F(AdmissionTest, AdminRecordsAreNeitherCountedNorSwept) {
  Setting::MaxWSConnections.SetiValue(1);
  Conn admin, player;
  TConnectRec::Create(admin.ctx.get(), "", "1.1.1.1", "", false, true);
  EXPECT_EQ(ConnectData.TCPCount(), 0);
  EXPECT_EQ(ConnectData.AddTCP(player.ctx.get(), "", "1.1.1.1", ""), 0);
  Setting::ConnectionSweep.SetiValue(2);
  admin.ctx->Data->LastTick -= 10 * 60000;
  EXPECT_EQ(ConnectData.KillIdleTCP(), 0);
  EXPECT_FALSE(admin.ctx->Data->Killed);
}

// Before its login an admin connection counts at its address's limit and at
// the admin quota, never at MaxWSConnections; once logged in at nothing.
TEST_F(AdmissionTest, AdminConnectionsCountAtTheirOwnQuotaUntilTheirLogin) {
  Setting::MaxWSConnections.SetiValue(2);
  Conn players[2], extra;
  for (auto& p : players) {
    ASSERT_EQ(ConnectData.AddTCP(p.ctx.get(), "", "9.9.9.9", ""), 0);
    p.ctx->Data->Identified = true;
  }
  EXPECT_EQ(ConnectData.AddTCP(extra.ctx.get(), "", "9.9.9.8", ""), 1);  // full of players
  // One address holds at most kAdminPreLoginPerIP of the admin path ...
  std::vector<std::unique_ptr<Conn>> admins;
  auto admin = [&](const std::string& ip) {
    admins.push_back(std::make_unique<Conn>());
    return ConnectData.AddTCP(admins.back()->ctx.get(), "", ip, "", true);
  };
  for (int i = 0; i < kAdminPreLoginPerIP; ++i) EXPECT_EQ(admin("1.0.0.1"), 0) << i;
  EXPECT_EQ(admin("1.0.0.1"), 2);
  // ... and all of them at most kAdminPreLoginMax.
  int admitted = kAdminPreLoginPerIP;
  for (int a = 2; admitted < kAdminPreLoginMax; ++a)
    for (int i = 0; i < kAdminPreLoginPerIP && admitted < kAdminPreLoginMax; ++i, ++admitted)
      ASSERT_EQ(admin("1.0.0." + std::to_string(a)), 0);
  // A console that logs in leaves the counts: another one may come without
  // anybody giving way.
  ConnectData.AdminLoggedIn(admins.front()->ctx.get());
  EXPECT_EQ(admin("1.0.0.99"), 0);
  for (const auto& a : admins) EXPECT_TRUE(a->ctx->Data == nullptr || !a->ctx->Data->Evicted);
  // Its address's own limit holds for admin connections too.
  ConnectData.AdminLoggedIn(admins[1]->ctx.get());
  Setting::MaxWSConnectionsIP.SetiValue(2);
  EXPECT_EQ(admin("9.9.9.9"), 2);
  // A logged-in console, a player's record or none: AdminLoggedIn changes
  // nothing else.
  const int before = ConnectData.TCPCount();
  ConnectData.AdminLoggedIn(admins.front()->ctx.get());
  ConnectData.AdminLoggedIn(players[0].ctx.get());
  ConnectData.AdminLoggedIn(nullptr);
  EXPECT_EQ(ConnectData.TCPCount(), before);
  // Gone on its end, a logged-in console's record is not removed twice.
  admins.erase(admins.begin());
  EXPECT_EQ(ConnectData.TCPCount(), before);
}

TEST_F(AdmissionTest, SweepShutsIdleConnectionsDownOnceAndReports) {
  Conn idle, busy, web;
  ASSERT_EQ(ConnectData.AddTCP(idle.ctx.get(), "", "1.1.1.1", ""), 0);
  ASSERT_EQ(ConnectData.AddTCP(busy.ctx.get(), "", "1.1.1.2", ""), 0);
  ASSERT_EQ(ConnectData.AddHTTP(web.ctx.get(), "1.1.1.3"), 0);
  idle.ctx->Data->LastTick -= 2 * 60000 + 1;
  busy.ctx->Data->LastTick -= 2 * 60000 + 1;
  web.ctx->Data->LastTick -= 2 * 60000 + 1;
  EXPECT_EQ(ConnectData.KillIdleTCP(), 0) << "sweep off while ConnectionSweep is 0";
  Setting::ConnectionSweep.SetiValue(2);
  ConnectData.TickTCP(busy.ctx.get());
  LogData.ClearEventLog();
  ServerHooks().SweepConnections = [] { return ConnectData.Sweep(); };
  SweepConnections();  // the timer's job
  ServerHooks().SweepConnections = nullptr;
  EXPECT_TRUE(idle.ctx->Data->Killed);
  EXPECT_FALSE(busy.ctx->Data->Killed);
  EXPECT_TRUE(web.ctx->Data->Killed);
  EXPECT_EQ(ConnectData.TCPCount(), 1);
  EXPECT_EQ(ConnectData.HTTPCount(), 0);
  // The owner sees the shutdown as a close.
  EXPECT_EQ(idle.net->Fill(100), -1);
  std::string events;
  for (int i = 0; i < LogData.EventCount(); ++i) events += LogData.GetEvent(i) + "\n";
  EXPECT_NE(events.find("|Connect|HTTP port sweeps: 1\n"), std::string::npos) << events;
  EXPECT_NE(events.find("|Connect|WS port sweeps: 1\n"), std::string::npos) << events;
  // A killed record leaves the list once; freeing it later removes nothing else.
  idle.ctx->Data.reset();
  EXPECT_EQ(ConnectData.TCPCount(), 1);
}

// A message's tick refreshes its record only while the record is listed, and
// only through its own list's tick: a swept record stays swept, an admin
// record (never listed) is never refreshed, and an HTTP tick leaves a
// WebSocket record alone.
TEST_F(AdmissionTest, ATickReachesOnlyARecordListedInItsOwnList) {
  Conn ws, swept, admin;
  ASSERT_EQ(ConnectData.AddTCP(ws.ctx.get(), "", "1.1.1.1", ""), 0);
  ASSERT_EQ(ConnectData.AddTCP(swept.ctx.get(), "", "1.1.1.2", ""), 0);
  TConnectRec::Create(admin.ctx.get(), "", "1.1.1.3", "", false, true);
  Setting::ConnectionSweep.SetiValue(2);
  swept.ctx->Data->LastTick -= 2 * 60000 + 1;
  ASSERT_EQ(ConnectData.KillIdleTCP(), 1);
  const uint32_t old = 12345;
  struct Case {
    const char* what;
    Conn* conn;
    bool http;
    bool refreshed;
  } cases[] = {
      {"listed WebSocket record, WebSocket tick", &ws, false, true},
      {"listed WebSocket record, HTTP tick", &ws, true, false},
      {"swept record", &swept, false, false},
      {"admin record", &admin, false, false},
  };
  for (const Case& c : cases) {
    c.conn->ctx->Data->LastTick = old;
    if (c.http) ConnectData.TickHTTP(c.conn->ctx.get());
    else ConnectData.TickTCP(c.conn->ctx.get());
    EXPECT_EQ(c.conn->ctx->Data->LastTick != old, c.refreshed) << c.what;
  }
  EXPECT_EQ(ConnectData.TCPCount(), 1);
  swept.ctx->Data.reset();  // a swept record's end removes nothing else
  EXPECT_EQ(ConnectData.TCPCount(), 1);
}

// A full door refuses no newcomer while strangers hold it: at a full
// MaxWSConnections the oldest connection without a session, of the address
// holding most of those, gives way (out of the counts at once, woken,
// counted as a refusal); a door full of players refuses as before, and the
// per-address limit still refuses the newcomer's own address.
TEST_F(AdmissionTest, AFullPlayerDoorMakesTheOldestStrangerOfTheTopAddressGiveWay) {
  struct Case {
    const char* what;
    int maxAll, maxIP;
    std::vector<const char*> held;   // in arrival order
    std::vector<bool> identified;    // a session bound
    const char* newcomer;
    int want;
    int victim;  // index into held, -1 none
  } cases[] = {
      {"top address's oldest", 4, 0, {"b", "a", "a", "c"}, {false, false, false, false}, "d", 0, 1},
      {"the only stranger", 4, 0, {"a", "a", "a", "b"}, {true, true, true, false}, "d", 0, 3},
      {"equal holders: the older", 3, 0, {"a", "b", "c"}, {false, false, false}, "d", 0, 0},
      {"full of players", 3, 0, {"a", "b", "c"}, {true, true, true}, "d", 1, -1},
      {"own address at its limit", 3, 2, {"a", "a", "b"}, {false, false, false}, "a", 2, -1},
      {"a /64 is one address", 4, 0, {"2001:db8::1", "9.9.9.9", "2001:db8::2", "8.8.8.8"},
       {false, false, false, false}, "d", 0, 0},
  };
  for (const auto& c : cases) {
    Reset();
    Setting::MaxWSConnections.SetiValue(c.maxAll);
    Setting::MaxWSConnectionsIP.SetiValue(c.maxIP);
    std::vector<std::unique_ptr<Conn>> conns;
    for (size_t i = 0; i < c.held.size(); ++i) {
      conns.push_back(std::make_unique<Conn>());
      conns.back()->net->EnableWake();
      ASSERT_EQ(ConnectData.AddTCP(conns.back()->ctx.get(), "", c.held[i], ""), 0) << c.what;
      conns.back()->ctx->Data->Identified = c.identified[i];
    }
    Conn newcomer;
    EXPECT_EQ(ConnectData.AddTCP(newcomer.ctx.get(), "", c.newcomer, ""), c.want) << c.what;
    for (size_t i = 0; i < conns.size(); ++i) {
      const bool gone = static_cast<int>(i) == c.victim;
      EXPECT_EQ(conns[i]->ctx->Data->Evicted.load(), gone) << c.what << " " << i;
      EXPECT_EQ(conns[i]->net->TakeWake(), gone) << c.what << " " << i;
    }
    EXPECT_EQ(ConnectData.TCPCount(), static_cast<int>(c.held.size()) - (c.victim >= 0) + (c.want == 0)) << c.what;
    EXPECT_EQ(ConnectData.ClearTCPRejects(), 1) << c.what;  // the victim's refusal, or the newcomer's
    // The evicted record leaves nothing behind when its connection ends.
    conns.clear();
    EXPECT_EQ(ConnectData.TCPCount(), c.want == 0 ? 1 : 0) << c.what;
  }
}

// Four addresses holding the whole admin quota, reopening whenever they are
// closed: the operator from another address gets in every time, and once
// in he is never the one to give way while an address holds more than one.
TEST_F(AdmissionTest, StrangersHoldingTheAdminQuotaGiveWayToTheOperator) {
  struct Held {
    std::unique_ptr<Conn> conn;
    std::string ip;
  };
  std::vector<Held> held;
  auto admin = [](Conn& c, const std::string& ip) { return ConnectData.AddTCP(c.ctx.get(), "", ip, "", true); };
  auto open = [&](const std::string& ip) {
    held.push_back({std::make_unique<Conn>(), ip});
    return admin(*held.back().conn, ip);
  };
  for (int a = 2; a <= 5; ++a)
    for (int i = 0; i < kAdminPreLoginPerIP; ++i) ASSERT_EQ(open("127.0.0." + std::to_string(a)), 0);
  for (int round = 0; round < 20; ++round) {
    Conn operatorConn;
    ASSERT_EQ(admin(operatorConn, "127.0.0.1"), 0) << round;
    // The attacker reopens, from its address, each connection closed.
    for (int k = 0; k < 10; ++k) {
      auto gone = std::find_if(held.begin(), held.end(), [](const Held& h) { return h.conn->ctx->Data->Evicted.load(); });
      if (gone == held.end()) break;
      const std::string ip = gone->ip;
      held.erase(gone);
      EXPECT_EQ(open(ip), 0) << round << " " << k;
    }
    EXPECT_FALSE(operatorConn.ctx->Data->Evicted) << round;
    ConnectData.AdminLoggedIn(operatorConn.ctx.get());
  }
  // Never more than the quota before a login.
  int listed = 0;
  for (const auto& h : held) listed += !h.conn->ctx->Data->Evicted.load();
  EXPECT_LE(listed, kAdminPreLoginMax);
  EXPECT_GE(listed, kAdminPreLoginMax - 1);
}

// An address on the admin whitelist or the connection whitelist is not
// counted at the admin quota: it neither waits for a slot nor takes one.
TEST_F(AdmissionTest, WhitelistedAdminAddressesAreNotCountedAtTheQuota) {
  std::vector<std::unique_ptr<Conn>> held;
  for (int i = 0; i < kAdminPreLoginMax; ++i) {
    held.push_back(std::make_unique<Conn>());
    ASSERT_EQ(ConnectData.AddTCP(held.back()->ctx.get(), "", "10.0." + std::to_string(i / 8) + ".1", "", true), 0);
  }
  Setting::AdminWhitelist.SetsValue("192.168.1.*, 10.9.9.9");
  Setting::MaxWhitelist.SetsValue("172.16.0.5");
  struct Case {
    const char* ip;
    const char* proxy;
    bool exempt;
  } cases[] = {
      {"192.168.1.20", "", true}, {"10.9.9.9", "", true}, {"172.16.0.5", "", true},
      {"192.168.1.20", "8.8.8.8", false},  // named through a proxy that is on no list
      {"192.168.1.20", "10.9.9.9", true},
  };
  for (const auto& c : cases) {
    // Twice the per-address quota from one listed address: all of them in.
    std::vector<std::unique_ptr<Conn>> mine;
    for (int i = 0; i < (c.exempt ? 2 * kAdminPreLoginPerIP : 1); ++i) {
      mine.push_back(std::make_unique<Conn>());
      EXPECT_EQ(ConnectData.AddTCP(mine.back()->ctx.get(), "", c.ip, c.proxy, true), 0) << c.ip;
    }
    int evicted = 0;
    for (const auto& h : held) evicted += h->ctx->Data->Evicted.load();
    EXPECT_EQ(evicted, c.exempt ? 0 : 1) << c.ip << " via " << c.proxy;
    mine.clear();
    std::erase_if(held, [](const std::unique_ptr<Conn>& h) { return h->ctx->Data->Evicted.load(); });
    while (static_cast<int>(held.size()) < kAdminPreLoginMax) {
      held.push_back(std::make_unique<Conn>());
      ASSERT_EQ(ConnectData.AddTCP(held.back()->ctx.get(), "", "10.0.9.1", "", true), 0);
    }
  }
}

// Every per-address limit counts an IPv6 client by its /64.
TEST_F(AdmissionTest, PerAddressLimitsCountAnIPv6ClientByItsSlash64) {
  Setting::MaxWSConnectionsIP.SetiValue(2);
  Setting::MaxHTTPConnectionsIP.SetiValue(1);
  Conn a, b, c, d, h1, h2, h3;
  EXPECT_EQ(ConnectData.AddTCP(a.ctx.get(), "", "2001:db8:5:6::1", ""), 0);
  EXPECT_EQ(ConnectData.AddTCP(b.ctx.get(), "", "2001:db8:5:6:a::2", ""), 0);
  EXPECT_EQ(ConnectData.AddTCP(c.ctx.get(), "", "2001:db8:5:6:ffff::3", ""), 2);
  EXPECT_EQ(ConnectData.AddTCP(d.ctx.get(), "", "2001:db8:5:7::1", ""), 0);
  EXPECT_EQ(ConnectData.AddHTTP(h1.ctx.get(), "2001:db8:5:6::1"), 0);
  EXPECT_EQ(ConnectData.AddHTTP(h2.ctx.get(), "2001:db8:5:6::2"), 2);
  EXPECT_EQ(ConnectData.AddHTTP(h3.ctx.get(), "10.0.0.1"), 0);
  // The admin path's own per-address quota too.
  std::vector<std::unique_ptr<Conn>> admins;
  Setting::MaxWSConnectionsIP.SetiValue(0);
  for (int i = 0; i < kAdminPreLoginPerIP; ++i) {
    admins.push_back(std::make_unique<Conn>());
    EXPECT_EQ(ConnectData.AddTCP(admins.back()->ctx.get(), "", "2001:db8:9:9::" + std::to_string(i + 1), "", true), 0);
  }
  admins.push_back(std::make_unique<Conn>());
  EXPECT_EQ(ConnectData.AddTCP(admins.back()->ctx.get(), "", "2001:db8:9:9::abcd", "", true), 2);
}

// What gave way at a door counts for its address for one to two minutes:
// the current and the previous period, then nothing. The table keeps at most
// kDoorMaxKeys addresses: stale ones make room once a period, and an address
// beyond that is not counted.
TEST(DoorGiveWaysTest, AnAddressCountsWhatGaveWayInTheLastOneToTwoPeriods) {
  constexpr int64_t P = TDoorGiveWays::kDoorPeriodMs;
  const int64_t t0 = 1000 * P;  // the start of a period
  TDoorGiveWays door;
  for (int i = 0; i < 3; ++i) door.Add("a", t0 + 10);
  door.Add("b", t0 + P - 1);
  struct Case {
    int64_t at;
    uint32_t a, b;
  } cases[] = {{t0 + 20, 3, 1}, {t0 + P, 3, 1}, {t0 + 2 * P - 1, 3, 1}, {t0 + 2 * P, 0, 0}, {t0 - P, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(door.Recent("a", c.at), c.a) << c.at - t0;
    EXPECT_EQ(door.Recent("b", c.at), c.b) << c.at - t0;
  }
  // A new period keeps the last one's count beside its own.
  door.Add("a", t0 + P + 5);
  EXPECT_EQ(door.Recent("a", t0 + P + 5), 4u);
  EXPECT_EQ(door.Recent("a", t0 + 2 * P), 1u);
  door.Add("a", t0 + 3 * P);  // after a silent period: this one only
  EXPECT_EQ(door.Recent("a", t0 + 3 * P), 1u);

  TDoorGiveWays full;
  for (size_t i = 0; i < TDoorGiveWays::kDoorMaxKeys; ++i) full.Add("k" + std::to_string(i), t0);
  full.Add("late", t0 + 1);
  EXPECT_EQ(full.Recent("late", t0 + 1), 0u);
  EXPECT_EQ(full.Recent("k1", t0 + 1), 1u);
  full.Add("k1", t0 + 2 * P);
  full.Add("later", t0 + 2 * P + 1);  // the stale ones went to make room
  EXPECT_EQ(full.Recent("later", t0 + 2 * P + 1), 1u);
  EXPECT_EQ(full.Keys(), 2u);
}

// Strangers with one socket on each of `addresses` addresses (127.0.1.10
// and up) at the admin quota or at MaxWSConnections, each socket reopened
// `reopenMs` after the door closed it (-1: never). Each opening takes them
// 2 ms (500 a second); when nobody is due, time runs on in 5 ms steps.
class TCrowd {
 public:
  TCrowd(bool admin, int addresses, int reopenMs) : admin_(admin), reopenMs_(reopenMs) {
    for (int a = 0; a < addresses; ++a)
      strangers_.push_back({"127.0." + std::to_string(1 + a / 200) + "." + std::to_string(10 + a % 200), nullptr, 0});
  }
  ~TCrowd() { strangers_.clear(); }
  int Open(Conn& conn, const std::string& ip) {
    conn.net->EnableWake();
    return ConnectData.AddTCP(conn.ctx.get(), "", ip, "", admin_);
  }
  // Runs the strangers for `ms`, or until `watched` gave way.
  void Run(int ms, const Conn* watched = nullptr) {
    const int64_t end = DoorClock().NowMs() + ms;
    while (DoorClock().NowMs() < end && !(watched && watched->ctx->Data->Evicted.load())) {
      bool any = false;
      for (Stranger& s : strangers_) {
        const int64_t now = DoorClock().NowMs();
        if (s.conn && s.conn->ctx->Data->Evicted.load()) {
          s.conn.reset();
          s.reopenAt = reopenMs_ < 0 ? INT64_MAX : now + reopenMs_;
        }
        if (!s.conn && now >= s.reopenAt) {
          s.conn = std::make_unique<Conn>();
          ASSERT_EQ(Open(*s.conn, s.ip), 0);
          ++opened;
          any = true;
          DoorClock().Advance(2);
        }
      }
      if (!any) DoorClock().Advance(5);
    }
  }
  int opened = 0;

 private:
  struct Stranger {
    std::string ip;
    std::unique_ptr<Conn> conn;
    int64_t reopenAt;
  };
  bool admin_;
  int reopenMs_;
  std::vector<Stranger> strangers_;
};

// Strangers with one socket on each of many addresses, reopening each one
// closed (at once or a second later), hold the admin quota or a full
// MaxWSConnections: a newcomer who then waits without a word for 4 s (an
// operator reading the console's form, a player before his session) is
// never the one to give way, whatever the number of addresses, since a
// reopened socket comes from an address that gave way before; nor when he
// reloaded his page a few times first, while strangers that got in early sit
// on. Strangers who never reopen give way oldest first, so the newcomer gets
// in beside them too.
TEST_F(AdmissionTest, StrangersOnManyAddressesGiveWayToAWaitingNewcomerWhateverTheirNumber) {
  struct Case {
    const char* what;
    bool admin;
    int addresses;
    int reopenMs;
  } cases[] = {
      {"console, 48 addresses, at once", true, 48, 0},
      {"console, 48 addresses, after 1 s", true, 48, 1000},
      {"console, 250 addresses, at once", true, 250, 0},
      {"console, 250 addresses, after 1 s", true, 250, 1000},
      {"console, 33 addresses, after 5 s", true, 33, 5000},
      {"console, 48 addresses that never reopen", true, 48, -1},
      {"player, 48 addresses, at once", false, 48, 0},
      {"player, 250 addresses, after 1 s", false, 250, 1000},
  };
  for (const Case& c : cases) {
    Reset();
    if (!c.admin) Setting::MaxWSConnections.SetiValue(32);
    TCrowd crowd(c.admin, c.addresses, c.reopenMs);
    crowd.Run(2000);  // the door is full and churning
    for (int round = 0; round < 2; ++round) {
      for (int reload = 0; reload < 3; ++reload) {
        Conn page;
        ASSERT_EQ(crowd.Open(page, "127.0.0.1"), 0) << c.what;
      }
      Conn newcomer;
      ASSERT_EQ(crowd.Open(newcomer, "127.0.0.1"), 0) << c.what;
      const int before = crowd.opened;
      crowd.Run(4000, &newcomer);
      EXPECT_FALSE(newcomer.ctx->Data->Evicted.load())
          << c.what << " round " << round << " after " << crowd.opened - before << " openings";
      if (c.admin) ConnectData.AdminLoggedIn(newcomer.ctx.get());
      else newcomer.ctx->Data->Identified = true;
      if (c.reopenMs >= 0) {
        EXPECT_GT(crowd.opened - before, 0) << c.what;
      }
    }
  }
  EXPECT_EQ(ConnectData.TCPCount(), 0);
}

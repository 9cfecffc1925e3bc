// Concurrency model: each connection belongs to its own thread, which reads;
// other threads write to it (a session's sender, a kill message), wake it,
// and the listener shuts it down at deactivation. This test runs all of that
// at once over plain and TLS connections: under ThreadSanitizer it proves that
// writes are serialised, TLS calls never overlap, and Deactivate waits for
// every connection thread without touching freed connections. A second case
// has other threads write and wake while the owner closes: after the close
// no byte and no wake-up reaches the descriptor numbers, which the test
// reuses at once for new sockets whose peers must receive nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "platform/net/listener.h"
#include "platform/net/tests/discard_input.h"
#include "platform/net/tls_context.h"
#include "tests/support/loopback.h"

namespace fs = std::filesystem;

namespace {

// The owner reads until the peer closes; a helper thread writes 50 messages
// and wakes the owner between them.
void Serve(TNetConnection& c) {
  if (c.WantsTLS() && !c.StartTLS(5000)) return;
  c.EnableWake();
  std::thread writer([&c] {
    for (int i = 0; i < 50; ++i) {
      c.Write("message\n");
      c.Wake();
    }
  });
  for (;;) {
    TNetWait w = c.WaitEvent(2000);
    if (w == TNetWait::Closed || w == TNetWait::Timeout) break;
    if (w == TNetWait::Readable && c.Fill(0) < 0) break;
    c.Consume(c.Buffered().size());
  }
  writer.join();
}

TEST(NetConcurrency, WritesAndWakesAfterCloseNeverReachAReusedDescriptor) {
  for (int round = 0; round < 20; ++round) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    auto conn = std::make_unique<TNetConnection>(sv[0], "peer", 1, "local", 2);
    ASSERT_TRUE(conn->EnableWake());
    std::atomic<bool> closed{false}, stop{false};
    std::atomic<int> writesAfterClose{0};
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t)
      others.emplace_back([&] {
        while (!stop.load()) {
          const bool wasClosed = closed.load();
          if (conn->Write("x", 50) && wasClosed) ++writesAfterClose;
          conn->Wake();
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    conn->Close();
    closed = true;
    // Reuse the freed numbers at once: two new socket pairs.
    int a[2], b[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, a), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, b), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (auto& t : others) t.join();
    EXPECT_EQ(writesAfterClose.load(), 0);
    char buf[64];
    for (int fd : {a[1], a[0], b[1], b[0]}) EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), -1) << "round " << round;
    EXPECT_FALSE(conn->Write("late"));
    conn->Wake();  // nothing: closed, and the owner waits no more
    conn.reset();
    for (int fd : {a[0], a[1], b[0], b[1], sv[1]}) ::close(fd);
  }
}

// The wake-up is a flag and a signal to the waiting thread (no descriptor).
// One thread publishes a number and wakes; the owner, waiting up to 10 s at
// a time, must see each number well within a second, whatever point of its
// wait the wake-up hits (before the flag test, between it and the ppoll,
// inside, just after). Three more threads wake at random all the while, so
// stray and merged signals are mixed in. A lost wake-up shows as a number
// left unseen for a second.
TEST(NetConcurrency, NoWakeUpIsLostWhereverItFallsInTheWait) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  TNetConnection conn(sv[0], "peer", 1, "local", 2);
  ASSERT_TRUE(conn.EnableWake());
  constexpr int kRounds = 3000;
  std::atomic<int> published{0}, seen{0};
  std::atomic<bool> stop{false}, ownerDone{false};
  std::thread owner([&] {
    while (!ownerDone.load()) {
      conn.WaitEvent(10000);
      seen = published.load();
    }
  });
  std::vector<std::thread> noise;
  for (int t = 0; t < 3; ++t)
    noise.emplace_back([&, t] {
      unsigned x = 12345u + static_cast<unsigned>(t);
      while (!stop.load()) {
        conn.Wake();
        x = x * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(x % 300));
      }
    });
  int lostAt = 0;
  for (int i = 1; i <= kRounds && lostAt == 0; ++i) {
    published = i;
    conn.Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (seen.load() < i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (seen.load() < i) lostAt = i;
    // Now and then the noise alone, so the owner is often found asleep.
    if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  stop = true;
  for (auto& t : noise) t.join();
  ownerDone = true;
  conn.Wake();
  owner.join();
  EXPECT_EQ(lostAt, 0) << "the wake-up for number " << lostAt << " was lost";
  ::close(sv[1]);
}

// A wake-up signal left pending from an earlier wait (it came after that
// wait had ended on input) ends the next ppoll early; that wait sees no
// wake-up and waits on for the rest of its time. Input still ends a wait at
// once, and a wake-up before the wait is answered without waiting.
TEST(NetConcurrency, AStraySignalNeitherWakesNorShortensAWait) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  TNetConnection conn(sv[0], "peer", 1, "local", 2);
  ASSERT_TRUE(conn.EnableWake());
  std::thread owner([&] {
    EXPECT_EQ(conn.WaitEvent(0), TNetWait::Timeout);  // blocks the signal on this thread
    ::pthread_kill(::pthread_self(), TNetConnection::kWakeSignal);  // pending, blocked
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(conn.WaitEvent(150), TNetWait::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(140));
    conn.Wake();
    EXPECT_EQ(conn.WaitEvent(5000), TNetWait::Woken);
    ASSERT_EQ(::send(sv[1], "x", 1, 0), 1);
    EXPECT_EQ(conn.WaitEvent(5000), TNetWait::Readable);
  });
  owner.join();
  ::close(sv[1]);
}

}  // namespace

namespace {

// A plain and a TLS listener on loopback with one handler, over a
// throw-away certificate.
struct TPlainAndTLS {
  fs::path dir = fs::temp_directory_path() / ("dvnetc-" + std::to_string(::getpid()));
  std::unique_ptr<TTLSContext> tls;
  std::unique_ptr<TNetListener> plain, secure;
  explicit TPlainAndTLS(const TNetListener::Handler& handler) {
    fs::create_directories(dir);
    std::string cmd = "cd " + dir.string() +
                      " && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                      " -keyout key.pem -out cert.pem >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
    tls = std::make_unique<TTLSContext>((dir / "key.pem").string(), (dir / "cert.pem").string(), "",
                                        TTLSContext::PasswordSource{});
    plain = std::make_unique<TNetListener>(handler);
    secure = std::make_unique<TNetListener>(handler);
    plain->SetBindings({{"127.0.0.1", 0}});
    secure->SetBindings({{"127.0.0.1", 0}});
    secure->SetTLS(tls->Native());
    plain->Activate();
    secure->Activate();
  }
  ~TPlainAndTLS() {
    plain->Deactivate();
    secure->Deactivate();
    fs::remove_all(dir);
  }
};

// The client side of one connection, plain or TLS.
struct TClientPeer {
  int fd = -1;
  SSL_CTX* cctx = nullptr;
  SSL* ssl = nullptr;
  TClientPeer(const TPlainAndTLS& servers, bool useTLS) {
    fd = dvtest::ConnectLoopback((useTLS ? servers.secure : servers.plain)->BoundPorts()[0]);
    if (fd < 0 || !useTLS) return;
    cctx = SSL_CTX_new(TLS_client_method());
    ssl = SSL_new(cctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) throw std::runtime_error("TLS connect failed");
  }
  ~TClientPeer() {
    if (ssl) SSL_free(ssl);
    if (cctx) SSL_CTX_free(cctx);
    if (fd >= 0) ::close(fd);
  }
  int Read(char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::recv(fd, buf, n, 0)); }
  void Write(const char* data, int n) {
    if (ssl) SSL_write(ssl, data, n);
    else ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  }
  // Hands the descriptor over (the TLS state is freed, the socket stays).
  int Release() {
    int out = fd;
    fd = -1;
    return out;
  }
};

}  // namespace

TEST(NetConcurrency, WritersWakersAndDeactivateOverPlainAndTLS) {
  TPlainAndTLS servers(Serve);
  std::atomic<int> lines{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      TClientPeer peer(servers, i % 2);
      ASSERT_GE(peer.fd, 0);
      std::string got;
      char buf[4096];
      while (got.size() < 50 * 8) {
        int n = peer.Read(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        peer.Write("x", 1);
      }
      lines += static_cast<int>(got.size() / 8);
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(lines.load(), 8 * 50);
  // Some connections may still be open; deactivation ends them.
  int lingering = dvtest::ConnectLoopback(servers.plain->BoundPorts()[0]);
  servers.plain->Deactivate();
  servers.secure->Deactivate();
  EXPECT_EQ(servers.plain->ConnectionCount(), 0u);
  ::close(lingering);
}

namespace {

// A connection on the loops: another thread writes numbered lines (far more
// than a socket buffer holds) and wakes it; its loop reads and drops the
// input, counts the wake-ups, and ends the connection when the peer closes
// or the listener stops.
class TLineWriterClient final : public TNetLoopClient {
 public:
  TLineWriterClient(TNetConnection& c, int lines) : conn_(c), lines_(lines) {}
  ~TLineWriterClient() override {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
  }
  TNext Serve(Clock::time_point) override {
    if (!writer_.joinable()) {
      // Started once the loop serves the connection: its writes are buffered.
      writer_ = std::thread([this] {
        char line[16];
        for (int i = 0; i < lines_ && !stop_.load(); ++i) {
          std::snprintf(line, sizeof line, "%07d\n", i);
          // Every other line as a head and a body (a frame header and its
          // text): one gather write, the socket taking any part of it.
          const std::string_view all(line, 8);
          const size_t cut = static_cast<size_t>(i % 9);
          if (!(i % 2 ? conn_.Write(all.substr(0, cut), all.substr(cut)) : conn_.Write(all))) break;
          if (i % 100 == 0) conn_.Wake();
        }
      });
    }
    if (conn_.Ending()) return {true, {}};
    conn_.TakeWake();
    if (!DiscardInput(conn_)) return {true, {}};
    return {};
  }

 private:
  TNetConnection& conn_;
  const int lines_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace

// Loop-served connections, plain and TLS: a writer thread's lines (single
// and two-piece writes) all reach the peer, whole and in order, through the output buffer that the loop
// flushes as the socket drains (the peer reads slowly at first); the peers
// close some connections, and deactivation ends the rest (and waits for
// them) without touching a freed connection.
TEST(NetConcurrency, LoopServedConnectionsDeliverEveryWriteAndEndOnStop) {
  static constexpr int kLines = 40000;  // 320 KB a connection
  TPlainAndTLS servers([](TNetConnection& c) {
    if (c.WantsTLS() && !c.StartTLS(5000)) return;
    c.EnableWake();
    c.HandToLoop(std::make_unique<TLineWriterClient>(c, kLines));
  });
  std::atomic<int> whole{0};
  std::vector<std::thread> clients;
  std::vector<int> open;
  std::mutex openMu;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      TClientPeer peer(servers, i % 2);
      ASSERT_GE(peer.fd, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server's output backs up
      std::string got;
      char buf[16384];
      bool ordered = true;
      int next = 0;
      while (next < kLines) {
        int n = peer.Read(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        size_t at = 0;
        for (; got.size() - at >= 8; at += 8) ordered = ordered && std::atoi(got.c_str() + at) == next++;
        got.erase(0, at);
        peer.Write("x", 1);
      }
      if (ordered && next == kLines) ++whole;
      if (i >= 4) {
        std::lock_guard lock(openMu);
        open.push_back(peer.Release());  // left open: deactivation ends it
      }  // else closed here: the loop sees the close and ends the connection
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(whole.load(), 8);
  servers.plain->Deactivate();
  servers.secure->Deactivate();
  EXPECT_EQ(servers.plain->ConnectionCount(), 0u);
  EXPECT_EQ(servers.secure->ConnectionCount(), 0u);
  for (int fd : open) ::close(fd);
}

namespace {

// A loop client paced as a player connection is: each serve asks for the
// next call a step later and says a wake-up is of no use before then. It
// notes each serve and whether a wake-up was pending at it.
class TPacedClient final : public TNetLoopClient {
 public:
  struct TServe {
    Clock::time_point at;
    bool woken;
  };
  TPacedClient(TNetConnection& c, std::chrono::milliseconds step, std::shared_ptr<std::vector<TServe>> log,
               std::shared_ptr<std::mutex> mu)
      : conn_(c), step_(step), log_(std::move(log)), mu_(std::move(mu)) {}
  TNext Serve(Clock::time_point now) override {
    if (conn_.Ending()) return {true, {}};
    if (!DiscardInput(conn_)) return {true, {}};
    const bool woken = conn_.TakeWake();
    {
      std::lock_guard lock(*mu_);
      log_->push_back({now, woken});
    }
    const Clock::time_point next = now + step_;
    return {false, next, next};
  }

 private:
  TNetConnection& conn_;
  const std::chrono::milliseconds step_;
  std::shared_ptr<std::vector<TServe>> log_;
  std::shared_ptr<std::mutex> mu_;
};

}  // namespace

// A wake-up that comes while its connection can do nothing with it (inside
// its pause) does not wake the loop: the loop takes it at the pause's timer,
// so no wake-up is lost and none costs a round of its own.
TEST(NetConcurrency, AWakeInsideAPauseIsTakenAtThePausesEndNeitherLostNorServedAlone) {
  constexpr auto kStep = std::chrono::milliseconds(200);
  auto log = std::make_shared<std::vector<TPacedClient::TServe>>();
  auto mu = std::make_shared<std::mutex>();
  std::atomic<TNetConnection*> served{nullptr};
  TPlainAndTLS servers([&](TNetConnection& c) {
    c.EnableWake();
    served = &c;
    c.HandToLoop(std::make_unique<TPacedClient>(c, kStep, log, mu));
  });
  TClientPeer peer(servers, false);
  ASSERT_GE(peer.fd, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto serves = [&] {
    std::lock_guard lock(*mu);
    return log->size();
  };
  while (serves() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(serves(), 0u);
  // Twenty wake-ups, 30 ms apart: most fall inside a pause.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 19; ++i) {
    served.load()->Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // The last one is taken too (by the next timer at the latest): by a serve
  // noted after this count, since a serve takes the wake before it notes.
  const size_t before = serves();
  served.load()->Wake();
  bool taken = false;
  while (!taken && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(*mu);
    for (size_t i = before; i < log->size(); ++i) taken = taken || (*log)[i].woken;
  }
  EXPECT_TRUE(taken);
  // None served alone: from the wakes on, every serve is its timer's, a
  // whole step after the one before (a late timer only lengthens a gap),
  // however many wakes came in between; and some of them took a wake. (The
  // connection's first serves, its start and its socket's first event, came
  // before.)
  std::lock_guard lock(*mu);
  size_t woken = 0;
  for (size_t i = 1; i < log->size(); ++i) {
    if ((*log)[i - 1].at < start) continue;
    EXPECT_GE((*log)[i].at - (*log)[i - 1].at, kStep) << "serve " << i << " came inside the pause";
    woken += (*log)[i].woken ? 1 : 0;
  }
  EXPECT_GE(woken, 1u);
}

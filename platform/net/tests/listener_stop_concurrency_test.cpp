// A listener's stop against its connections' last steps. Once Deactivate
// returns, the process may end, and OpenSSL's exit clean-up run: no thread of
// the listener may still be freeing a connection then, and each connection
// thread must have freed its own OpenSSL state (a thread that exits after that
// clean-up leaks it). The stop therefore waits for every connection to be
// freed and every connection thread to come to its end, also for those that
// ended by themselves just before it, when the registry it stops is empty
// already.
//
// This binary's SSL_free, while a test asks for it, takes 200 ms on every
// thread but the test's own (which frees the client's side), so a connection
// still being freed when the stop returned is seen; its OPENSSL_thread_stop
// counts the connection threads that freed their OpenSSL state.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "platform/net/listener.h"
#include "platform/net/tests/discard_input.h"
#include "platform/net/tls_context.h"
#include "tests/support/loopback.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_slowFrees{false};
std::atomic<std::thread::id> g_testThread{};
std::atomic<int> g_freesInFlight{0};
std::atomic<int> g_threadStops{0};

bool OffTestThread() { return std::this_thread::get_id() != g_testThread.load(); }

}  // namespace

extern "C" void SSL_free(SSL* ssl) {
  using TFree = void (*)(SSL*);
  static const auto real = reinterpret_cast<TFree>(::dlsym(RTLD_NEXT, "SSL_free"));
  const bool slow = g_slowFrees.load() && OffTestThread();
  if (slow) {
    ++g_freesInFlight;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  real(ssl);
  if (slow) --g_freesInFlight;
}

extern "C" void OPENSSL_thread_stop(void) {
  using TStop = void (*)();
  static const auto real = reinterpret_cast<TStop>(::dlsym(RTLD_NEXT, "OPENSSL_thread_stop"));
  if (g_slowFrees.load() && OffTestThread()) ++g_threadStops;
  real();
}

namespace {

// Served on a loop until the peer closes or the listener stops.
class TUntilClosed final : public TNetLoopClient {
 public:
  explicit TUntilClosed(TNetConnection& c) : conn_(c) {}
  TNext Serve(Clock::time_point) override {
    if (conn_.Ending()) return {true, {}};
    if (!DiscardInput(conn_)) return {true, {}};
    return {};
  }

 private:
  TNetConnection& conn_;
};

struct TCase {
  const char* name;
  bool onLoop;  // after the handshake, a loop serves the connection
};
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

class ListenerStop : public ::testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dvstop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string cmd = "cd " + dir_.string() +
                            " && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                            " -keyout key.pem -out cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    g_testThread = std::this_thread::get_id();
    g_freesInFlight = 0;
    g_threadStops = 0;
    g_slowFrees = true;
  }
  void TearDown() override {
    g_slowFrees = false;
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// The connection ends by itself (its handler returns, or the peer closes
// the loop-served one) and leaves the registry; the stop comes right after.
TEST_P(ListenerStop, ReturnsOnlyOnceEveryConnectionIsFreedAndItsThreadFreedItsOpenSSLState) {
  const bool onLoop = GetParam().onLoop;
  TTLSContext ctx((dir_ / "key.pem").string(), (dir_ / "cert.pem").string(), "", TTLSContext::PasswordSource{});
  TNetListener listener([onLoop](TNetConnection& c) {
    if (!c.StartTLS(5000)) return;
    if (!c.FillTo(4, 5000)) return;
    c.Consume(4);
    c.Write("pong");
    if (onLoop) c.HandToLoop(std::make_unique<TUntilClosed>(c));
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.SetTLS(ctx.Native());
  listener.Activate();

  const int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  ASSERT_GE(fd, 0);
  SSL_CTX* cctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(cctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1);
  SSL_write(ssl, "ping", 4);
  char buf[8] = {0};
  EXPECT_EQ(SSL_read(ssl, buf, sizeof buf), 4);
  SSL_free(ssl);
  SSL_CTX_free(cctx);
  ::close(fd);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (listener.ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(listener.ConnectionCount(), 0u);
  listener.Deactivate();
  EXPECT_EQ(g_freesInFlight.load(), 0) << "a connection was still being freed after the stop";
  EXPECT_EQ(g_threadStops.load(), 1) << "the connection thread had not freed its OpenSSL state";
}

INSTANTIATE_TEST_SUITE_P(ThreadOrLoop, ListenerStop,
                         ::testing::Values(TCase{"OnItsThread", false}, TCase{"OnALoop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

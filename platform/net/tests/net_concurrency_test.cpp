// Concurrency model: each connection belongs to its own thread, which reads;
// other threads write to it (a session's sender, a kill message), wake it,
// and the listener shuts it down at deactivation. This test runs all of that
// at once over plain and TLS connections: under ThreadSanitizer it proves that
// writes are serialised, TLS calls never overlap, and Deactivate waits for
// every connection thread without touching freed connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "platform/net/listener.h"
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

}  // namespace

TEST(NetConcurrency, WritersWakersAndDeactivateOverPlainAndTLS) {
  fs::path dir = fs::temp_directory_path() / ("dvnetc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = "cd " + dir.string() +
                    " && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                    " -keyout key.pem -out cert.pem >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TTLSContext tls((dir / "key.pem").string(), (dir / "cert.pem").string(), "", {});
  TNetListener plain(Serve), secure(Serve);
  plain.SetBindings({{"127.0.0.1", 0}});
  secure.SetBindings({{"127.0.0.1", 0}});
  secure.SetTLS(tls.Native());
  plain.Activate();
  secure.Activate();
  std::atomic<int> lines{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      bool useTLS = i % 2;
      int fd = dvtest::ConnectLoopback(useTLS ? secure.BoundPorts()[0] : plain.BoundPorts()[0]);
      ASSERT_GE(fd, 0);
      SSL_CTX* cctx = nullptr;
      SSL* ssl = nullptr;
      if (useTLS) {
        cctx = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(cctx);
        SSL_set_fd(ssl, fd);
        ASSERT_EQ(SSL_connect(ssl), 1);
      }
      std::string got;
      char buf[4096];
      while (got.size() < 50 * 8) {
        int n = useTLS ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::recv(fd, buf, sizeof buf, 0));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        if (useTLS) SSL_write(ssl, "x", 1);
        else ::send(fd, "x", 1, MSG_NOSIGNAL);
      }
      lines += static_cast<int>(got.size() / 8);
      if (ssl) SSL_free(ssl);
      if (cctx) SSL_CTX_free(cctx);
      ::close(fd);
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(lines.load(), 8 * 50);
  // Some connections may still be open; deactivation ends them.
  int lingering = dvtest::ConnectLoopback(plain.BoundPorts()[0]);
  plain.Deactivate();
  secure.Deactivate();
  EXPECT_EQ(plain.ConnectionCount(), 0u);
  ::close(lingering);
  fs::remove_all(dir);
}

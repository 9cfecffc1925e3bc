// Proves the network layer against real loopback sockets: a listener hands
// each connection to its own thread, reads honour their time-outs, a wake-up
// interrupts a wait, TLS 1.2/1.3 handshakes succeed with an encrypted key,
// HTTP requests are parsed (pipelined and with bodies) and responses written,
// and the small tables (MIME types, HTTP dates, local addresses) hold.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/http_date.h"
#include "platform/net/http_message.h"
#include "platform/net/listener.h"
#include "platform/net/mime_types.h"
#include "platform/net/tls_context.h"
#include "platform/threads/threads.h"
#include "tests/support/loopback.h"

namespace fs = std::filesystem;

namespace {

// Reads until recv returns 0 or an error, so on a blocking socket it returns only after the server
// side has ended the connection. A handler that never returned would hang its test here.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Process-wide because the counters are passed as plain functions, and atomic because connections
// on different threads add to them. A test that checks them sets both to zero first.
std::atomic<int64_t> g_in{0}, g_out{0};
void CountIn(int64_t n) { g_in += n; }
void CountOut(int64_t n) { g_out += n; }

}  // namespace

TEST(NetListener, EachConnectionRunsOnItsOwnThreadAndCountsBytes) {
  g_in = 0;
  g_out = 0;
  TNetListener listener([](TNetConnection& c) {
    std::string line;
    // TCP may deliver the five bytes in pieces, so the handler waits until all are buffered, for
    // at most 5 seconds. A failed ASSERT in this lambda leaves the handler only, not the test.
    ASSERT_TRUE(c.FillTo(5, 5000));
    // The bytes are copied out before Consume drops them from the buffer.
    std::string got(c.Buffered().substr(0, 5));
    c.Consume(5);
    c.Write("echo:" + got);
  });
  // Port 0 lets the kernel choose a free port, so tests never collide on a fixed one. The chosen
  // number can be read from BoundPorts only after Activate.
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.SetByteCounters(CountIn, CountOut);
  listener.Activate();
  ASSERT_EQ(listener.BoundPorts().size(), 1u);
  int port = listener.BoundPorts()[0];
  ASSERT_GT(port, 0);
  ASSERT_EQ(listener.AcceptThreadIds().size(), 1u);
  // Both clients are connected before either sends, so two connections are open at once.
  int a = dvtest::ConnectLoopback(port), b = dvtest::ConnectLoopback(port);
  ::send(a, "hello", 5, 0);
  ::send(b, "world", 5, 0);
  EXPECT_EQ(ReadAll(a), "echo:hello");
  EXPECT_EQ(ReadAll(b), "echo:world");
  ::close(a);
  ::close(b);
  // The totals are read after Deactivate, when the handlers have ended and can add nothing more.
  listener.Deactivate();
  // In: two clients of 5 bytes make 10. Out: "echo:" plus 5 bytes is 10 for each client, 20
  // together.
  EXPECT_EQ(g_in.load(), 10);
  EXPECT_EQ(g_out.load(), 20);
  EXPECT_EQ(listener.ConnectionCount(), 0u);
}

TEST(NetListener, BindFailureRaisesAndLeavesNothingBound) {
  TNetListener first([](TNetConnection&) {});
  first.SetBindings({{"127.0.0.1", 0}});
  first.Activate();
  TNetListener second([](TNetConnection&) {});
  // The first binding can succeed, while the second asks for the port `first` still holds.
  // Activate must therefore undo a binding already made before it throws.
  second.SetBindings({{"127.0.0.1", 0}, {"127.0.0.1", first.BoundPorts()[0]}});
  EXPECT_THROW(second.Activate(), ENetError);
  EXPECT_FALSE(second.Active());
  TNetListener bad([](TNetConnection&) {});
  // A word is not accepted as an address: "all" must raise, not bind every interface.
  bad.SetBindings({{"all", 0}});
  EXPECT_THROW(bad.Activate(), ENetError);
}

TEST(NetListener, DeactivateEndsOpenConnections) {
  std::atomic<bool> saw_close{false};
  TNetListener listener([&](TNetConnection& c) {
    for (;;) {
      // With no time limit on the wait, only the stop can end this handler. If Deactivate did not
      // reach a waiting connection, the test would hang.
      TNetWait w = c.WaitEvent(-1);
      if (w == TNetWait::Readable && c.Fill(0) < 0) break;
      if (w == TNetWait::Closed) break;
    }
    saw_close = true;
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  // The client sends nothing, so the handler stays in its wait. The loop below holds the stop back
  // until the connection is counted; otherwise it could be stopped before a handler ran and
  // saw_close would stay false.
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  while (listener.ConnectionCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  listener.Deactivate();
  // Checked straight after Deactivate, which must thus not return before the handler has finished.
  EXPECT_TRUE(saw_close.load());
  ::close(fd);
}

// A reader that takes one byte a 10 ms pass, as the WebSocket passes take one
// frame: the 256 KiB a client queued would hold the stop for over 40 minutes
// if a stopping listener served them. The stop discards them instead.
TEST(NetListener, DeactivateDiscardsUnreadInput) {
  std::atomic<bool> reading{false};
  // Starts at 1, so the final check for 0 passes only if the handler left its loop and stored the
  // real figure.
  std::atomic<size_t> leftAtEnd{1};
  TNetListener listener([&](TNetConnection& c) {
    for (;;) {
      TNetWait w = c.WaitEvent(1000);
      if (w == TNetWait::Closed) break;
      // Fill is called only when the buffer is empty, so input arrives far faster than it is
      // consumed and a backlog builds up.
      if (c.Buffered().empty() && c.Fill(0) < 0) break;
      if (c.Buffered().empty()) continue;
      c.Consume(1);
      reading = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    leftAtEnd = c.Buffered().size();
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  std::string burst(256 * 1024, 'x');
  size_t sent = 0;
  while (sent < burst.size()) {
    // MSG_DONTWAIT makes a full socket return an error at once; a blocking send would wait on a
    // reader that takes about 100 bytes a second.
    ssize_t n = ::send(fd, burst.data() + sent, burst.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;  // the kernel's buffers are full: enough is queued
    sent += static_cast<size_t>(n);
  }
  while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Timing starts once the handler has consumed a byte, so the stop meets a connection in the
  // middle of its work.
  const auto t0 = std::chrono::steady_clock::now();
  listener.Deactivate();
  // Serving the full burst would take 262144 passes of 10 ms, about 2621 seconds, so a limit of 60
  // tells discarding from serving even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
  EXPECT_EQ(leftAtEnd.load(), 0u);
  ::close(fd);
}

TEST(NetConnection, ReadTimesOutAndWakeInterruptsWait) {
  // Carries the handler's connection to the test thread, which needs it to call Wake from outside.
  std::promise<TNetConnection*> conn_p;
  std::promise<void> done;
  auto done_f = done.get_future();
  std::atomic<int> timeouts{0}, wakes{0};
  TNetListener listener([&](TNetConnection& c) {
    char b;
    // Waking is enabled before the pointer is published, so the other thread cannot call Wake on a
    // connection not yet prepared for it.
    c.EnableWake();
    // The client never sends, so a read of one byte must give up after 50 ms and return false.
    if (!c.ReadExact(&b, 1, 50)) ++timeouts;
    conn_p.set_value(&c);
    // Wake may arrive before this wait begins, so it has to stay pending until then. If it were
    // lost, the wait would end after 10 seconds and `wakes` would stay 0, failing the test instead
    // of hanging it.
    if (c.WaitEvent(10000) == TNetWait::Woken) ++wakes;
    done.set_value();
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  TNetConnection* c = conn_p.get_future().get();
  c->Wake();
  // The handler fulfils `done` after both counters are updated, so they are final here.
  done_f.wait();
  EXPECT_EQ(timeouts.load(), 1);
  EXPECT_EQ(wakes.load(), 1);
  ::close(fd);
  listener.Deactivate();
}

TEST(NetListener, AcceptThreadsCanBeNamedById) {
  TNetListener listener([](TNetConnection&) {});
  // Two bindings give two accept threads, even though both ask for port 0 on the same address.
  listener.SetBindings({{"127.0.0.1", 0}, {"127.0.0.1", 0}});
  listener.Activate();
  auto tids = listener.AcceptThreadIds();
  ASSERT_EQ(tids.size(), 2u);
  NameThreadById(tids[1], "HTTP Listening #2");
  // The name has 17 characters and Linux keeps only 15 of a thread's name, so the look-up must
  // return more than the kernel stores.
  EXPECT_EQ(ThreadNameById(tids[1]), "HTTP Listening #2");
  listener.Deactivate();
}

// Gives each test a fresh self-signed certificate with an encrypted key, in a directory named
// after the process id so that parallel runs stay apart. It needs the openssl command on the path.
class TLSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dvtls-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::string d = dir_.string();
    std::string cmd = "cd " + d +
                      " && openssl req -x509 -newkey rsa:2048 -days 1 -subj /CN=localhost -passout pass:s3cret"
                      " -keyout key.pem -out cert.pem >/dev/null 2>&1";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // files.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TLSTest, EncryptedKeyLoadsWithItsPasswordOnly) {
  std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
  // The empty third argument means no root file, so that load is skipped.
  EXPECT_NO_THROW(TTLSContext(key, cert, "", [] { return std::string("s3cret"); }));
  EXPECT_THROW(TTLSContext(key, cert, "", [] { return std::string("wrong"); }), ETLSError);
  // The certificate is loaded before the key, so a missing one throws before the password is ever
  // asked for.
  EXPECT_THROW(TTLSContext(key, (dir_ / "missing.pem").string(), "", [] { return std::string(); }), ETLSError);
}

TEST_F(TLSTest, HandshakeAndEchoOverTLS) {
  // A self-signed certificate is its own issuer, so the same file also serves as the root. The
  // context is declared before the listener and so outlives it, which matters because the listener
  // is given only the native pointer.
  TTLSContext ctx((dir_ / "key.pem").string(), (dir_ / "cert.pem").string(), (dir_ / "cert.pem").string(),
                  [] { return std::string("s3cret"); });
  TNetListener listener([](TNetConnection& c) {
    // The handshake runs on the connection's own thread and is limited to 5 seconds, so a silent
    // client cannot hold the handler.
    if (!c.WantsTLS() || !c.StartTLS(5000)) return;
    if (!c.FillTo(4, 5000)) return;
    std::string got(c.Buffered().substr(0, 4));
    c.Write("tls:" + got);
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.SetTLS(ctx.Native());
  listener.Activate();
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  // An OpenSSL client context does not verify the server's certificate by default, so the
  // self-signed one is accepted.
  SSL_CTX* cctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(cctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1);
  EXPECT_GE(SSL_version(ssl), TLS1_2_VERSION);
  SSL_write(ssl, "ping", 4);
  char buf[16] = {0};
  int n = SSL_read(ssl, buf, sizeof buf);
  // A failed read gives n <= 0, which becomes an empty string and fails the comparison instead of
  // building a string with a bad length.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "tls:ping");
  // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close it.
  SSL_free(ssl);
  SSL_CTX_free(cctx);
  ::close(fd);
  listener.Deactivate();
}

TEST(HTTPMessage, ParsesPipelinedRequestsAndWritesResponses) {
  std::vector<THTTPRequest> seen;
  std::mutex mu;
  TNetListener listener([&](TNetConnection& c) {
    for (;;) {
      THTTPRequest req;
      // Each pass fills a new request from the same connection, whose buffer keeps the bytes of
      // the second request while the first is answered. Any result but Ok, including the client's
      // end, finishes the handler.
      if (ReadHTTPRequest(c, req) != THTTPRead::Ok) return;
      {
        std::lock_guard lock(mu);
        seen.push_back(req);
      }
      THTTPResponse resp;
      resp.content_type = "text/plain; charset=utf-8";
      resp.body = "ok " + req.document;
      WriteHTTPResponse(c, resp, req.keep_alive);
      // The second request asks for close, so the handler returns, the connection ends and ReadAll
      // below can finish.
      if (!req.keep_alive) return;
    }
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  // Both requests go out in one send, so the parser must stop exactly at the first one's blank
  // line. "Command" is the 7 bytes the second head announces.
  std::string reqs =
      "GET /a%20b?x=1&y=%41 HTTP/1.1\r\nHost: h\r\nX-Real-IP: 1.2.3.4\r\n\r\n"
      "POST /api HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\nConnection: close\r\n\r\nCommand";
  ::send(fd, reqs.data(), reqs.size(), 0);
  std::string out = ReadAll(fd);
  ::close(fd);
  listener.Deactivate();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  // The path is decoded, "%20" becoming a space, while the query keeps its "%41" for whoever
  // splits it into fields.
  EXPECT_EQ(seen[0].document, "/a b");
  EXPECT_EQ(seen[0].query, "x=1&y=%41");
  EXPECT_EQ(seen[0].Header("x-real-ip"), "1.2.3.4");
  EXPECT_TRUE(seen[0].keep_alive);
  EXPECT_EQ(seen[1].body, "Command");
  EXPECT_FALSE(seen[1].keep_alive);
  EXPECT_NE(out.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  // Both bodies, "ok /a b" and "ok /api", are 7 bytes long.
  EXPECT_NE(out.find("Content-Length: 7\r\n"), std::string::npos);
  EXPECT_NE(out.find("ok /a b"), std::string::npos);
  EXPECT_NE(out.find("ok /api"), std::string::npos);
}

TEST(HTTPMessage, OversizeHeaderIsRefused) {
  std::atomic<int> result{-1};
  TNetListener listener([&](TNetConnection& c) {
    THTTPRequest req;
    THTTPLimits lim;
    // The header line sent below is over 4000 bytes, so the limit is passed long before the blank
    // line that ends the head.
    lim.header_bytes = 1024;
    result = static_cast<int>(ReadHTTPRequest(c, req, lim));
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  int fd = dvtest::ConnectLoopback(listener.BoundPorts()[0]);
  std::string big = "GET / HTTP/1.1\r\nX: " + std::string(4000, 'a') + "\r\n\r\n";
  ::send(fd, big.data(), big.size(), 0);
  // Only the end of the connection matters. Closing with input unread may reset it, which ReadAll
  // treats as an end too.
  ReadAll(fd);
  ::close(fd);
  listener.Deactivate();
  EXPECT_EQ(result.load(), static_cast<int>(THTTPRead::TooLarge));
}

TEST(HTTPDate, ParsesTheThreeFormsAndWritesRFC1123) {
  // RFC 1123, RFC 850 and asctime forms of one instant. The two-digit year 94 must be read as
  // 1994, and the single-digit day in the last form is padded with a space.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    auto t = ParseHTTPDate(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(*t, 784111777) << text;
  }
  EXPECT_FALSE(ParseHTTPDate("not a date").has_value());
  EXPECT_FALSE(ParseHTTPDate("").has_value());
  EXPECT_EQ(FormatHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Years past 9999 are no date (a later conversion would overflow).
  for (const char* far : {"Sun, 06 Nov 99999 08:49:37 GMT", "Fri, 01 Jan 292277026596 00:00:00 GMT",
                          "Sat, 01 Jan 10000 00:00:00 GMT"})
    EXPECT_FALSE(ParseHTTPDate(far).has_value()) << far;
  // The limit is inclusive: the last second of 9999 still parses.
  EXPECT_TRUE(ParseHTTPDate("Fri, 31 Dec 9999 23:59:59 GMT").has_value());
}

TEST(MimeTypes, ByExtensionWithoutCase) {
  EXPECT_EQ(MimeTypeForFile("a/b/index.HTML"), "text/html");
  EXPECT_EQ(MimeTypeForFile("x.png"), "image/png");
  EXPECT_EQ(MimeTypeForFile("app.js"), "text/javascript");
  // No extension and an unknown extension both fall back to the generic binary type.
  EXPECT_EQ(MimeTypeForFile("noext"), "application/octet-stream");
  EXPECT_EQ(MimeTypeForFile("x.unknown"), "application/octet-stream");
}

TEST(PercentCoding, DecodesAndEncodesPaths) {
  // Hex digits count in either case, and a "%" without two digits after it stays as it is.
  // Decoding does not resolve "..", so a check for it has to look at the decoded path.
  EXPECT_EQ(PercentDecodePath("/%2e%2E/x%"), "/../x%");
  // "+" means a space only in form data, so in a path it is kept.
  EXPECT_EQ(PercentDecodePath("/a+b%zz"), "/a+b%zz");
  // The slash stays a separator, and "ü" is coded byte by byte from its UTF-8 form, C3 BC.
  EXPECT_EQ(PercentEncodePath("/a b/ü"), "/a%20b/%C3%BC");
}

// A body file that cannot be read is a failure of the file, with a reason; a
// peer that is gone is a failure of the connection, without one.
TEST(HTTPMessage, FileFailuresAreToldApartFromConnectionFailures) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  TNetConnection conn(sv[0], "peer", 1, "local", 2);
  THTTPResponse missing;
  missing.body_file = "/nonexistent/dv/file.txt";
  std::string reason;
  EXPECT_FALSE(WriteHTTPResponse(conn, missing, false, false, &reason));
  // rfind with position 0 tests for a prefix, so the system's own wording may follow.
  EXPECT_EQ(reason.rfind("cannot open the file: ", 0), 0u) << reason;

  auto dir = std::filesystem::temp_directory_path() / ("dv-net-file-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  THTTPResponse folder;  // opens, but reading a folder fails
  folder.body_file = dir.string();
  // Cleared so that the previous case's text cannot satisfy the check below.
  reason.clear();
  EXPECT_FALSE(WriteHTTPResponse(conn, folder, false, false, &reason));
  EXPECT_FALSE(reason.empty());

  ::close(sv[1]);
  // The peer's end is closed by now, so the write itself fails. The reason must stay empty, as
  // that is how a caller knows no file was at fault.
  THTTPResponse plain;
  plain.body = std::string(1 << 20, 'x');
  reason.clear();
  EXPECT_FALSE(WriteHTTPResponse(conn, plain, false, false, &reason));
  EXPECT_EQ(reason, "");
  std::filesystem::remove_all(dir);
}

namespace {

// A connection over a socket pair; `peer` is the client's end.
struct TPair {
  int peer = -1;
  std::unique_ptr<TNetConnection> conn;
  // The connection takes one end and the pair closes only the other. The destructor's body runs
  // before members are destroyed, so the peer closes first.
  TPair() {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    conn = std::make_unique<TNetConnection>(sv[0], "peer", 1, "local", 2);
    peer = sv[1];
  }
  ~TPair() { ::close(peer); }
  // A failed ASSERT here returns from Send only; the calling test carries on.
  void Send(const std::string& s) { ASSERT_EQ(::send(peer, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }
  // Collects what the server wrote without needing it to close: up to waitMs for the first bytes,
  // then until 20 ms pass in silence. Returns an empty string when nothing comes.
  std::string Received(int waitMs = 200) {
    std::string out;
    char buf[4096];
    pollfd p{peer, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0) {
      ssize_t n = ::recv(peer, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      waitMs = 20;
    }
    return out;
  }
};

}  // namespace

// Bodies are limited by what the request's head names, before a body byte is
// read; a coding that hides the body's end is refused; 100-continue is
// answered; the body budget is shared and given back.
TEST(HTTPMessage, BodyRulesByTheHead) {
  THTTPLimits limits;
  // Chosen from the parsed head: "/form" may carry 64 bytes, other paths none. A GET without a
  // body still passes on a path whose limit is 0.
  limits.body_limit_for = [](const THTTPRequest& h) -> size_t { return h.document == "/form" ? 64 : 0; };
  TBodyBudget budget(100);
  limits.budget = &budget;
  // The refused cases send a head without the body it announces, so the answer must come from the
  // head alone. A length of 65 is one past the form's limit of 64.
  struct Case {
    const char* name;
    std::string request;
    THTTPRead want;
  } cases[] = {
      {"body on a path without one", "POST /image HTTP/1.1\r\nHost: x\r\nContent-Length: 16000000\r\n\r\n",
       THTTPRead::TooLarge},
      {"form past its limit", "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 65\r\n\r\n", THTTPRead::TooLarge},
      {"gzip last", "POST /form HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", THTTPRead::Bad},
      {"gzip alone", "POST /form HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
       THTTPRead::Bad},
      {"form", "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=b", THTTPRead::Ok},
      {"chunked form", "POST /form HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=b\r\n0\r\n\r\n",
       THTTPRead::Ok},
      {"get", "GET /image HTTP/1.1\r\nHost: x\r\n\r\n", THTTPRead::Ok},
  };
  for (const Case& c : cases) {
    // A new pair and request for each case, so leftover bytes cannot reach the next one and each
    // hold ends with its request.
    TPair p;
    p.Send(c.request);
    THTTPRequest r;
    EXPECT_EQ(ReadHTTPRequest(*p.conn, r, limits), c.want) << c.name;
  }
  EXPECT_EQ(budget.Used(), 0);  // every hold was given back

  {  // the budget: a body that does not fit is refused with Busy
    TPair a, b;
    // 60 and 50 bytes are each within the form's 64, but together make 110 against a budget of
    // 100, so the second is refused while the first is held.
    a.Send("POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 60\r\n\r\n" + std::string(60, 'a'));
    THTTPRequest ra, rb;
    ASSERT_EQ(ReadHTTPRequest(*a.conn, ra, limits), THTTPRead::Ok);
    EXPECT_EQ(budget.Used(), 60);  // held while the request lives
    b.Send("POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'b'));
    EXPECT_EQ(ReadHTTPRequest(*b.conn, rb, limits), THTTPRead::Busy);
    // Assigning an empty request drops the old one's hold on the budget.
    ra = THTTPRequest{};
    EXPECT_EQ(budget.Used(), 0);
  }
  {  // Expect: 100-continue gets its interim answer before the body is sent
    TPair p;
    p.Send("POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    // The client needs its own thread because ReadHTTPRequest blocks this one until the body
    // arrives, and the body is sent only after the interim answer is seen.
    std::thread client([&p] {
      std::string got = p.Received(2000);
      EXPECT_EQ(got, "HTTP/1.1 100 Continue\r\n\r\n");
      p.Send("a=b");
    });
    THTTPRequest r;
    EXPECT_EQ(ReadHTTPRequest(*p.conn, r, limits), THTTPRead::Ok);
    EXPECT_EQ(r.body, "a=b");
    client.join();
  }
}

// One byte now and then within the per-read time-out no longer holds the
// connection: the whole request has a deadline.
TEST(HTTPMessage, ATricklingRequestMeetsItsDeadline) {
  THTTPLimits limits;
  // A byte every 100 ms never trips the 500 ms read limit, so only the 400 ms deadline for the
  // whole request can end this, after about four bytes.
  limits.read_timeout_ms = 500;
  limits.request_timeout_ms = 400;
  TPair p;
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // The text has no closing blank line, so the request could never complete.
    const std::string line = "GET / HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    for (size_t i = 0; i < line.size() && !stop; ++i) {
      ::send(p.peer, &line[i], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  THTTPRequest r;
  EXPECT_EQ(ReadHTTPRequest(*p.conn, r, limits), THTTPRead::Timeout);
  // Ends the sender at its next check instead of after the whole line; it is joined before the
  // pair it writes to goes away.
  stop = true;
  trickle.join();
}

// An HTTP/1.0 request kept alive is told so.
TEST(HTTPMessage, KeepAliveIsSaidToHTTP10) {
  TPair p;
  THTTPResponse resp;
  resp.body = "x";
  resp.keep_alive_header = true;
  ASSERT_TRUE(WriteHTTPResponse(*p.conn, resp, true));
  std::string got = p.Received();
  EXPECT_NE(got.find("Connection: keep-alive\r\n"), std::string::npos) << got;
  THTTPResponse plain;
  plain.body = "x";
  ASSERT_TRUE(WriteHTTPResponse(*p.conn, plain, true));
  // The first response was drained above, so this sees only the second. Keeping the connection
  // open does not by itself add the header; the response's flag does.
  EXPECT_EQ(p.Received().find("Connection: keep-alive"), std::string::npos);
}

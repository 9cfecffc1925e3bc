// Proves that accepted connections never eat into the descriptors kept for
// the rest of the process, under a small open-file limit set for the test:
// a flood of clients (from a child process, so their sockets count against
// another table) is split into admitted connections, all below the reserve,
// and refused ones, answered and closed at once, and afterwards the whole
// reserve can still be opened. A second case fills the table completely: a
// pending connection is still taken off the queue and refused instead of
// being left there for the accept thread to trip over again and again.
// The accept thread, the connection threads and the test thread run at once
// (ThreadSanitizer checks the refusal path and the spare descriptor).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/connection.h"
#include "platform/net/descriptor_reserve.h"
#include "platform/net/listener.h"
#include "tests/support/loopback.h"

namespace {

constexpr int64_t kLimit = 300;
const std::string kAnswer = "busy\n";

// Lowers the soft limit for one test and puts it back.
class SmallDescriptorTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    ASSERT_TRUE(saved_.rlim_max == RLIM_INFINITY || saved_.rlim_max >= static_cast<rlim_t>(kLimit));
    rlimit low = saved_;
    low.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  void TearDown() override { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  rlimit saved_{};
};

// In a child: connects `n` clients and waits for the parent's word on
// `release` (each client was admitted or refused by then); exits with how
// many read exactly kAnswer and then the close.
[[noreturn]] void Clients(int port, int n, int release) {
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) fds.push_back(dvtest::ConnectLoopback(port));
  char c;
  [[maybe_unused]] ssize_t r = ::read(release, &c, 1);
  int refused = 0;
  // The last answers may still be on their way.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
  std::vector<std::string> got(fds.size());
  std::vector<bool> done(fds.size(), false);
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i] < 0) continue;
    for (;;) {
      // Past the deadline a client still gets a look at what it holds.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fds[i], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
      char buf[64];
      ssize_t r = ::recv(fds[i], buf, sizeof buf, 0);
      if (r <= 0) {
        done[i] = true;
        break;
      }
      got[i].append(buf, static_cast<size_t>(r));
    }
    if (done[i] && got[i] == kAnswer) ++refused;
  }
  _exit(refused);
}

bool WaitFor(const std::function<bool()>& f, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How many descriptors from `from` up are open (the test's own parent may
// have handed some down).
int64_t OpenFrom(int64_t from) {
  int64_t n = 0;
  for (int64_t fd = from; fd < kLimit; ++fd) n += ::fcntl(static_cast<int>(fd), F_GETFD) >= 0;
  return n;
}

// What holds descriptors from `from` up (told when the reserve is short).
std::string HighDescriptors(int64_t from) {
  std::string out;
  for (int64_t fd = from; fd < kLimit; ++fd) {
    char link[256] = {0};
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(path.c_str(), link, sizeof link - 1) > 0) out += " " + std::to_string(fd) + "=" + link;
  }
  return out;
}

}  // namespace

TEST(DescriptorReserve, FixedReserveOrAShareOfTheLimitNeverOverHalf) {
  const struct {
    int64_t limit, reserve;
  } cases[] = {{0, 0}, {300, 150}, {512, 256}, {1024, 256}, {20000, 1000}, {1048576, 52428}};
  for (const auto& c : cases) EXPECT_EQ(DescriptorReserve(c.limit), c.reserve) << c.limit;
}

TEST_F(SmallDescriptorTable, AFloodIsRefusedAtTheReserveAndTheReserveStaysFree) {
  std::atomic<int> admitted{0}, refusals{0};
  std::atomic<bool> release{false};
  const int64_t reserve = DescriptorReserve(kLimit);
  const int64_t inherited = OpenFrom(kLimit - reserve);
  TNetListener listener([&](TNetConnection& c) {
    ++admitted;
    while (!release && c.WaitEvent(50) != TNetWait::Closed) {
    }
  });
  listener.SetRefusal([&] {
    ++refusals;
    return kAnswer;
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  const int port = listener.BoundPorts()[0];

  constexpr int kClients = 200;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(gate[1]);
    Clients(port, kClients, gate[0]);
  }
  ::close(gate[0]);
  EXPECT_TRUE(WaitFor([&] { return admitted + refusals == kClients; }, 60000))
      << admitted << " admitted, " << refusals << " refused";
  EXPECT_GT(admitted.load(), 50);
  EXPECT_GT(refusals.load(), 0);

  // Every descriptor of the reserve can still be had (the stores' share),
  // once the last refused socket's close (just after its count) is done.
  int64_t had = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        std::vector<int> files;
        for (int64_t i = 0; i < reserve - inherited; ++i) {
          int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          if (fd < 0) break;
          files.push_back(fd);
        }
        for (int fd : files) ::close(fd);
        had = static_cast<int64_t>(files.size());
        return had == reserve - inherited;
      },
      30000))
      << had << " of " << reserve << HighDescriptors(kLimit - reserve);

  // The admitted ones are closed first, so the clients' deadline is spent
  // only on answers a loaded machine still has on their way.
  release = true;
  [[maybe_unused]] ssize_t w = ::write(gate[1], "x", 1);
  ::close(gate[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Each refused client read the answer, then the close.
  EXPECT_EQ(WEXITSTATUS(status), refusals.load());
  listener.Deactivate();
}

TEST_F(SmallDescriptorTable, AcceptOutOfDescriptorsStillTakesAndRefusesThePendingConnection) {
  std::atomic<int> admitted{0}, refusals{0};
  TNetListener listener([&](TNetConnection&) { ++admitted; });
  listener.SetRefusal([&] {
    ++refusals;
    return kAnswer;
  });
  listener.SetBindings({{"127.0.0.1", 0}});
  listener.Activate();
  const int port = listener.BoundPorts()[0];

  // The whole table taken, reserve and all.
  std::vector<int> filler;
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    filler.push_back(fd);
  }
  ASSERT_EQ(errno, EMFILE);

  constexpr int kClients = 5;
  int gate[2] = {-1, -1};
  // The pipe needs two descriptors: give two fillers back for it.
  ::close(filler.back());
  filler.pop_back();
  ::close(filler.back());
  filler.pop_back();
  ASSERT_EQ(::pipe(gate), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd : filler) ::close(fd);
    ::close(gate[1]);
    Clients(port, kClients, gate[0]);
  }
  ::close(gate[0]);
  EXPECT_TRUE(WaitFor([&] { return refusals == kClients; }, 30000)) << refusals;
  [[maybe_unused]] ssize_t w = ::write(gate[1], "x", 1);
  ::close(gate[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : filler) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kClients);
  EXPECT_EQ(admitted.load(), 0);

  // With descriptors back, connections are admitted again.
  int c = dvtest::ConnectLoopback(port);
  ASSERT_GE(c, 0);
  EXPECT_TRUE(WaitFor([&] { return admitted == 1; }, 30000));
  ::close(c);
  listener.Deactivate();
}

// A player connection holds its socket and nothing more: with the table full
// up to the reserve, a connection still gets its wake-up, and waking it
// opens nothing, so the reserve is never touched for it.
TEST_F(SmallDescriptorTable, TheWakeUpTakesNoDescriptor) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  auto conn = std::make_unique<TNetConnection>(sv[0], "peer", 1, "local", 2);
  // Everything below the reserve taken.
  std::vector<int> filler;
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (DescriptorInReserve(fd)) {
      ::close(fd);
      break;
    }
    filler.push_back(fd);
  }
  auto lowestFree = [] {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
  };
  const int before = lowestFree();
  EXPECT_TRUE(conn->EnableWake());
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    conn->Wake();
  });
  EXPECT_EQ(conn->WaitEvent(30000), TNetWait::Woken);
  waker.join();
  EXPECT_EQ(lowestFree(), before);
  for (int fd : filler) ::close(fd);
  conn.reset();
  ::close(sv[1]);
}

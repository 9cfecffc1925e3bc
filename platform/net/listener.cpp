// Accept threads and connection threads of one listener.
#include "platform/net/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <future>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/descriptor_reserve.h"
#include "platform/net/event_loop.h"
#include "platform/threads/threads.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kConnectionStack = 2 * 1024 * 1024;
#else
constexpr size_t kConnectionStack = 256 * 1024;
#endif

std::string AddressText(const sockaddr_storage& sa, int* port) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&sa);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    if (port) *port = ntohs(a->sin_port);
    return buf;
  }
  auto* a = reinterpret_cast<const sockaddr_in6*>(&sa);
  if (port) *port = ntohs(a->sin6_port);
  // An IPv4 client on a dual-stack socket reads as its plain IPv4 address.
  if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
    inet_ntop(AF_INET, reinterpret_cast<const unsigned char*>(&a->sin6_addr) + 12, buf, sizeof buf);
    return buf;
  }
  inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
  return buf;
}

struct Bound {
  int fd = -1;
  int port = 0;
};

Bound BindOne(const TNetBinding& b) {
  sockaddr_storage sa{};
  socklen_t len;
  int family;
  if (b.address.empty()) {
    family = AF_INET6;
    auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    a->sin6_port = htons(static_cast<uint16_t>(b.port));
    len = sizeof(sockaddr_in6);
  } else if (b.address.find(':') != std::string::npos) {
    family = AF_INET6;
    auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
    a->sin6_family = AF_INET6;
    std::string addr = b.address;
    if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') addr = addr.substr(1, addr.size() - 2);
    if (inet_pton(AF_INET6, addr.c_str(), &a->sin6_addr) != 1)
      throw ENetError("Invalid local address: " + b.address);
    a->sin6_port = htons(static_cast<uint16_t>(b.port));
    len = sizeof(sockaddr_in6);
  } else {
    family = AF_INET;
    auto* a = reinterpret_cast<sockaddr_in*>(&sa);
    a->sin_family = AF_INET;
    if (inet_pton(AF_INET, b.address.c_str(), &a->sin_addr) != 1)
      throw ENetError("Invalid local address: " + b.address);
    a->sin_port = htons(static_cast<uint16_t>(b.port));
    len = sizeof(sockaddr_in);
  }
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 && b.address.empty()) {  // no IPv6 on this host: all IPv4 addresses
    family = AF_INET;
    sa = {};
    auto* a = reinterpret_cast<sockaddr_in*>(&sa);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    a->sin_port = htons(static_cast<uint16_t>(b.port));
    len = sizeof(sockaddr_in);
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  }
  if (fd < 0) throw ENetError(std::string("Could not create socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6 && b.address.empty()) {
    int zero = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  std::string where = (b.address.empty() ? std::string("all addresses") : b.address) + " port " +
                      std::to_string(b.port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    int e = errno;
    ::close(fd);
    throw ENetError("Could not bind socket to " + where + ": " + std::strerror(e));
  }
  if (::listen(fd, 4096) != 0) {
    int e = errno;
    ::close(fd);
    throw ENetError("Could not listen on " + where + ": " + std::strerror(e));
  }
  sockaddr_storage got{};
  socklen_t gl = sizeof got;
  Bound out;
  out.fd = fd;
  out.port = b.port;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &gl) == 0) AddressText(got, &out.port);
  return out;
}

}  // namespace

struct TNetListener::State {
  Handler handler;
  std::vector<TNetBinding> bindings;
  SSL_CTX* tls = nullptr;
  TNetByteCounter count_in = nullptr;
  TNetByteCounter count_out = nullptr;
  Refusal refusal;

  // Guarded by mu.
  mutable std::mutex mu;
  std::condition_variable idle;
  std::set<TNetConnection*> connections;  // open: the ones a stop reaches
  // A connection leaves `connections` before it is freed (so that a stop
  // never reaches a freed one), and its thread may still run after that:
  // a stop waits for these two counts instead, so that nothing of ours
  // still uses OpenSSL (or anything else) once it returned and the process
  // may end.
  size_t unfreed = 0;  // accepted and not yet freed
  size_t threads = 0;  // connection threads not yet at their end
  bool accepting = false;

  // Owned by the service thread.
  std::vector<Bound> bound;
  std::vector<std::thread> accept_threads;
  std::vector<pid_t> accept_tids;
  int stop_fd = -1;
};

namespace {

struct ConnStart {
  std::shared_ptr<TNetListener::State> state;
  TNetConnection* conn;
};

bool Idle(const TNetListener::State& state) { return state.unfreed == 0 && state.threads == 0; }

// Takes an ended connection out of the registry and frees it; it counts as
// gone only once freed.
void Forget(TNetListener::State& state, std::unique_ptr<TNetConnection> conn) {
  {
    std::lock_guard lock(state.mu);
    state.connections.erase(conn.get());
  }
  conn.reset();
  std::lock_guard lock(state.mu);
  --state.unfreed;
  if (Idle(state)) state.idle.notify_all();
}

// The last act of a connection thread. OpenSSL keeps state per thread (its
// error queue, among others), which it frees as the thread exits; a thread
// that exits while the process ends, after OpenSSL's own clean-up ran, leaks
// it. So the thread frees it first, and only then counts itself gone.
void EndConnectionThread(TNetListener::State& state) {
  OPENSSL_thread_stop();
  std::lock_guard lock(state.mu);
  --state.threads;
  if (Idle(state)) state.idle.notify_all();
}

void* ConnectionThread(void* arg) {
  std::unique_ptr<ConnStart> start(static_cast<ConnStart*>(arg));
  auto state = std::move(start->state);
  std::unique_ptr<TNetConnection> conn(start->conn);
  try {
    state->handler(*conn);
  } catch (...) {
    // An escaping failure ends this connection only.
    conn->TakeHandOver();
  }
  ForgetThreadName();
  if (auto client = conn->TakeHandOver()) {
    // The connection lives on in a loop; it leaves the registry as it ends.
    TNetLoops::Shared().Add(conn.release(), std::move(client),
                            [state](TNetConnection* ended) { Forget(*state, std::unique_ptr<TNetConnection>(ended)); });
  } else {
    Forget(*state, std::move(conn));
  }
  EndConnectionThread(*state);
  return nullptr;
}

void AcceptLoop(std::shared_ptr<TNetListener::State> state, size_t index, pid_t* tidOut,
                std::promise<void>* ready);

// One descriptor held back for the whole process, so that an accept thread
// out of descriptors can still take a pending connection off its queue (and
// refuse it) instead of finding it there again at every poll. Shared by all
// listeners; g_spare_mu keeps two accept threads from giving it up at once.
std::mutex g_spare_mu;
int g_spare = -1;  // guarded by g_spare_mu

void KeepSpareDescriptor() {
  std::lock_guard lock(g_spare_mu);
  if (g_spare < 0) g_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Gives the spare up for one accept; the caller refuses what it returns and
// then calls KeepSpareDescriptor. -1 when nothing could be taken.
int AcceptOnSpare(int lfd) {
  std::lock_guard lock(g_spare_mu);
  if (g_spare < 0) return -1;
  ::close(g_spare);
  g_spare = -1;
  return ::accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// Answers (when the handler has something to say) and closes at once. The
// write never waits: the socket is non-blocking, and what does not fit in
// its send buffer is dropped.
void Refuse(TNetListener::State& state, int fd) {
  std::string answer;
  if (state.refusal) {
    try {
      answer = state.refusal();
    } catch (...) {
      answer.clear();
    }
  }
  if (!answer.empty()) {
    [[maybe_unused]] ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
  }
  ::close(fd);
}

}  // namespace

TNetListener::TNetListener(Handler handler) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
}

TNetListener::~TNetListener() { Deactivate(); }

void TNetListener::SetBindings(std::vector<TNetBinding> bindings) { state_->bindings = std::move(bindings); }
void TNetListener::SetTLS(SSL_CTX* ctx) { state_->tls = ctx; }
void TNetListener::SetRefusal(Refusal refusal) { state_->refusal = std::move(refusal); }
void TNetListener::SetByteCounters(TNetByteCounter in, TNetByteCounter out) {
  state_->count_in = in;
  state_->count_out = out;
}

bool TNetListener::Active() const { return !state_->accept_threads.empty(); }

void TNetListener::Activate() {
  if (Active()) return;
  std::vector<Bound> bound;
  try {
    for (const auto& b : state_->bindings) bound.push_back(BindOne(b));
  } catch (...) {
    for (auto& b : bound) ::close(b.fd);
    throw;
  }
  if (bound.empty()) throw ENetError("No binding to listen on");
  KeepSpareDescriptor();
  state_->stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state_->bound = std::move(bound);
  {
    std::lock_guard lock(state_->mu);
    state_->accepting = true;
  }
  state_->accept_tids.assign(state_->bound.size(), 0);
  for (size_t i = 0; i < state_->bound.size(); ++i) {
    std::promise<void> ready;
    auto f = ready.get_future();
    state_->accept_threads.emplace_back(AcceptLoop, state_, i, &state_->accept_tids[i], &ready);
    f.wait();
  }
}

void TNetListener::Deactivate() {
  if (!Active()) return;
  {
    std::lock_guard lock(state_->mu);
    state_->accepting = false;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(state_->stop_fd, &one, sizeof one);
  for (auto& t : state_->accept_threads) t.join();
  state_->accept_threads.clear();
  state_->accept_tids.clear();
  for (auto& b : state_->bound) ::close(b.fd);
  state_->bound.clear();
  ::close(state_->stop_fd);
  state_->stop_fd = -1;
  std::unique_lock lock(state_->mu);
  for (auto* c : state_->connections) c->Stop();
  state_->idle.wait(lock, [&] { return Idle(*state_); });
}

std::vector<pid_t> TNetListener::AcceptThreadIds() const { return state_->accept_tids; }

std::vector<int> TNetListener::BoundPorts() const {
  std::vector<int> out;
  for (const auto& b : state_->bound) out.push_back(b.port);
  return out;
}

size_t TNetListener::ConnectionCount() const {
  std::lock_guard lock(state_->mu);
  return state_->connections.size();
}

namespace {

void AcceptLoop(std::shared_ptr<TNetListener::State> state, size_t index, pid_t* tidOut,
                std::promise<void>* ready) {
  *tidOut = CurrentThreadId();
  int lfd = state->bound[index].fd;
  int stop_fd = state->stop_fd;
  ready->set_value();
  for (;;) {
    pollfd p[2] = {{lfd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) break;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    int fd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      if (e == EMFILE || e == ENFILE) {
        // The pending connection stays queued and keeps the listener
        // readable: take it on the spare descriptor and refuse it.
        int drained = AcceptOnSpare(lfd);
        if (drained >= 0) Refuse(*state, drained);
        KeepSpareDescriptor();
        if (drained >= 0) continue;
      }
      if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
        // Nothing could be taken: back off briefly instead of spinning.
        pollfd s{stop_fd, POLLIN, 0};
        ::poll(&s, 1, 50);
      }
      continue;
    }
    if (DescriptorInReserve(fd)) {
      Refuse(*state, fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage local{};
    socklen_t llen = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen);
    int peer_port = 0, local_port = 0;
    std::string peer_addr = AddressText(peer, &peer_port);
    std::string local_addr = AddressText(local, &local_port);
    auto* conn = new TNetConnection(fd, std::move(peer_addr), peer_port, std::move(local_addr), local_port);
    conn->SetTLSContext(state->tls);
    conn->SetByteCounters(state->count_in, state->count_out);
    {
      std::lock_guard lock(state->mu);
      if (!state->accepting) {
        delete conn;
        break;
      }
      state->connections.insert(conn);
      ++state->unfreed;
      ++state->threads;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConnectionStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new ConnStart{state, conn};
    pthread_t th;
    if (pthread_create(&th, &attr, ConnectionThread, start) != 0) {
      delete start;
      {
        std::lock_guard lock(state->mu);
        --state->threads;
      }
      Forget(*state, std::unique_ptr<TNetConnection>(conn));
    }
    pthread_attr_destroy(&attr);
  }
}

}  // namespace

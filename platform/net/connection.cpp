// Non-blocking socket I/O with poll time-outs, plain or through OpenSSL.
#include "platform/net/connection.h"

#include "platform/net/event_loop.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::string TLSErrorText() {
  std::string text;
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? "TLS handshake failed" : text;
}

constexpr size_t kReadChunk = 16384;
// The output buffer's memory kept between texts.
constexpr size_t kKeptOutput = 16384;
// At most this much is taken out of TLS per Fill: a fast peer cannot grow the
// buffer past what the HTTP and frame limits look at; the rest stays in the
// TLS object, and WaitEvent answers Readable for it (SSL_pending).
constexpr size_t kMaxTLSFill = 4 * kReadChunk;

void WakeHandler(int) {}

std::once_flag g_wakeHandlerOnce;

void InstallWakeHandler() {
  std::call_once(g_wakeHandlerOnce, [] {
    struct sigaction sa{};
    sa.sa_handler = WakeHandler;
    sigemptyset(&sa.sa_mask);
    // Calls that restart do so; a wait's ppoll never restarts, which is
    // what ends it.
    sa.sa_flags = SA_RESTART;
    ::sigaction(TNetConnection::kWakeSignal, &sa, nullptr);
  });
}

// The calling thread blocks the wake-up signal for good; the mask its waits
// use is the one it had, with that signal open.
struct TWaitMask {
  bool ready = false;
  sigset_t during;
};
thread_local TWaitMask t_waitMask;

const sigset_t& BlockWakeSignalHere() {
  if (!t_waitMask.ready) {
    InstallWakeHandler();
    sigset_t add;
    sigemptyset(&add);
    sigaddset(&add, TNetConnection::kWakeSignal);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &add, &old);
    sigdelset(&old, TNetConnection::kWakeSignal);
    t_waitMask.during = old;
    t_waitMask.ready = true;
  }
  return t_waitMask.during;
}

timespec MsSpec(int ms) {
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return ts;
}

}  // namespace

// A standard signal (pending ones merge, none queue up), ignored by default,
// and sent by nothing else in the service.
const int TNetConnection::kWakeSignal = SIGURG;

TNetConnection::TNetConnection(int fd, std::string peerAddress, int peerPort, std::string localAddress,
                               int localPort)
    : fd_(fd),
      peer_address_(std::move(peerAddress)),
      peer_port_(peerPort),
      local_address_(std::move(localAddress)),
      local_port_(localPort) {}

TNetConnection::~TNetConnection() {
  Close();
  if (ssl_ != nullptr) SSL_free(ssl_);
}

bool TNetConnection::PollFor(short events, int timeoutMs) {
  int fd = fd_.load();
  if (fd < 0) return false;
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool TNetConnection::StartTLS(int timeoutMs, std::string* error) {
  SSL_CTX* ctx = tls_ctx_;
  int fd = fd_.load();
  if (fd < 0 || ctx == nullptr) return false;
  ERR_clear_error();
  ssl_ = SSL_new(ctx);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
    if (error) *error = TLSErrorText();
    return false;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int r;
    int err;
    {
      std::lock_guard lock(tls_mu_);
      r = SSL_accept(ssl_);
      err = r == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
    }
    if (r == 1) return true;
    short want = 0;
    if (err == SSL_ERROR_WANT_READ) want = POLLIN;
    else if (err == SSL_ERROR_WANT_WRITE) want = POLLOUT;
    if (want == 0 || !PollFor(want, RemainingMs(deadline))) {
      if (error) *error = want == 0 ? TLSErrorText() : "TLS handshake timed out";
      ERR_clear_error();
      return false;
    }
  }
}

long TNetConnection::ReadSome(char* dst, size_t cap) {
  int fd = fd_.load();
  if (fd < 0 || peer_closed_) return -1;
  if (ssl_ != nullptr) {
    std::lock_guard lock(tls_mu_);
    ERR_clear_error();
    int r = SSL_read(ssl_, dst, static_cast<int>(cap));
    if (r > 0) return r;
    int err = SSL_get_error(ssl_, r);
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      readable_ = false;
      return 0;
    }
    peer_closed_ = true;
    return -1;
  }
  for (;;) {
    ssize_t r = ::recv(fd, dst, cap, 0);
    if (r > 0) return r;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      readable_ = false;
      return 0;
    }
    peer_closed_ = true;
    return -1;
  }
}

long TNetConnection::Fill(int timeoutMs) {
  if (Ending()) {
    DiscardInput();
    return -1;
  }
  if (in_pos_ > 0 && in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
  // A loop-served socket that read dry has nothing until its loop sees
  // input again (its epoll set is edge-triggered): no read that can only
  // answer "would block", which would cost every pass a system call.
  if (!MayRead() && ServedByLoop()) return 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    char buf[kReadChunk];
    long r = ReadSome(buf, sizeof buf);
    if (r > 0) {
      // Take what TLS already decrypted, up to the cap; what stays there is
      // seen by WaitEvent through SSL_pending, so no poll waits on it.
      if (ssl_ != nullptr) {
        in_.append(buf, static_cast<size_t>(r));
        long total = r;
        while (static_cast<size_t>(total) < kMaxTLSFill) {
          long more = ReadSome(buf, sizeof buf);
          if (more <= 0) break;
          in_.append(buf, static_cast<size_t>(more));
          total += more;
        }
        if (count_in_) count_in_(total);
        return total;
      }
      in_.append(buf, static_cast<size_t>(r));
      if (count_in_) count_in_(r);
      return r;
    }
    if (r < 0) return -1;
    if (r == 0 && ServedByLoop()) return 0;  // a loop thread never waits on one socket
    int left = RemainingMs(deadline);
    if (left <= 0 && timeoutMs >= 0) return 0;
    if (!PollFor(POLLIN, left)) {
      if (fd_.load() < 0) return -1;
      if (RemainingMs(deadline) <= 0) return 0;
    }
  }
}

bool TNetConnection::FillTo(size_t n, int timeoutMs) {
  while (Buffered().size() < n) {
    if (Fill(timeoutMs) <= 0) return false;
  }
  return true;
}

bool TNetConnection::ReadExact(void* dst, size_t n, int timeoutMs) {
  if (!FillTo(n, timeoutMs)) return false;
  std::memcpy(dst, in_.data() + in_pos_, n);
  Consume(n);
  return true;
}

void TNetConnection::Consume(size_t n) {
  in_pos_ += std::min(n, in_.size() - in_pos_);
  if (in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  } else if (in_pos_ > 65536 && in_pos_ * 2 > in_.size()) {
    in_.erase(0, in_pos_);
    in_pos_ = 0;
  }
}

void TNetConnection::DiscardInput() {
  in_.clear();
  in_.shrink_to_fit();
  in_pos_ = 0;
}

TNetWait TNetConnection::WaitEvent(int timeoutMs) {
  if (Ending()) {
    DiscardInput();
    return TNetWait::Closed;
  }
  if (!Buffered().empty()) return TNetWait::Readable;
  int fd = fd_.load();
  if (fd < 0 || peer_closed_) return TNetWait::Closed;
  if (ssl_ != nullptr) {
    std::lock_guard lock(tls_mu_);
    if (SSL_pending(ssl_) > 0) return TNetWait::Readable;
  }
  const sigset_t& during = BlockWakeSignalHere();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(fd_mu_);
      if (wake_pending_) {
        wake_pending_ = false;
        return TNetWait::Woken;
      }
      // From here a Wake signals this thread; until the ppoll below the
      // signal stays pending, blocked, and ends the ppoll at once.
      waiting_ = wake_enabled_;
      waiter_ = ::pthread_self();
    }
    pollfd p{fd, POLLIN, 0};
    timespec ts{};
    if (timeoutMs >= 0) ts = MsSpec(RemainingMs(deadline));
    const int r = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &ts, &during);
    const int err = r < 0 ? errno : 0;
    bool woken;
    {
      std::lock_guard lock(fd_mu_);
      waiting_ = false;
      woken = wake_pending_;
      wake_pending_ = false;
    }
    if (woken) return TNetWait::Woken;
    if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) ? TNetWait::Readable : TNetWait::Timeout;
    if (r == 0 || err != EINTR) return TNetWait::Timeout;
    // Interrupted with nothing pending: a signal left from an earlier wait,
    // or another signal. Wait for what is left.
    if (timeoutMs >= 0 && RemainingMs(deadline) <= 0) return TNetWait::Timeout;
  }
}

bool TNetConnection::EnableWake() {
  InstallWakeHandler();
  std::lock_guard lock(fd_mu_);
  if (fd_.load() < 0) return false;
  wake_enabled_ = true;
  return true;
}

void TNetConnection::Wake() {
  // Under fd_mu_: the waiter clears waiting_ under it before it leaves
  // WaitEvent, so the signal only ever reaches a thread inside its wait.
  std::lock_guard lock(fd_mu_);
  if (!wake_enabled_ || wake_pending_) return;  // pending: already signalled or seen before the wait
  wake_pending_ = true;
  if (loop_ != nullptr) loop_->PostWake();
  else if (waiting_) ::pthread_kill(waiter_, kWakeSignal);
}

bool TNetConnection::TakeWake() {
  std::lock_guard lock(fd_mu_);
  bool was = wake_pending_;
  wake_pending_ = false;
  return was;
}

void TNetConnection::HandToLoop(std::unique_ptr<TNetLoopClient> client) { handover_ = std::move(client); }

std::unique_ptr<TNetLoopClient> TNetConnection::TakeHandOver() { return std::move(handover_); }

void TNetConnection::AttachLoop(TNetLoopBinding* binding) {
  {
    std::lock_guard lock(fd_mu_);
    loop_ = binding;
    if (ssl_ != nullptr) {
      // A write the socket did not take is retried from the output buffer,
      // which may have moved meanwhile; a partial one is taken as it is.
      std::lock_guard tls(tls_mu_);
      SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
  }
  readable_ = true;  // what came before the loop took it is read at its first pass
  loop_mode_.store(true, std::memory_order_release);
}

void TNetConnection::DetachLoop() {
  std::lock_guard lock(fd_mu_);
  loop_ = nullptr;
}

bool TNetConnection::FlushOutput() {
  std::lock_guard wlock(write_mu_);
  return FlushLocked();
}

long TNetConnection::SendNow(std::string_view data) {
  size_t sent = 0;
  while (sent < data.size()) {
    std::lock_guard flock(fd_mu_);
    int fd = fd_.load();
    if (fd < 0) return -1;
    const char* at = data.data() + sent;
    const size_t left = data.size() - sent;
    if (ssl_ != nullptr) {
      std::lock_guard lock(tls_mu_);
      ERR_clear_error();
      int n = SSL_write(ssl_, at, static_cast<int>(std::min<size_t>(left, 1 << 30)));
      int err = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, n);
      ERR_clear_error();
      if (n > 0) sent += static_cast<size_t>(n);
      else if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) break;
      else return -1;
    } else {
      ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) return -1;
      sent += static_cast<size_t>(n);
    }
  }
  if (count_out_ && sent > 0) count_out_(static_cast<int64_t>(sent));
  return static_cast<long>(sent);
}

long TNetConnection::SendNow(std::string_view head, std::string_view body) {
  size_t sent = 0;
  const size_t total = head.size() + body.size();
  while (sent < total) {
    std::unique_lock flock(fd_mu_);
    int fd = fd_.load();
    if (fd < 0) return -1;
    if (ssl_ != nullptr) {
      // A TLS record is written piece by piece: the gather is for plain sockets.
      flock.unlock();
      const long a = sent < head.size() ? SendNow(head.substr(sent)) : 0;
      if (a < 0) return -1;
      sent += static_cast<size_t>(a);
      if (sent < head.size()) return static_cast<long>(sent);
      const long b = SendNow(body.substr(sent - head.size()));
      if (b < 0) return -1;
      return static_cast<long>(sent + static_cast<size_t>(b));
    }
    iovec iov[2];
    int n = 0;
    if (sent < head.size()) {
      iov[n++] = {const_cast<char*>(head.data() + sent), head.size() - sent};
      iov[n++] = {const_cast<char*>(body.data()), body.size()};
    } else {
      const size_t at = sent - head.size();
      iov[n++] = {const_cast<char*>(body.data() + at), body.size() - at};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(n);
    ssize_t r = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (r <= 0) return -1;
    sent += static_cast<size_t>(r);
  }
  if (count_out_ && sent > 0) count_out_(static_cast<int64_t>(sent));
  return static_cast<long>(sent);
}

bool TNetConnection::Write(std::string_view head, std::string_view body, int timeoutMs) {
  {
    std::lock_guard wlock(write_mu_);
    if (ServedByLoop()) {
      if (out_failed_ || fd_.load() < 0) return false;
      if (out_pos_ == out_.size()) {
        const long r = SendNow(head, body);
        if (r < 0) {
          out_failed_ = true;
          return false;
        }
        size_t done = static_cast<size_t>(r);
        const size_t fromHead = std::min(done, head.size());
        head.remove_prefix(fromHead);
        body.remove_prefix(done - fromHead);
        if (head.empty() && body.empty()) return true;
      }
      out_.append(head);
      out_.append(body);
      return FlushLocked();
    }
  }
  // A connection thread's blocking write takes the bytes joined.
  std::string joined;
  joined.reserve(head.size() + body.size());
  joined.append(head).append(body);
  return Write(joined, timeoutMs);
}

bool TNetConnection::FlushLocked() {
  if (out_pos_ < out_.size()) {
    const long r = SendNow(std::string_view(out_).substr(out_pos_));
    if (r < 0) out_failed_ = true;
    else out_pos_ += static_cast<size_t>(r);
  }
  if (out_failed_ || out_pos_ == out_.size()) {
    // A large text's buffer is given back once it left: most connections
    // hold nothing between texts.
    if (out_.capacity() > kKeptOutput) std::string().swap(out_);
    else out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ > 65536 && out_pos_ * 2 > out_.size()) {
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
  out_size_.store(out_.size() - out_pos_, std::memory_order_relaxed);
  return !out_failed_;
}

bool TNetConnection::Write(std::string_view data, int timeoutMs) {
  std::lock_guard wlock(write_mu_);
  if (ServedByLoop()) {
    if (out_failed_ || fd_.load() < 0) return false;
    if (out_pos_ == out_.size()) {
      // Nothing waits before it: straight to the socket, only what it does
      // not take now is kept.
      const long r = SendNow(data);
      if (r < 0) {
        out_failed_ = true;
        return false;
      }
      data.remove_prefix(static_cast<size_t>(r));
      if (data.empty()) return true;
    }
    out_.append(data);
    return FlushLocked();
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < data.size()) {
    short want = POLLOUT;
    int fd;
    {
      // The descriptor is used only under fd_mu_, which Close takes: after
      // Close the write fails, and never reaches a reused descriptor number.
      std::lock_guard flock(fd_mu_);
      fd = fd_.load();
      if (fd < 0) return false;
      if (ssl_ != nullptr) {
        int r;
        int err;
        {
          std::lock_guard lock(tls_mu_);
          ERR_clear_error();
          r = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
          err = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
          ERR_clear_error();
        }
        if (r > 0) {
          done += static_cast<size_t>(r);
          continue;
        }
        if (err == SSL_ERROR_WANT_READ) want = POLLIN;
        else if (err != SSL_ERROR_WANT_WRITE) return false;
      } else {
        ssize_t r = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (r > 0) {
          done += static_cast<size_t>(r);
          continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (!(r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return false;
      }
    }
    // Wait outside the lock, in short slices, so a Close meanwhile is seen
    // soon. A poll on a descriptor closed meanwhile only wakes early; the
    // next round sees the close under the lock.
    int left = RemainingMs(deadline);
    if (left <= 0) return false;
    pollfd p{fd, want, 0};
    int r = ::poll(&p, 1, std::min(left, 100));
    if (r < 0 && errno != EINTR) return false;
  }
  if (count_out_ && done > 0) count_out_(static_cast<int64_t>(done));
  return true;
}

void TNetConnection::Shutdown() {
  if (ServedByLoop()) {
    // What was written before (a kill message) leaves first, as far as the
    // socket takes it now: the loop will not flush a shut socket.
    std::lock_guard wlock(write_mu_);
    FlushLocked();
  }
  ShutdownNow();
}

void TNetConnection::ShutdownNow() {
  shut_.store(true, std::memory_order_relaxed);
  std::lock_guard lock(fd_mu_);
  int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  // A loop learns of it at once (the hang-up may come later or not at all).
  if (loop_ != nullptr) loop_->PostWake();
}

void TNetConnection::Stop() {
  ending_.store(true, std::memory_order_relaxed);
  ShutdownNow();
}

void TNetConnection::Close() {
  std::lock_guard lock(fd_mu_);
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  wake_enabled_ = false;
  wake_pending_ = false;
  loop_ = nullptr;
}

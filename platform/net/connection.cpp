// Non-blocking socket I/O with poll time-outs, plain or through OpenSSL.
#include "platform/net/connection.h"

#include "platform/net/descriptor_reserve.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>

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
// At most this much is taken out of TLS per Fill: a fast peer cannot grow the
// buffer past what the HTTP and frame limits look at; the rest stays in the
// TLS object, and WaitEvent answers Readable for it (SSL_pending).
constexpr size_t kMaxTLSFill = 4 * kReadChunk;

}  // namespace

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
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    peer_closed_ = true;
    return -1;
  }
  for (;;) {
    ssize_t r = ::recv(fd, dst, cap, 0);
    if (r > 0) return r;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    peer_closed_ = true;
    return -1;
  }
}

long TNetConnection::Fill(int timeoutMs) {
  if (in_pos_ > 0 && in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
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
  if (!Buffered().empty()) return TNetWait::Readable;
  int fd = fd_.load();
  if (fd < 0 || peer_closed_) return TNetWait::Closed;
  if (ssl_ != nullptr) {
    std::lock_guard lock(tls_mu_);
    if (SSL_pending(ssl_) > 0) return TNetWait::Readable;
  }
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  int r;
  do {
    r = ::poll(p, wake_fd_ >= 0 ? 2 : 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return TNetWait::Timeout;
  if (wake_fd_ >= 0 && (p[1].revents & POLLIN)) {
    uint64_t v;
    [[maybe_unused]] ssize_t n = ::read(wake_fd_, &v, sizeof v);
    return TNetWait::Woken;
  }
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return TNetWait::Readable;
  return TNetWait::Timeout;
}

bool TNetConnection::EnableWake() {
  std::lock_guard lock(fd_mu_);
  if (fd_.load() < 0) return false;
  if (wake_fd_ < 0) {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A connection's second descriptor keeps out of the reserve as its
    // socket does (the listener's check came before this one existed).
    if (wake_fd_ >= 0 && DescriptorInReserve(wake_fd_)) {
      ::close(wake_fd_);
      wake_fd_ = -1;
    }
  }
  return wake_fd_ >= 0;
}

void TNetConnection::Wake() {
  // Under fd_mu_: Close closes the eventfd under it too, so a wake-up never
  // reaches a closed (or reused) descriptor number.
  std::lock_guard lock(fd_mu_);
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

bool TNetConnection::Write(std::string_view data, int timeoutMs) {
  std::lock_guard wlock(write_mu_);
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
  std::lock_guard lock(fd_mu_);
  int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TNetConnection::Close() {
  std::lock_guard lock(fd_mu_);
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

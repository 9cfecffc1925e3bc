// A TCP listener: one accept thread per binding, one thread per connection
// (until a handler hands it to the event loops).
//
// Activate() binds every listed address and port and starts one accept thread
// for each; every accepted connection gets its own thread on a small stack
// (256 KiB; more under AddressSanitizer, whose frames are larger), which runs
// the handler and then closes and frees the connection. Deactivate() stops
// accepting, stops every open connection (TNetConnection::Stop: their input
// is discarded unread and their threads see the close and end) and waits
// until every connection is freed (also one a loop served) and every
// connection thread has come to its end, its OpenSSL state freed: once it
// returns, the process may end (and OpenSSL's exit clean-up run) safely.
//
// Descriptors: a connection whose descriptor lands in the reserve kept for
// the rest of the process (descriptor_reserve.h) is refused at once, on the
// accept thread: the refusal handler is told and gives the bytes to send it
// before the close. When accept itself fails for want of descriptors, the
// pending connection is still taken off the queue (a spare descriptor is
// given up for it) and refused the same way, so a listener never spins on a
// connection it cannot accept; when even that fails it backs off briefly.
//
// A handler may hand its connection to the event loops instead
// (TNetConnection::HandToLoop): the thread then ends, and the connection
// stays registered (and is stopped by Deactivate) until its loop ends it.
//
// Thread safety: Activate, Deactivate and the accessors are called by the
// owning (service) thread. The connection registry is guarded by the shared
// state's mutex; connection threads hold a reference to that state, so a
// thread still returning after Deactivate returned (it only drops that
// reference) touches nothing freed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TNetConnection;
typedef struct ssl_ctx_st SSL_CTX;

class ENetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TNetBinding {
  std::string address;  // "" binds every local address (IPv4 and IPv6)
  int port = 0;         // 0 takes a free port (tests); BoundPorts() tells which
};

using TNetByteCounter = void (*)(int64_t bytes);

class TNetListener {
 public:
  // Runs on the connection's own thread; the connection is closed and freed
  // when it returns (or throws: the exception ends the connection only),
  // unless it was handed to the loops.
  using Handler = std::function<void(TNetConnection&)>;

  explicit TNetListener(Handler handler);
  ~TNetListener();
  TNetListener(const TNetListener&) = delete;
  TNetListener& operator=(const TNetListener&) = delete;

  void SetBindings(std::vector<TNetBinding> bindings);
  // The TLS context handed to each connection (StartTLS uses it); the
  // context must outlive the listener's activity. nullptr: plain.
  void SetTLS(SSL_CTX* ctx);
  void SetByteCounters(TNetByteCounter in, TNetByteCounter out);
  // Called on an accept thread for each connection refused for want of
  // descriptors; returns what to send it before the close ("": nothing).
  // Set before Activate.
  using Refusal = std::function<std::string()>;
  void SetRefusal(Refusal refusal);

  // Binds and listens on every binding, then starts the accept threads.
  // Throws ENetError (nothing left bound) when any binding fails.
  void Activate();
  // Idempotent; see the file comment.
  void Deactivate();
  bool Active() const;

  // Kernel thread IDs of the accept threads, in binding order.
  std::vector<pid_t> AcceptThreadIds() const;
  // The ports actually bound, in binding order.
  std::vector<int> BoundPorts() const;
  size_t ConnectionCount() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

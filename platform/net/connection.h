// One accepted TCP connection, plain or TLS, as the connection threads use it.
//
// The socket is non-blocking; every wait is a poll with a time-out, so a read
// never blocks longer than its caller allows. A connection thread can also be
// woken in its wait when its session queues a message. The wake-up costs no
// descriptor: a connection holds its socket and nothing else, so a host's
// descriptor limit admits as many player connections as sockets fit.
//
// The wake-up: a pending flag plus a thread-directed signal (kWakeSignal, a
// standard signal, so pending ones merge into one). A waiting thread keeps
// the signal blocked at all times and unblocks it only inside ppoll, whose
// mask swap is atomic with the wait. WaitEvent tests the flag and marks
// itself as waiting under fd_mu_; Wake sets the flag and, only while the
// owner is marked waiting, signals that thread, under the same lock. So a
// wake-up that comes before the ppoll stays pending on the blocked signal
// and ends the ppoll at once; one that comes before the test is seen by it;
// and no signal goes to a thread that is not inside WaitEvent (it cannot
// leave it, or end, without taking fd_mu_ first). A signal left over from a
// wait that ended on input ends a later ppoll early: that wait sees no flag
// and waits again for what is left of its time.
// Received bytes land in an input buffer of our own, which lets the HTTP
// connect step look at the first line without consuming it and lets the
// WebSocket reader take exact byte counts.
//
// Thread safety: the connection belongs to its connection thread, which alone
// reads, closes and frees it. Write(), Wake() and Shutdown() may also be
// called from other threads (a session's sender, a kill message, the idle
// sweep) for as long as the object lives:
//   - write_mu_ serialises whole writes;
//   - fd_mu_ guards closing the socket against every use of it from another
//     thread: Write holds it around each send, Shutdown around its shutdown.
//     It also guards the wake-up state (enabled, pending, the waiting
//     thread). After Close a Write fails and a Wake does nothing, so neither
//     reaches a reused descriptor number or a thread that left;
//   - tls_mu_ serialises TLS calls (read or write): one TLS object never runs
//     two calls at once.
// Lock order: write_mu_, fd_mu_, tls_mu_. Shutdown() never closes the
// descriptor, so its number is never reused while the owner still uses it.
//
// Served by an event loop (event_loop.h): once a connection is handed to the
// loops, its loop thread is its owner. Then nothing waits: Fill answers what
// is there at once, Write appends to an output buffer and sends what the
// socket takes (the loop sends the rest when the socket drains), and Wake
// puts the connection on its loop's ready list instead of signalling a
// thread. The output buffer is guarded by write_mu_.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>

#include <memory>

class TNetLoopClient;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// Where the byte counts of every connection go (the run-time traffic totals).
using TNetByteCounter = void (*)(int64_t bytes);

enum class TNetWait { Timeout, Readable, Woken, Closed };

// A loop's handle on one connection it serves: how a Wake reaches the loop.
class TNetLoopBinding {
 public:
  // Puts the connection on its loop's ready list (any thread).
  virtual void PostWake() = 0;

 protected:
  ~TNetLoopBinding() = default;
};

class TNetConnection {
 public:
  // Takes ownership of the connected descriptor `fd`.
  TNetConnection(int fd, std::string peerAddress, int peerPort, std::string localAddress, int localPort);
  ~TNetConnection();
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  const std::string& PeerAddress() const { return peer_address_; }
  int PeerPort() const { return peer_port_; }
  const std::string& LocalAddress() const { return local_address_; }
  int LocalPort() const { return local_port_; }
  bool IsTLS() const { return ssl_ != nullptr; }

  void SetByteCounters(TNetByteCounter in, TNetByteCounter out) { count_in_ = in; count_out_ = out; }

  // The listener's TLS context (nullptr on a plain listener); StartTLS uses it.
  void SetTLSContext(SSL_CTX* ctx) { tls_ctx_ = ctx; }
  bool WantsTLS() const { return tls_ctx_ != nullptr; }
  // Runs the server side of a TLS handshake within `timeoutMs`. False (with
  // the reason in `error`) when it fails; the connection is then unusable.
  bool StartTLS(int timeoutMs, std::string* error = nullptr);

  // Bytes received and not yet consumed.
  std::string_view Buffered() const { return std::string_view(in_).substr(in_pos_); }
  void Consume(size_t n);
  // Drops everything received so far ("discard its input").
  void DiscardInput();

  // Reads what is available into the input buffer, waiting at most
  // `timeoutMs` (0: only what is already there) for the first byte. Answers
  // the bytes added; 0 on time-out; -1 when the peer closed or on an error.
  long Fill(int timeoutMs);
  // Waits until at least `n` bytes are buffered; each wait for more bytes
  // may take `timeoutMs`. False on time-out, close or error.
  bool FillTo(size_t n, int timeoutMs);
  // Copies `n` bytes out (FillTo first); false on time-out, close or error.
  bool ReadExact(void* dst, size_t n, int timeoutMs);

  // Lets Wake() end this connection's waits. Takes no descriptor (see the
  // top of the file). False when the connection is closed.
  // REQUIRES: before any other thread may Wake().
  bool EnableWake();
  // Waits for input or for Wake(), at most `timeoutMs` (-1: no limit).
  // Buffered input answers Readable at once. A pending wake-up is cleared.
  // Blocks kWakeSignal on the calling thread for good (the owner thread).
  TNetWait WaitEvent(int timeoutMs);
  // Makes the next (or a current) WaitEvent answer Woken; nothing before
  // EnableWake() or after Close(). Any thread.
  void Wake();

  // The signal that ends a waiting WaitEvent. Its handler does nothing and
  // restarts the calls that can be restarted; only the ppoll of a wait sees
  // it, as the waiting threads block it everywhere else.
  static const int kWakeSignal;

  // Writes all of `data` within `timeoutMs`; false on error, close or
  // time-out. Any thread; one whole write at a time. Loop-served: the
  // bytes join the output buffer whole and never wait; false after close
  // or once a send failed.
  bool Write(std::string_view data, int timeoutMs = 30000);
  // The same for `head` followed by `body`, as one write: loop-served, one
  // gather send when nothing waits before them (no copy of the body unless
  // the socket leaves part of it).
  bool Write(std::string_view head, std::string_view body, int timeoutMs = 30000);

  // Ends the connection for both directions without closing the descriptor;
  // the owner's next read or wait sees the close. Any thread.
  void Shutdown();
  // Shutdown for a stopping listener: besides, whatever input is still
  // queued (in the kernel or in the input buffer) is discarded unread, so
  // one client's burst cannot hold a stop for a pass per frame. From here
  // Fill answers -1, WaitEvent answers Closed and Buffered is empty. Any
  // thread; the owner discards on its next read or wait.
  void Stop();
  // Stop was called.
  bool Ending() const { return ending_.load(std::memory_order_relaxed); }
  // Closes the descriptor and ends the wake-up (owner thread only;
  // also done by the destructor).
  void Close();
  bool IsClosed() const { return fd_ < 0; }

  // ---- Event-loop service (event_loop.h).
  // The owner thread hands the connection to the loops: the listener passes
  // `client` to TNetLoops::Add once its handler returned.
  void HandToLoop(std::unique_ptr<TNetLoopClient> client);
  std::unique_ptr<TNetLoopClient> TakeHandOver();
  // Set once by the loop that takes the connection; null before Close.
  void AttachLoop(TNetLoopBinding* binding);
  void DetachLoop();
  bool ServedByLoop() const { return loop_mode_.load(std::memory_order_acquire); }
  // Answers and clears a pending Wake (loop thread).
  bool TakeWake();
  // The loop saw input (or a hang-up) on the socket; a read that finds
  // nothing more clears it (loop thread).
  void NoteReadable() { readable_ = true; }
  // A shut connection counts as readable: its next read sees the close,
  // whether or not the hang-up came as an event.
  bool MayRead() const { return readable_ || shut_.load(std::memory_order_relaxed); }
  // Sends what the output buffer holds, as far as the socket takes it,
  // without waiting. False once a send failed.
  bool FlushOutput();
  // Bytes written and not yet taken by the socket (any thread).
  size_t OutputPending() const { return out_size_.load(std::memory_order_relaxed); }
  int Descriptor() const { return fd_.load(); }

 private:
  long ReadSome(char* dst, size_t cap);  // >0 bytes, 0 would block, -1 closed
  bool PollFor(short events, int timeoutMs);
  // Sends what the socket takes now: the bytes sent, -1 on failure.
  long SendNow(std::string_view data);  // REQUIRES: write_mu_ held
  long SendNow(std::string_view head, std::string_view body);  // REQUIRES: write_mu_ held
  bool FlushLocked();                   // REQUIRES: write_mu_ held
  void ShutdownNow();
  std::atomic<int> fd_;
  std::mutex fd_mu_;  // closing against Write, Wake and Shutdown; the wake-up state
  // Guarded by fd_mu_:
  bool wake_enabled_ = false;
  bool wake_pending_ = false;
  bool waiting_ = false;  // the owner is inside WaitEvent, as waiter_
  pthread_t waiter_{};
  SSL_CTX* tls_ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string peer_address_;
  int peer_port_;
  std::string local_address_;
  int local_port_;
  std::string in_;
  size_t in_pos_ = 0;
  bool peer_closed_ = false;
  std::atomic<bool> ending_{false};
  TNetByteCounter count_in_ = nullptr;
  TNetByteCounter count_out_ = nullptr;
  std::mutex write_mu_;  // one writer at a time
  std::mutex tls_mu_;    // one TLS call at a time
  // Loop service.
  std::atomic<bool> loop_mode_{false};
  TNetLoopBinding* loop_ = nullptr;  // guarded by fd_mu_
  std::unique_ptr<TNetLoopClient> handover_;  // owner thread
  bool readable_ = false;                      // owner (loop) thread
  std::atomic<bool> shut_{false};              // Shutdown or Stop was called
  std::string out_;                            // guarded by write_mu_
  size_t out_pos_ = 0;                         // guarded by write_mu_
  bool out_failed_ = false;                    // guarded by write_mu_
  std::atomic<size_t> out_size_{0};
};

// The context of one accepted connection, as the HTTP and WebSocket events see
// it: the socket, the listener it came in on, and the data slot that holds the
// connection's admission record (TConnectRec).
//
// Thread safety: owned by the connection's thread (its loop thread once the
// event loops serve it). Other threads reach it
// only through its record in ConnectData (the idle sweep shuts the socket
// down) or through a session that writes to `Connection` (TNetConnection
// serialises writes).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/players/front/connection_admission.h"

class TNetConnection;

// The base of whatever a side (player or admin) keeps per connection in
// TConnContext::Session. A side derives its session type from it and casts
// back with dynamic_cast (or static_cast when it alone sets the slot).
struct TConnSession {
  virtual ~TConnSession() = default;
};

struct TConnContext;

// A message of a loop-served connection handed to the worker pool: the
// connection runs no pass (and does not end) until the work is done, so the
// session's messages keep their order and the work may use the context.
// The worker sets Then and Done and wakes the connection under Mu, so the
// loop that sees Done knows the worker is through with the connection.
struct TOffLoopWork {
  std::mutex Mu;
  bool Done = false;                          // guarded by Mu
  std::function<void(TConnContext&)> Then;    // guarded by Mu; run on the loop thread
};

enum class TListenerKind { lkHTTP, lkHTTPS, lkWS, lkWSS };

struct TConnContext {
  TConnContext(TNetConnection& AConnection, TListenerKind AKind, int APort)
      : Connection(AConnection), Kind(AKind), ListenerPort(APort) {}
  TConnContext(const TConnContext&) = delete;
  TConnContext& operator=(const TConnContext&) = delete;
  // REQUIRES: the record (if any) is dropped before the socket is closed, so
  // the sweep never shuts down a descriptor number that was reused.
  ~TConnContext() { Data.reset(); }

  TNetConnection& Connection;
  const TListenerKind Kind;
  const int ListenerPort;  // the port setting of the listener
  // The data slot: the admission record, or nothing (refused, or not yet).
  std::unique_ptr<TConnectRec> Data;
  // Set by an execute pass that wants the loop to end (socket closed).
  bool Done = false;
  // How long the next wait between passes may last (ms; -1: until input or a
  // wake-up). A session with timed work (its keep-alive ping) sets it.
  int PassTimeoutMs = -1;
  // Set (through LingerOnLoop, ws_loop.h) by a pass on a loop-served
  // connection that closes after a pause: the loop runs no further pass and
  // closes the socket, its input discarded, at this time.
  std::chrono::steady_clock::time_point CloseAt{};
  // A player's own wait on a loop-served connection (the pause after a
  // wrong password, the kill message's linger): no pass runs before this
  // time, whatever arrives; then AfterHold runs on the loop thread.
  std::chrono::steady_clock::time_point HoldUntil{};
  std::function<void()> AfterHold;
  // Set while a message of this connection is on the worker pool.
  std::shared_ptr<TOffLoopWork> OffLoop;
  // Session data of the side that owns the connection (player or admin).
  std::shared_ptr<TConnSession> Session;
};

// TSessionLink: the one way a player session reaches its WebSocket
// connection.
//
// A session outlives its connection (it stays listed for MaxDisconMinutes),
// while the connection and its context belong to the listener's connection
// thread and are freed when that thread ends. The link is shared between the
// session and the connection context (TConnContext::Session); PlayerDisconnect
// detaches it before the context goes, and every writer goes through it, so
// no write ever reaches a closed or reused descriptor.
//
// Thread safety: every method is safe from any thread. `mu_` (a shared mutex)
// guards `ctx_`: writers and Wake hold it shared for the length of their call
// (TNetConnection serialises whole writes itself), Detach holds it exclusively,
// so it waits for a write in flight and none starts afterwards. No session
// lock is ever held while a link writes, so a producer that queues a message
// never waits behind a slow client's socket.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "server/players/front/connection_context.h"

class TSessionLink : public TConnSession {
 public:
  explicit TSessionLink(TConnContext* Context) : ctx_(Context) {}
  TSessionLink(const TSessionLink&) = delete;
  TSessionLink& operator=(const TSessionLink&) = delete;

  // Writes one text frame; false when detached or the write failed.
  bool WriteText(std::string_view Message);
  // Writes one close frame; false when detached or the write failed.
  bool WriteClose(uint16_t Code);
  // Wakes the connection thread (nothing once detached).
  void Wake();
  // Stamps the connection record's last-activity tick.
  void TickTCP();
  // Ends the connection for both directions (the owner's next wait sees it).
  void Shutdown();
  // The connection still reports itself open.
  bool Connected() const;
  // Cuts the link; afterwards every call above does nothing. Called by the
  // connection thread before its context goes.
  void Detach();
  bool Detached() const;
  // The bound context, for the connection's own thread only (PlayerExecute,
  // the handlers): the caller must be that thread, which alone frees it.
  TConnContext* OwnerContext() const;

 private:
  mutable std::shared_mutex mu_;
  TConnContext* ctx_;  // guarded by mu_; null once detached
};

using TSessionLinkPtr = std::shared_ptr<TSessionLink>;

// TSessionLink: the one way a player session reaches its WebSocket
// connection.
//
// A session outlives its connection (it stays listed for MaxDisconMinutes),
// while the connection and its context belong to the thread that serves the
// connection (its loop thread, or its own) and are freed when it ends. The
// link is shared between the session and the connection context
// (TConnContext::Session); PlayerDisconnect detaches it before the context
// goes, and every writer goes through it, so no write ever reaches a closed
// or reused descriptor.
//
// Thread safety: every method is safe from any thread. `mu_` (a shared mutex)
// guards `ctx_`: writers and Wake hold it shared for the length of their call
// (TNetConnection serialises whole writes itself), Detach holds it exclusively,
// so it waits for a write in flight and none starts afterwards. No session
// lock is ever held while a link writes, so a producer that queues a message
// never waits behind a slow client's socket.
//
// The bound session: the link also holds the session its connection serves
// (bound at Session and at a proven Reconnect), so the connection's pass
// reaches its session through the link and never looks it up in the global
// list. `mu_` guards `bound_` as well. Bind and Unbind are called on the
// connection's own thread (SetConnection runs on the thread whose message
// proved the Reconnect, the owner of the new link); Detach drops the hold.
// The hold keeps a removed session's memory alive until the connection's
// next pass or its end, never longer: a link bound to a killed session
// unbinds at its next OpenBound.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "server/core/dv_object.h"
#include "server/players/front/connection_context.h"

class TPlayerSession;

class TSessionLink : public TConnSession {
 public:
  explicit TSessionLink(TConnContext* Context);  // out of line: bound_'s type is incomplete here
  ~TSessionLink() override;
  TSessionLink(const TSessionLink&) = delete;
  TSessionLink& operator=(const TSessionLink&) = delete;

  // Writes one text frame; false when detached or the write failed.
  bool WriteText(std::string_view Message);
  // Writes one close frame; false when detached or the write failed.
  bool WriteClose(uint16_t Code);
  // Wakes the connection's serving thread (nothing once detached).
  void Wake();
  // Stamps the connection record's last-activity tick.
  void TickTCP();
  // Ends the connection for both directions (the owner's next wait sees it).
  void Shutdown();
  // The connection still reports itself open.
  bool Connected() const;
  // Cuts the link; afterwards every call above does nothing, and the bound
  // session is let go. Called by the connection thread before its context
  // goes.
  void Detach();
  // Holds Session as the one this connection serves (nothing once detached,
  // or when Session is already removed); a previous binding is let go.
  void Bind(TPlayerSession& Session);
  // The bound session, opened for the caller; empty when none. A bound
  // session that was removed meanwhile is let go here.
  DVHandle<TPlayerSession> OpenBound();
  // Whether Session is the bound one (compared only).
  bool IsBoundTo(const TPlayerSession* Session) const;
  bool Detached() const;
  // The bound context, for the connection's own thread only (PlayerExecute,
  // the handlers): the caller must be that thread, which alone frees it.
  TConnContext* OwnerContext() const;

 private:
  mutable std::shared_mutex mu_;
  TConnContext* ctx_;                // guarded by mu_; null once detached
  DVHandle<TPlayerSession> bound_;   // guarded by mu_; released outside it
};

using TSessionLinkPtr = std::shared_ptr<TSessionLink>;

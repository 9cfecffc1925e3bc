// What a ring table sends to the players' sessions and the lobby: the one
// seam between the table and the session side's packet senders.
//
// The table calls RingSends(); TRingSends itself forwards to the session and
// lobby side's real senders, and a test installs a recorder in its place.
//
// Thread safety: every function is safe from any thread. The registration is
// a shared_ptr behind a mutex held only to copy it (a thread keeps its copy
// until the next installation, so senders installed before live on in the
// threads that used them until those call RingSends again or end); the send
// runs on the caller's thread with no lock of ours held. A ring table calls
// these only after releasing its own write lock.
#pragma once

#include <memory>
#include <string>

#include "server/core/language_table.h"

class TRingSends {
 public:
  virtual ~TRingSends() = default;
  // The Table packet of the table to everyone who has it open; Closed
  // "Yes"/"No".
  virtual void SendTable(const std::string& GameID, bool Closed);
  // A chat line to the table: system chat when System, else dealer chat.
  virtual void SendChat(const std::string& GameID, bool System, const TLangTexts& Text);
  // The table left the player's waiting / sitting tables (TablesWaiting /
  // TablesSitting packets).
  virtual void SendTablesWaitingRemove(const std::string& Player, const std::string& GameID);
  virtual void SendTablesSittingRemove(const std::string& Player, const std::string& GameID);
  // The PlayerInfo / Waiting packet to the lobby clients that have the game
  // selected (PlayerInfo: they read it from the table, GetPlayerPacket).
  virtual void SendPlayerInfo(const std::string& GameID);
  virtual void SendWaiting(const std::string& GameID, const std::string& Packet);
  // A packet (Name=Value lines) to one player's first session.
  virtual void SendPlayerPacket(const std::string& Player, const std::string& Packet);
  // False when no session holds any player name, so SendPlayerPacket would
  // reach nobody and a table may skip building the packet.
  virtual bool PlayerPacketsReachAnybody() const;
  // The lobby-list manager: send this game's line again / a full list.
  virtual void UpdateRingGame(const std::string& GameID);
  virtual void RefreshRingGameList();
};

// Installs the senders (nullptr: back to nothing). Answers the previous ones.
std::shared_ptr<TRingSends> SetRingSends(std::shared_ptr<TRingSends> Sends);
// The senders in force (never null).
std::shared_ptr<TRingSends> RingSends();
// RingSends()->PlayerPacketsReachAnybody() without a copy of the handle.
bool RingPlayerPacketsReachAnybody();

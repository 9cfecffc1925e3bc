// The ring table as the player side reads it: everything the sessions, the
// table and lobby packets and the client handlers need of a TRingGame beyond
// what the core's TRingGameIntf carries.
//
// The ring engine sits above the player side; its TRingGame derives from this
// interface and is added to the core's one RingGameList(). Callers find a
// table there and nowhere else:
//   auto g = RingGameList().GetKeyObject<TRingTableIntf>(ID);
//
// Thread safety: every operation takes the table's own reader/writer lock
// (read for getters, write for QueueAdd and HandHistory) and none raises; a
// getter that meets a fault answers 0, false or "". The cached packets are
// rebuilt by the table's own thread and handed out as copies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/core/money.h"
#include "server/core/ring_game_services.h"

class TRingTableIntf : public TRingGameIntf {
 public:
  // ---- Seats and lists.
  // First seat whose player is Name (no case) and whose status is neither
  // empty nor reserved; 0 when none.
  virtual int PlayerToSeat(std::string_view Name) const = 0;
  // 1-based place on the waiting list; 0 when not on it.
  virtual int WaitPosition(std::string_view Name) const = 0;
  // Language slot of the player's waiting-list line; 0 when not on it.
  virtual int WaitLanguage(std::string_view Name) const = 0;
  // A seated player already plays from IP (loopback never counts).
  virtual bool IsDupeIP(std::string_view IP) const = 0;
  // Straddling allowed now (setting on, current game not stud or razz).
  virtual bool StraddleOk() const = 0;
  // The straddle flag of the player's seat.
  virtual bool IsPlayerStraddled(std::string_view Name) const = 0;
  // No seat is empty.
  virtual bool FullTable() const = 0;
  // Appends a table command ("Command=...|Player=...|...") to the table's
  // queue; the table's thread runs it. Never fails.
  virtual void QueueAdd(std::string_view Packet) = 0;
  // A waiting table (its start minimum not met) starts running at once;
  // false, and nothing changed, when the table is not waiting.
  virtual bool StartByCode() = 0;

  // ---- Cached packets: Name=Value lines separated by line breaks, values
  // already JSON (balance lines: "name=amount" plain text).
  // The "Table" snapshot lines, without Command, Table and Type.
  virtual std::string GetTablePacket() const = 0;
  // GetTablePacket for a reader that must never wait (an event loop's):
  // `Then` gets the lines where that costs the caller no wait, at once or
  // on the table's own thread once it has built them. A table without a
  // thread of its own answers at once.
  virtual void WhenTablePacketReady(std::function<void(const std::string&)> Then) const { Then(GetTablePacket()); }
  // The lobby's "PlayerInfo" and "Waiting" packets (Command included).
  virtual std::string GetPlayerPacket() const = 0;
  virtual std::string GetWaitPacket() const = 0;
  // One line per seated player: name=stack (money text).
  virtual std::string GetBalancePacket() const = 0;
  // The lobby line of slot Lang (ID, Game, ... VisPerm).
  virtual std::string GetLobbyPacket(int Lang) const = 0;
  // The "TableInfo" packet of slot Lang (Command included).
  virtual std::string GetInfoPacket(int Lang) const = 0;
  // Blinds (and ante) text of the table banner.
  virtual std::string GetStakesBanner() const = 0;
  // "<global hand number>-<table hand count>"; "" before the first hand.
  virtual std::string GetHandNumber() const = 0;
  // Adds a line to the table's hand history (never raises).
  virtual void HandHistory(std::string_view Text) = 0;

  // ---- Settings the handlers and packets read.
  virtual std::string PermPlay() const = 0;
  virtual std::string PermObserve() const = 0;
  virtual std::string PermPlayerChat() const = 0;
  virtual std::string PermObserverChat() const = 0;
  virtual int StartCode() const = 0;
  virtual bool PrivateGame() const = 0;
  virtual bool AllowDupeIPs() const = 0;
  virtual int StartMin() const = 0;
  virtual bool PrimaryCurrency() const = 0;
  // The smallest chip in force (MinChip, copied from SmallestChip at start).
  virtual TMoney MinChip() const = 0;
  virtual std::string GraphicID() const = 0;
  virtual std::string TableColorOn() const = 0;
  virtual std::string TableColorOff() const = 0;
  // Short codes of the current game: family word, limit word ("fixed",
  // "pot", "no", "cap" or ""), and one letter per game of a mixed table.
  virtual std::string ShortType() const = 0;
  virtual std::string ShortLimit() const = 0;
  virtual std::string ShortMix() const = 0;
  // The game-type name dealt now, and the cap of a cap-limit game (0 else).
  virtual std::string CurrentGame() const = 0;
  virtual TMoney CapLimit() const = 0;
};

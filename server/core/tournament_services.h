// What the server core, the player side and the ring engine use of the
// tournaments: the global tournament list and the interface every tournament
// object offers through it.
//
// The tournaments subsystem sits above the core, so the core cannot name its
// TTournament class. Instead the list lives here, empty until the tournaments
// subsystem adds its objects at start-up, and each of those objects derives
// from TTournamentIntf. Code below the tournaments subsystem reaches a
// tournament only through this interface (open it from the list, use it,
// release it). The core's own walks (starting and stopping the game server,
// the status figures and the timer's schedule tick) call only what is
// declared here.
//
// Thread safety: the list follows DVObjectList's rules. Every operation of a
// tournament takes the tournament's own reader/writer lock (read for getters,
// write for setters) and none raises: a fault inside answers the neutral
// value (0, false, "") or, for Validate, a text. A caller holds the
// tournament opened (a DVHandle from the list) for the length of the call,
// and holds no list mutex while calling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/dv_object.h"
#include "server/core/money.h"

class DVObjectList;

// In this order: a tournament is open from tsRegistering on.
enum TTrnyStatus {
  tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused, tsSync, tsBreak, tsPlaying, tsResetting
};

// Why a tournament starts play.
enum TStartReason { srNone, srTimer, srAdmin, srCode, srNow, srFull, srRemote, srAPI };

// One table of a running tournament, as the player side sees it. The
// tournament owns its tables; GetTable hands out a counted handle, so a table
// the tournament frees while a sender still holds it stays alive until that
// sender lets go (its thread is gone by then; the getters answer the last
// cached values).
//
// Thread safety: every operation takes the table's own reader/writer lock and
// none raises. Lock order: a tournament's lock before its table's, never the
// reverse.
class TTourneyTableIntf {
 public:
  virtual ~TTourneyTableIntf() = default;
  // Appends a table-command text to the table's queue; the table's own
  // thread runs it. Never fails.
  virtual void QueueAdd(std::string_view Packet) = 0;
  // The cached snapshot lines of the "Table" packet (Name=Value lines, values
  // already JSON), without Command, Table and Type.
  virtual std::string GetTablePacket() const = 0;
  // GetTablePacket for a reader that must never wait (an event loop's):
  // `Then` gets the lines where that costs the caller no wait, at once or
  // on the table's own thread once it has built them. A table without a
  // thread of its own answers at once.
  virtual void WhenTablePacketReady(std::function<void(const std::string&)> Then) const { Then(GetTablePacket()); }
  // The current hand number text ("" before the first hand).
  virtual std::string GetHandNumber() const = 0;
  // Blinds (and ante) text of the table banner; "" when all are 0.
  virtual std::string GetStakesBanner() const = 0;
  // Occupied seats, plus the players queued to be seated unless SeatedOnly.
  virtual int Players(bool SeatedOnly) const = 0;
  // Adds a line to the table's hand history (never raises).
  virtual void HandHistory(std::string_view Text) = 0;
  // Short game code and short limit code of the current game.
  virtual std::string ShortType() const = 0;
  virtual std::string ShortLimit() const = 0;
  // The game-type name played now.
  virtual std::string CurrentGame() const = 0;
  virtual std::string GraphicID() const = 0;
  virtual bool OnBreak() const = 0;
  // Waiting for the other tables.
  virtual bool OnSync() const = 0;
};

class TTournamentIntf : public DVObject {
 public:
  // The tournament's ID (its key in TournamentList).
  virtual std::string GameID() const = 0;
  virtual TTrnyStatus GameStatus() const = 0;
  // The join password; empty for a public tournament.
  virtual std::string Password() const = 0;
  // Appends a table-command text to the tournament's queue; its own thread
  // runs it later.
  virtual void QueueAdd(std::string_view Packet) = 0;
  // Opens registration (only from tsClosed); Source names who asked
  // ("*Auto*" for the game server's start).
  virtual void StartGame(std::string_view Source) = 0;
  // Closes the tournament (unless tsClosed) without waiting for it; Source
  // names who asked ("*System*" for the game server's stop).
  virtual void StopGame(std::string_view Source) = 0;

  // ---- What starting and stopping the game server and the status use.
  // Whether registration opens when the game server starts.
  virtual bool AutoStart() const = 0;
  // Loads the tournament's settings into a fresh tournament property table
  // and validates them; "" when valid, else the first failure's text
  // (without the "Error in tournament <ID>: " the caller adds).
  virtual std::string Validate() const = 0;
  // The number of players still in play.
  virtual int PlayersRemaining() const = 0;

  // ---- What the timer's schedule tick uses, once a minute.
  // The next scheduled start, local time "YYYY-MM-DD HH:MM";
  // "0000-00-00 00:00" for none.
  virtual std::string StartTime() const = 0;
  // Minutes a timed tournament waits past its start time for enough players.
  virtual int StartTimeHold() const = 0;
  virtual int MinPlayers() const = 0;
  virtual int RegMinutes() const = 0;
  // 0 when not recurring.
  virtual int RecurMinutes() const = 0;
  // The number of registered players waiting for the start.
  virtual int WaitCount() const = 0;
  // True while a start time is set and registration has not opened yet.
  virtual bool PreRegistration() const = 0;
  virtual bool PreRegPeriod() const = 0;
  virtual void SetPreRegPeriod(bool Value) = 0;
  // The timer's minute countdown; 0 = none.
  virtual int StartMinutes() const = 0;
  virtual void SetStartMinutes(int Value) = 0;
  // Tells a tournament in tsResetting to stop resetting.
  virtual void SetStopReset(bool Value) = 0;
  // srTimer makes the tournament's own thread start play.
  virtual void SetStartReason(TStartReason Value) = 0;
  // Moves StartTime on by RecurMinutes (saving the settings and rebuilding the
  // lobby packet); does nothing for a tournament that does not recur.
  virtual void SetNextStartTime() = 0;
  // Removes every waiting player, refunding those who paid.
  virtual void UnregisterPlayers() = 0;
  // Rebuilds the cached lobby lines.
  virtual void SetLobbyPacket() = 0;
  // Queues the "TourneyTimer" callback event with this Timer name and Count.
  virtual void TimerCallback(std::string_view Timer, int Count) = 0;

  // ---- What the player sessions, table packets and lobby lists read.
  // Table TableNum (1 .. GetTableCount()); empty outside that range or for an
  // empty slot. The handle keeps the table alive while it is held.
  virtual std::shared_ptr<TTourneyTableIntf> GetTable(int TableNum) const = 0;
  virtual int GetTableCount() const = 0;
  virtual int TablesRemaining() const = 0;
  // With TNum > 0: TNum when the player sits at that table, else 0; with TNum
  // 0: the first table where he sits, or 0.
  virtual int IsSeated(std::string_view Name, int TNum) const = 0;
  // "<ID> - Table <n>" of the player's table; "" when he sits nowhere.
  virtual std::string SeatedTable(std::string_view Name) const = 0;
  // 1-based registration place; 0 when not registered.
  virtual int WaitPosition(std::string_view Name) const = 0;
  // Language slot stored with the registration; 0 when not registered.
  virtual int WaitLanguage(std::string_view Name) const = 0;
  // Paid in money (or a ticket the tournament does not fund); false on error.
  virtual bool PlayerPaid(std::string_view Name) const = 0;
  virtual bool IsSitnGo() const = 0;
  virtual std::string ShortMix() const = 0;
  // Cached "TableInfo" lines of slot Lang with Table set to the given name.
  virtual std::string GetInfoPacket(std::string_view Table, int Lang) const = 0;
  // Cached lobby lines of slot Lang (ID, SnG, ... VisPerm; values JSON).
  virtual std::string GetLobbyPacket(int Lang) const = 0;
  // Cached "PlayerInfo" and "Waiting" packet lines.
  virtual std::string GetPlayerPacket() const = 0;
  virtual std::string GetWaitPacket() const = 0;
  // Settings read under the tournament's read lock.
  virtual bool PrimaryCurrency() const = 0;
  virtual TMoney BuyIn() const = 0;
  virtual TMoney EntryFee() const = 0;
  virtual TMoney RebuyCost() const = 0;
  virtual TMoney RebuyFee() const = 0;
  virtual bool CanResign() const = 0;
  virtual std::string PermObserverChat() const = 0;
  virtual std::string PermPlayerChat() const = 0;
  virtual std::string TableColorOn() const = 0;
  virtual std::string TableColorOff() const = 0;
  virtual std::string PermObserve() const = 0;
  virtual std::string PermRegister() const = 0;
  virtual std::string PermUnregister() const = 0;
  virtual bool PrivateGame() const = 0;
  // 0 = none.
  virtual int32_t StartCode() const = 0;
  // 0 = no rebuys.
  virtual int32_t RebuyLevels() const = 0;
  // That period is on now.
  virtual bool AddOnPeriod() const = 0;
  virtual bool RebuyPeriod() const = 0;
  virtual std::string Ticket() const = 0;
  virtual bool TicketRequired() const = 0;
  virtual bool TicketFunded() const = 0;
  // Registered players waiting for the start are unregistered at logout.
  virtual bool UnregLogout() const = 0;
  // "[" + the players at each table slot, joined by "," + "]".
  virtual std::string PlayerCounts() const = 0;
};

// Every tournament by its GameID. Empty until the tournaments subsystem fills
// it; objects in it are TTournamentIntf.
DVObjectList& TournamentList();

// The open tournaments (registering or later): those without a password in
// Public, the others in Private. Taken fresh on every call.
void CountOpenTournaments(int& Public, int& Private);

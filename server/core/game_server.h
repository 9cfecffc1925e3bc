// Starting and stopping the game server.
//
// The service can run with the game server stopped: listeners up, the admin
// console working, players refused, no table playing. StartServer checks the
// configuration (language slots, every setting, the auto-start ring games and
// tournaments), loads the served client files, resets the sessions, marks the
// server running, expires old files, starts the lobby-list thread, the
// auto-start tables and tournaments, the listing, and the logins, callback and
// timer threads. StopServer refuses while a table or tournament has seated
// players (unless forced), else ends the timer thread first, posts the
// listing's offline state, ends the lobby-list thread, marks the server
// stopped, logs every session out, waits 250 ms and then until every table
// and tournament it told to close has closed (at most 10 s), ends the
// callback thread once it has posted what the closes queued (at most 5 s),
// ends the logins thread and drops the sessions and the served files.
//
// Why it waits: a table closing in the middle of a hand queues its
// RingGameStop and the void's RingGameLeave callbacks from its own thread as
// it closes; a site that follows seats by callbacks must get them.
//
// Both answer a text: empty on success ("Warning: ..." also means started),
// else the refusal. A start while the server runs answers "Server is already
// running" and changes nothing, so logged-in players are never reset.
//
// Thread safety: StartServer and StopServer may be called from any thread
// (console connection threads, the service thread); one mutex serialises them,
// so there is never more than one timer thread nor a session reset under a
// running server. They must not be called from the threads they stop.
#pragma once

#include <string>

std::string StartServer();
std::string StopServer(bool Force);

// When a store's writer died (StoreFatalError) while the game server runs:
// writes "Game server stopped: " + the fatal line to the error log and stops
// the server forced. True when it stopped it. The GUI thread calls it every
// pass. A start is refused with the fatal line for as long as it stands.
bool StopServerOnStoreFault();

// Whether the timer thread exists (tests check that it never doubles).
bool TimerThreadRunning();

// StopServer's waits: the pause after the logouts, the most it waits for the
// tables and tournaments to close, and the most it spends posting the
// callbacks still queued.
inline constexpr int kStopSettleMs = 250;
inline constexpr int kStopCloseWaitMs = 10000;
inline constexpr int kStopCallbackDrainMs = 5000;

// Whether every ring table and tournament in the lists is closed (rsClosed,
// tsClosed); their closes have queued all their callbacks by then.
bool AllGamesClosed();
// Waits at least MinMs, then until AllGamesClosed, at most max(MinMs, MaxMs)
// in all. False (and an error-log line) when something was still closing.
bool WaitGamesClosing(int MinMs, int MaxMs);

inline constexpr const char* kAlreadyRunning = "Server is already running";
// The starter and stopper names the game server writes where a player or
// administrator name goes.
inline constexpr const char* kAutoSource = "*Auto*";
inline constexpr const char* kSystemSource = "*System*";
// A tournament's StartTime when none is set.
inline constexpr const char* kNoStartTime = "0000-00-00 00:00";

// The core's walks over RingGameList() and TournamentList(), by index in key
// order, each object opened and released in turn. Called by StartServer and
// StopServer (under their mutex); exposed for tests and the console.
//
// The auto-start objects, counted; with Start each is told StartGame("*Auto*").
int StartAutoRingGames(bool Start);
int StartAutoTournaments(bool Start);
// The first auto-start object whose settings do not validate:
// "Error in ring game <ID>: <reason>" / "Error in tournament <ID>: <reason>";
// "" when all are valid.
std::string ValidateAutoRingGames();
std::string ValidateAutoTournaments();
// Auto-start tournaments whose start time is set and, compared as text, lies
// before NowText ("YYYY-MM-DD HH:MM").
int CountExpiredStartTimes(const std::string& NowText);
// Tells each table (tournament) with no seated player, or every one when
// Force, to close now with "*System*". At the first one with players when not
// Force, answers "<ID> has seated players. You must close it manually before
// stopping the game server." and stops walking (those told keep closing).
std::string StopRingGames(bool Force);
std::string StopTournaments(bool Force);

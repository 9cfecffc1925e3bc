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
// stopped, logs every session out, waits 250 ms, ends the callback and logins
// threads and drops the sessions and the served files.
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

// Whether the timer thread exists (tests check that it never doubles).
bool TimerThreadRunning();

inline constexpr const char* kAlreadyRunning = "Server is already running";

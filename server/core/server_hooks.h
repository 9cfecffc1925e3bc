// The steps of start-up, shutdown, StartServer/StopServer and the timer jobs
// that belong to subsystems above the core (player sessions, listeners, the
// lobby and logins threads, the stores of tables and tournaments, the served
// files, crash recovery, the account and player-data stores, admin rights).
//
// How the core calls upward. The core may not link upwards, so:
//  - per-object calls (one ring table, one tournament) go through the list
//    interfaces TRingGameIntf and TTournamentIntf; the core's own walks over
//    RingGameList() and TournamentList() (auto start, validation, stop, the
//    status counts, the schedule tick) live in game_server.cpp and
//    timer_threads.cpp and need no hook;
//  - every other step is a slot here, filled by the side named beside it in
//    a registration function that DVService's main calls before the service
//    starts. An empty slot does nothing: it loads nothing, counts 0 and stops
//    nothing.
// Owners: "players" is server/players (accounts/, stores/, served/, front/,
// session/, lobby/ and the root's RegisterPlayerServiceHooks); "ring" is
// server/ring; "tournaments" is server/tournaments; "admin" is server/admin.
//
// Thread safety: hooks are registered once, on the main thread, before the
// service starts any thread, and are never changed afterwards; every thread
// then only reads them. Each hook must itself be safe from the threads that
// call it (noted per hook).
#pragma once

#include <functional>
#include <string>

struct TConnectionSweep {
  int HTTPSweeps = 0, WSSweeps = 0, HTTPRejections = 0, WSRejections = 0;
};

struct TServerHooks {
  // ---- Start-up (service thread). A store hook raises on a database failure
  // (the start-up logs "Error opening <file>: " and ends) and answers the
  // version error text to log ("" when fine).
  std::function<std::string()> LoadRingGames;     // ring: RingGames.db into RingGameList()
  std::function<std::string()> LoadTournaments;   // tournaments: Tournaments.db into TournamentList()
  std::function<std::string()> LoadEMailLists;    // players (stores)
  std::function<std::string()> LoadBlacklist;     // players (stores)
  std::function<void()> LoadAccounts;             // players (accounts); starts "DV_Accounts"
  std::function<void()> OpenPlayerData;           // players (stores); starts "DV_PlayerData"
  std::function<void()> OpenAdminData;            // admin
  std::function<void()> InitAdminRights;          // players (accounts)
  std::function<int()> CrashRecovery;             // tournaments; answers the refunded entries
  // Listeners, players (front): StartListeners answers the message of the
  // first activation that failed ("" when all are up).
  std::function<void()> CreateSSLHandlers, CreateHTTPServers, CreateWSServers;
  std::function<std::string()> StartListeners;
  std::function<void()> NameListenerThreads;
  std::function<void()> StopListeners;

  // ---- Shutdown (service thread).
  // ring and tournaments together (the last registered wraps the earlier):
  // waits, at most TimeoutMs, until every table and tournament thread has
  // finished closing (their refunds are booked by then).
  std::function<void(int TimeoutMs)> WaitGamesClosed;
  std::function<void()> SaveAccounts;            // players (accounts)
  std::function<void()> StopAccountsWriter;      // players (accounts)
  std::function<void()> StopPlayerDataWriter;    // players (stores)

  // ---- StartServer / StopServer (caller's thread, serialised by the core).
  std::function<void()> LoadClientFiles, FreeClientFiles;        // players (served)
  std::function<void()> ClearPlayerSessions, LogoutAllSessions;  // players (session)
  std::function<void()> StartGameListThread, StopGameListThread;  // players (lobby)
  std::function<void()> StartLoginsThread, StopLoginsThread;      // players (lobby)

  // ---- Timer, GUI and listing threads.
  std::function<int()> LoginCount;                   // players (session)
  std::function<void()> SessionSweep;                // players (session)
  std::function<TConnectionSweep()> SweepConnections;  // players (front)
  std::function<void()> ExpireTransactions;          // players (stores)
};

// The registered hooks. REQUIRES: written only before the service starts.
TServerHooks& ServerHooks();

// The steps of start-up, shutdown, StartServer/StopServer and the timer jobs
// that belong to subsystems above the core (player sessions, listeners, the
// lobby and logins threads, the stores of tables and tournaments, the served
// files, crash recovery, the account and player-data stores, admin rights).
//
// How the lower libraries call upward. A library may not link the ones above
// it, so there is one pattern:
//  - per-object calls (one ring table, one tournament) go through the list
//    interfaces TRingGameIntf and TTournamentIntf; the core's own walks over
//    RingGameList() and TournamentList() (auto start, validation, stop, the
//    status counts, the schedule tick) live in game_server.cpp and
//    timer_threads.cpp and need no hook;
//  - everything else goes through one registered interface per higher side,
//    each with empty defaults:
//      players, ring, tournaments: the slots of TServerHooks below, each
//        named with the side that fills it, in that side's registration
//        function, which DVService's main calls before the service starts
//        (RegisterPlayerServiceHooks, RegisterAccountsHooks, RegisterRingHooks,
//        RegisterTournamentHooks). An empty slot does nothing: it loads
//        nothing, counts 0, stops nothing; an empty NextHandNumber makes a
//        shuffle throw; empty player entry points leave a player connection
//        the front's default pass (side_entry_points.h).
//      admin: TAdminSide (admin_side.h): the console pushes, the admin
//        entry points of the listeners and the AdminData.db start-up step,
//        registered as one object (RegisterAdminSide), also before the
//        service starts (tests swap it while running; calls keep the one
//        they took alive).
//    Inside the players side, the accounts' own calls upward (events,
//    transactions, callbacks, session look-ups) are TAccountHooks
//    (players/accounts/account_hooks.h), filled by the players' root.
//  - not upward: the stores' error lines reach the core's own event log
//    through store_error_sink.h, which the log fills when it starts (a seam
//    so tests can capture them).
// Owners: "players" is server/players (accounts/, stores/, served/, front/,
// session/, lobby/ and the root's RegisterPlayerServiceHooks); "ring" is
// server/ring; "tournaments" is server/tournaments; "admin" is server/admin.
//
// Thread safety: hooks are registered once, on the main thread, before the
// service starts any thread, and are never changed afterwards; every thread
// then only reads them. Each hook must itself be safe from the threads that
// call it (noted per hook).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TConnContext;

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
  std::function<void()> InitAdminRights;          // players (accounts)
  std::function<int()> CrashRecovery;             // players (accounts); answers the refunded entries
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
  std::function<void()> StopMailSender;          // players (stores)

  // ---- StartServer / StopServer (caller's thread, serialised by the core).
  std::function<void()> LoadClientFiles, FreeClientFiles;        // players (served)
  std::function<void()> ClearPlayerSessions, LogoutAllSessions;  // players (session)
  std::function<void()> StartGameListThread, StopGameListThread;  // players (lobby)
  std::function<void()> StartLoginsThread, StopLoginsThread;      // players (lobby)

  // ---- Timer, GUI and listing threads.
  std::function<int()> LoginCount;                   // players (session)
  std::function<void()> SessionSweep;                // players (session)
  // GUI thread, once a second before the sessions queue is drained: a "Ref"
  // for every session whose row changed since the last pass.
  std::function<void()> QueueChangedSessions;        // players (session)
  std::function<TConnectionSweep()> SweepConnections;  // players (front)
  std::function<void()> ExpireTransactions;          // players (stores)

  // ---- Table threads (any thread that shuffles), players (accounts): the
  // next global hand number, booked on the house accounts; raises
  // std::logic_error while Accounts.db is not loaded. Called outside
  // RandomLock (random_source.h).
  std::function<int64_t()> NextHandNumber;

  // ---- Connection passes, players (session), called by the front (players
  // (front)). An admitted player connection is served by an event-loop
  // thread shared with many others (server/players/front/ws_loop.h); an
  // admin connection keeps a thread of its own. Either way the contract is
  // the same: a pass never waits for input; the next runs no sooner than 10 ms
  // after the last one ended, and then when input (a whole frame) arrived,
  // the connection was woken, the last pass answered true, or
  // Context.PassTimeoutMs (the Ping) passed. A side that queues messages
  // from other threads calls Context.Connection.EnableWake() from a pass
  // (at session creation) and Context.Connection.Wake() after a queued
  // message (the first of an empty queue is enough: the passes go on while
  // it answers true); it calls ConnectData.TickTCP(&Context) after each
  // message it writes.
  // PlayerExecute: one execute pass of an admitted player connection;
  // answers true when another pass is wanted at once (more to send), false
  // to wait for input or a wake-up; sets Context.Done after closing the
  // socket. Empty: the front's DefaultExecutePass.
  std::function<bool(TConnContext& Context)> PlayerExecute;
  std::function<void(TConnContext& Context)> PlayerDisconnect;
};

// The registered hooks. REQUIRES: written only before the service starts.
TServerHooks& ServerHooks();

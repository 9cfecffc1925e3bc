// The steps of start-up, shutdown, StartServer/StopServer and the timer jobs
// that belong to subsystems above the core (player sessions, listeners, the
// lobby and logins threads, ring tables, tournaments, the served files, crash
// recovery, the account and player-data stores, admin rights).
//
// The core may not link upwards, so each such step is a hook here: the higher
// subsystem fills its hooks in a registration function that DVService's main
// calls before the service starts. An empty hook acts on an empty list: it
// loads nothing, counts 0, validates fine and stops nothing.
//
// Thread safety: hooks are registered once, on the main thread, before the
// service starts any thread, and are never changed afterwards; every thread
// then only reads them. Each hook must itself be safe from the threads that
// call it (noted per hook).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One tournament as the timer's schedule tick sees it (the tournament
// subsystem supplies these). Every call takes the tournament's own lock.
class TTickTournament {
 public:
  virtual ~TTickTournament() = default;
  virtual std::string GameID() = 0;
  virtual bool PreRegPeriod() = 0;
  virtual void SetPreRegPeriod(bool Value) = 0;
  virtual bool PreRegistration() = 0;
  virtual void SetLobbyPacket() = 0;
  virtual int RegMinutes() = 0;
  virtual void TimerCallback(const std::string& Timer, int Count) = 0;
  virtual std::string StartTime() = 0;  // "YYYY-MM-DD HH:MM"
  virtual int StartTimeHold() = 0;
  virtual int StartMinutes() = 0;
  virtual void SetStartMinutes(int Value) = 0;
  virtual bool Registering() = 0;  // status tsRegistering
  virtual bool Resetting() = 0;    // status tsResetting
  virtual void SetStopReset(bool Value) = 0;
  virtual int WaitCount() = 0;
  virtual int MinPlayers() = 0;
  virtual int RecurMinutes() = 0;
  virtual void SetNextStartTime() = 0;
  virtual void UnregisterPlayers() = 0;
  virtual void StartByTimer() = 0;  // StartReason := srTimer
};

struct TConnectionSweep {
  int HTTPSweeps = 0, WSSweeps = 0, HTTPRejections = 0, WSRejections = 0;
};

struct TServerHooks {
  // ---- Start-up (service thread). A store hook raises on a database failure
  // (the start-up logs "Error opening <file>: " and ends) and answers the
  // version error text to log ("" when fine).
  std::function<std::string()> LoadRingGames;
  std::function<std::string()> LoadTournaments;
  std::function<std::string()> LoadEMailLists;
  std::function<std::string()> LoadBlacklist;
  std::function<void()> LoadAccounts;    // starts "DV_Accounts"
  std::function<void()> OpenPlayerData;  // starts "DV_PlayerData"
  std::function<void()> OpenAdminData;
  std::function<void()> InitAdminRights;
  std::function<int()> CrashRecovery;  // answers the number of refunded entries
  // Listeners: StartListeners answers the message of the first activation
  // that failed ("" when all are up).
  std::function<void()> CreateSSLHandlers, CreateHTTPServers, CreateWSServers;
  std::function<std::string()> StartListeners;
  std::function<void()> NameListenerThreads;
  std::function<void()> StopListeners;

  // ---- Shutdown (service thread).
  // Waits, at most TimeoutMs, until every table and tournament thread has
  // finished closing (their refunds are booked by then).
  std::function<void(int TimeoutMs)> WaitGamesClosed;
  std::function<void()> SaveAccounts;
  std::function<void()> StopAccountsWriter, StopPlayerDataWriter;

  // ---- StartServer / StopServer (caller's thread, serialised by the core).
  std::function<std::string()> ValidateAutoRingGames, ValidateAutoTournaments;
  std::function<int()> CountExpiredStartTimes;
  std::function<void()> LoadClientFiles, FreeClientFiles;
  std::function<void()> ClearPlayerSessions, LogoutAllSessions;
  std::function<void()> StartGameListThread, StopGameListThread;
  std::function<void()> StartLoginsThread, StopLoginsThread;
  std::function<int(bool Start)> StartAutoRingGames, StartAutoTournaments;
  // Answer "" or the refusal text; games already told to close keep closing.
  std::function<std::string(bool Force)> StopRingGames, StopTournaments;

  // ---- Timer, GUI and listing threads.
  std::function<int()> LoginCount;
  std::function<void(int& Seats, int& RunningRing, int& RunningTrny)> CountRunningGames;
  std::function<void()> SessionSweep;
  std::function<TConnectionSweep()> SweepConnections;
  std::function<void()> ExpireTransactions;
  // A snapshot of the tournaments for the schedule tick; each is released
  // when its pointer goes.
  std::function<std::vector<std::shared_ptr<TTickTournament>>()> TickTournaments;
};

// The registered hooks. REQUIRES: written only before the service starts.
TServerHooks& ServerHooks();

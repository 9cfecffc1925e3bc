// The periodic threads of the service.
//
// "DV_GUI" (TGUIThread) and "DV_AdminTimer" (TAdminTimerThread) run from
// start-up to shutdown. Each second the GUI thread drains the five grid
// queues (accounts, admin sessions, player sessions, ring games, tournaments,
// in that order) into pushes to the consoles, acts on its three flags
// (directory listing on, off; status refresh) and logs idle administrators
// out. The admin timer raises the status flag every 10 s.
//
// "DV_Timer" (TTimerThread) exists only while the game server runs. Each
// second it decides which jobs are due: the Timer callback (CallbackTimer s),
// the traffic line (TrafficInterval s), every 10 s the minute check (the
// tournament schedule tick once per clock minute, the daily maintenance once
// per date), every 60 s the session and connection sweeps, every 180 s the
// directory-listing refresh. A job's mark advances by exactly its period, so
// jobs keep their rhythm when a pass runs late.
//
// Every loop catches at its top: the error goes to the error log with the
// thread's prefix and a second line with the call stack, and the loop goes on.
// Sleeps are condition-variable waits, so a stop request ends a thread at once.
//
// Thread safety: the GUI flags are atomics that any thread sets and the GUI
// thread clears before acting. MaintenanceDate and ServerStartTime are atomics.
// Each thread object is owned by the one thread that starts and stops it
// (the service thread, or StartServer/StopServer under their mutex).
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>
#include <thread>

#include "server/core/time_text.h"

class TTournamentIntf;

// A period measured on the tick counter; Due advances the mark by one period.
struct TPeriodicMark {
  uint32_t Mark = 0;
  // True when Now - Mark reached Period (Mark then moves on by Period).
  bool Due(uint32_t Now, uint32_t Period);
};

// The timer thread's jobs, replaceable for tests. Real() gives the
// server's: the "Timer" callback (when CallbackEnable is on), the traffic
// line, the minute's tournament tick and daily maintenance, the session and
// connection sweeps, and the directory-listing refresh.
struct TTimerJobs {
  std::function<void()> Callback;
  std::function<void()> Traffic;
  // The clock minute changed: Last is the last minute processed, Now this one
  // ("YYYY-MM-DD HH:MM").
  std::function<void(const std::string& Last, const std::string& Now)> Minute;
  std::function<void()> Sweep;
  std::function<void()> Listing;
  static TTimerJobs Real();
};

// The body of "DV_Timer" without its thread: one Pass per second decides
// which jobs are due on the tick counter and the wall clock it is handed
// (the thread hands it the clock seam's; tests a manual one). Marks start at
// construction; each advances by exactly its period. Not thread-safe: one
// owner.
class TTimerPass {
 public:
  TTimerPass(uint32_t NowTick, TDateTime Wall, TTimerJobs Jobs);
  void Pass(uint32_t NowTick, TDateTime Wall);

 private:
  TTimerJobs jobs_;
  TPeriodicMark callback_, traffic_, tenSeconds_, minute_, listing_;
  uint32_t callbackPeriod_, trafficPeriod_;
  int lastMinute_ = 60;  // no real minute: the first check runs the tick
  std::string lastProcessed_;
};

// The traffic line: takes and zeroes the byte counters and writes the System
// event "Traffic - Seconds: ...".
void TrafficReport();
// The connection sweep of the timer (through ServerHooks().SweepConnections)
// and its Connect event lines ("HTTP port sweeps: " n, ...).
void SweepConnections();

class TGUIThread {
 public:
  TGUIThread();
  ~TGUIThread();  // asks it to end and waits
  TGUIThread(const TGUIThread&) = delete;
  TGUIThread& operator=(const TGUIThread&) = delete;

  std::atomic<bool> RefreshStatus{false};
  std::atomic<bool> RefreshDirectoryOn{false};
  std::atomic<bool> RefreshDirectoryOff{false};

  // One pass of the loop without the sleep (tests call it directly).
  void Pass();

 private:
  std::jthread thread_;
};

class TAdminTimerThread {
 public:
  TAdminTimerThread();
  ~TAdminTimerThread();
  TAdminTimerThread(const TAdminTimerThread&) = delete;
  TAdminTimerThread& operator=(const TAdminTimerThread&) = delete;

 private:
  std::jthread thread_;
};

class TTimerThread {
 public:
  TTimerThread();
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

 private:
  std::jthread thread_;
};

// Timer threads alive now (never more than one).
int LiveTimerThreads();

// The GUI thread while the service runs (else nullptr); set by the start-up.
extern std::atomic<TGUIThread*> GUIThread;
// Sets GUIThread.RefreshStatus when the GUI thread exists.
void AskStatusRefresh();
// Sets RefreshDirectoryOn / RefreshDirectoryOff when the GUI thread exists.
void AskDirectoryRefresh(bool On);

// Day of the last daily maintenance ("YYYY-MM-DD"), and the last start of
// the game server.
void SetMaintenanceDate(const std::string& Date);
std::string MaintenanceDate();
void SetServerStartTime(TDateTime Time);
TDateTime ServerStartTime();

// "D day(s)  H hr(s)  M min(s)" for a span of whole seconds.
std::string UpTimeText(int64_t Seconds);

// The status figures of the games while the server runs: Seats = seated ring
// players plus tournament players remaining; RunningRing = tables closing
// after the hand or running; RunningTrny = tournaments starting, in sync, on a
// break or playing.
void CountRunningGames(int& Seats, int& RunningRing, int& RunningTrny);

// Refreshes the status figures of GlobalVar and pushes them to the consoles.
void UpdateServerStatus();
// The same figures without the push: for a caller that must not answer
// before they are true (the start-up, a start of the game server) and leaves
// the push to the GUI thread. Safe beside the GUI thread's own refresh.
void RefreshStatusFigures();

// Deletes the files Prefix + "YYYY-MM-DD *.txt" in Folder older than the
// Days before Today (the Days days before today and today stay). Days 0
// keeps everything. Errors are logged with the routine's prefix.
void DeleteExpiredFiles(const std::string& Folder, const std::string& Prefix, int Days,
                        TDateTime Today, const std::string& ErrorPrefix);
void DeleteExpiredHistory();
void DeleteExpiredTourneyResults();
// Hand histories, results, logs, callback and chat files, old transactions.
void ExpireOldFiles();

// The schedule tick for the minute Now ("YYYY-MM-DD HH:MM"); LastMinute is the
// last minute processed ("" for none): a start time in (LastMinute, Now]
// counts as reached, so a late tick never skips a start. An error in one
// tournament is logged and the walk goes on.
void TournamentTick(const std::string& LastMinute, const std::string& Now);
// The same for one tournament (exposed for tests).
void TickTournament(TTournamentIntf& T, const std::string& LastMinute, const std::string& Now);

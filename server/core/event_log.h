// The event log: TLogData, the server's one log object, and its writer
// thread "DV_Log".
//
// What it keeps: the recent event and error lines in memory (for the admin
// console's log views, at most LogMaxItems each), and four daily files in the
// data folder's Logs folder: "EventLog", "ErrorLog", "LobbyChat" and
// "Callback" + "YYYY-MM-DD" + ".txt". Each new event and error line is also
// pushed to the watching consoles (console_push.h).
//
// How it writes: a writer only appends its line to its file's pending
// segments in memory (one segment per target file, so a day roll keeps each
// line with its own day's file), under Lock. The file work (stat, open, the
// byte-order mark, write) is done by a flush, never under Lock: a flush
// takes ioMutex_, swaps the pending segments out under a short hold of Lock,
// and writes them with only ioMutex_ held. Flushes run one at a time and each
// takes everything pending, so lines reach a file in the order they were
// logged, across flushes. While "DV_Log" runs it flushes once a second (and
// sees there whether the day's file was deleted meanwhile, to start it
// afresh); a writer flushes itself only when its file's pending bytes pass
// the cap (then it waits for a flush in progress: back-pressure, not a
// drop). Before the thread starts and after it stops, each writer flushes at
// once, after releasing Lock, so the first start-up errors and the last
// shutdown lines reach the files. The callback file's lines are counted
// (outside Lock) once when the day's first callback comes, never per line.
// File format (every file UTF-8; a new file starts with the byte-order mark
// EF BB BF; every line ends with CR LF; time is "YYYY-MM-DD HH:MM:SS" local):
//   EventLog:  time "|" category "|" text
//   ErrorLog:  time "|" text            (debug lines: time "|[debug] " text)
//   LobbyChat: time " " ["[" title "] "] player ": " chat
//   Callback:  one JSON object per event, {"Name":"Value",...} in event order
// A line break inside a text is written to a file as " - ", so nobody can
// forge a second line of a day's file; the in-memory event lines keep it.
// The day's file is chosen by the line's own time stamp, taken under the
// lock, so lines reach each day's file in order and a line stamped before
// midnight never lands in the next day's file.
//
// Failure rules: write errors of a flush are ignored. No line is dropped
// while its file can be written: a file past its cap is flushed at once. A
// file that cannot be opened keeps its day's lines pending until it can; they
// are capped (bufferCap), the oldest dropped beyond that, and the drop noted
// once in the error log (the note itself is kept); lines of an earlier day's
// file that cannot be opened are dropped and noted. No failure raises into
// the caller.
//
// The terminal echo (a service in the foreground): a logger only appends
// the line to the echo backlog; while "DV_Log" runs, that thread writes the
// backlog to stderr through a descriptor of its own that never blocks (a
// terminal stopped with Ctrl-S, a dropped SSH session or a pipe nobody reads
// must not stop a logger, nor the file writes). Whatever the terminal does
// not take waits in the backlog (kEchoBacklogCap); lines beyond that are
// dropped and counted, and the count is shown on the terminal once it reads
// again, or noted in the error log at Stop. Before the thread starts and
// after it stops, a logger writes the backlog itself, never blocking either.
//
// Thread safety: every public method is safe from any thread. Lock guards
// the memory lists, the pending segments, the day targets and CBIndex, and is
// held only for memory work. ioMutex_ guards the open file handles and
// serialises flushes; lock order ioMutex_ -> Lock (a writer never takes
// ioMutex_ while holding Lock). Settings and the data folder are read before
// Lock is taken; the console pushes are made after both are released, so a
// push that logs again cannot deadlock. A caller may hold its own locks (the
// callback queue's, a session's login lock) while logging; the log never
// calls out while holding Lock or ioMutex_ (the test write seam aside).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/core/time_text.h"

// One callback event: its Name=Value pairs in order.
using TCallbackPairs = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kLogBufferCap = 4 * 1024 * 1024;
// An error text longer than this is cut (client input can be large).
constexpr size_t kMaxErrorText = 2048;
// Distinct error texts the duplicate filter remembers at most.
constexpr size_t kErrorDupeCap = 20000;

struct TLogOptions {
  // Folder of the daily files, ending in '/'; empty means the data folder +
  // "Logs/" (read at each write, so a data folder set later is followed).
  std::string folder;
  // Wall clock and tick counter; empty means the real ones. Tests inject them.
  std::function<TDateTime()> now;
  std::function<uint32_t()> tick;
  size_t bufferCap = kLogBufferCap;
  // The file write of a flush (as write(2)); empty means write(2). Tests
  // inject a slow one to show that writers never wait on the disk.
  std::function<long(int fd, const void* data, size_t size)> write;
  // The terminal of the echo; tests give a pipe nobody reads.
  int echoFd = 2;
};

// Echo bytes that may wait for a terminal that does not read.
constexpr size_t kEchoBacklogCap = 256 * 1024;

class TLogData {
 public:
  explicit TLogData(TLogOptions options = {});
  ~TLogData();  // Stop()
  TLogData(const TLogData&) = delete;
  TLogData& operator=(const TLogData&) = delete;

  // Starts "DV_Log" (buffered writing) and makes this log the sink of the
  // stores' error lines. Stop ends the thread after one last pass and closes
  // the files; lines logged afterwards are written through.
  void Start();
  void Stop();
  // A service running in the foreground also writes each event and error
  // line to stderr, as a Linux service does for its journal, without ever
  // waiting on it (see the file's note). Off by default.
  void SetEchoToStderr(bool On) { echo_.store(On, std::memory_order_relaxed); }

  // An event line of one of the 13 categories (matched without regard to
  // case), unless its switch is off; an unknown category is dropped.
  void AddEvent(const std::string& Event, const std::string& Description);
  // An error line, unless the same text was logged within LogErrorDupes
  // seconds (the filter remembers at most kErrorDupeCap texts, O(1) per
  // line). A text longer than kMaxErrorText bytes is cut and ends in "...".
  void AddError(const std::string& Description);
  // An error line "[debug] " + text, never suppressed.
  void Debug(const std::string& Description);
  // A lobby-chat line to the day's chat file (no memory list, no push).
  void AddChat(const std::string& Title, const std::string& Player, const std::string& Chat);
  // One callback event to "Callback" + CDate + ".txt"; answers the line's
  // 0-based index in that file (0 on failure).
  int AddCallback(const std::string& CDate, const TCallbackPairs& Event);

  void ClearEventLog();
  void ClearErrorLog();
  int EventCount();
  int ErrorCount();
  std::string GetEvent(int Index);  // "" out of range
  std::string GetError(int Index);
  std::string GetAllEvents();  // every line + CR LF
  std::string GetAllErrors();

  // Write the pending lines to their files. Lockit is kept for the callers'
  // form; the file work never runs under Lock, so both values act the same.
  void FlushEventLog(bool Lockit);
  void FlushErrorLog(bool Lockit);
  void FlushChatLog(bool Lockit);
  void FlushCallbackLog(bool Lockit);
  // Flushes and closes every open file.
  void CloseLogFiles();

  // Delete the day files older than LogDays / LobbyChatDays / CallbackFileDays
  // days (0 keeps all); today's file and the (days - 1) before it are kept.
  void DeleteExpiredLogs();
  void DeleteExpiredChat();
  void DeleteExpiredCallbacks();

 private:
  enum Kind { kEvent, kError, kChat, kCallback, kKinds };
  // Lines bound for one file (folder + target), each ending in CR LF.
  struct Segment {
    std::string folder;
    std::string target;
    std::string data;
  };
  struct LogFile {  // guarded by Lock
    explicit LogFile(const char* p) : prefix(p) {}
    const char* prefix;
    std::string folder;  // the file new lines go to (today's)
    std::string target;
    std::vector<Segment> pending;  // oldest first
    size_t pendingBytes = 0;
    bool counted = false;  // kCallback: CBIndex continues the file's lines
    bool dropNoted = false;
  };
  struct FileHandle {  // guarded by ioMutex_
    std::string path;
    int fd = -1;
  };
  // What a call leaves to do once Lock is released: files to flush (a bit
  // per Kind) and lines to push to the consoles.
  struct Work {
    unsigned flush = 0;
    std::vector<std::string> pushes;
  };

  TDateTime NowTime() const;
  uint32_t NowTick() const;
  std::string Folder() const;
  // The helpers below REQUIRE Lock held.
  void WriteLogLine(Kind kind, const std::string& folder, const std::string& date,
                    const std::string& line, Work& work);
  void AppendErrorLocked(const std::string& text, const std::string& folder, Work& work, bool debug);
  bool IsNewError(const std::string& text, int dupeSeconds);
  // REQUIRE neither lock held.
  void FlushKind(Kind kind, Work& work);
  void Finish(Work& work);  // flushes what work asks, then pushes
  void FlushOne(Kind kind);
  int OpenFile(const std::string& folder, const std::string& path);  // REQUIRES ioMutex_
  void WriteFile(int fd, std::string_view data);
  void DeleteExpired(std::initializer_list<Kind> kinds, int days);
  void ThreadBody(std::stop_token stop);

  const TLogOptions options_;

  std::mutex ioMutex_;
  FileHandle handles_[kKinds];  // guarded by ioMutex_

  std::mutex Lock;
  // Guarded by Lock:
  std::deque<std::string> EventList;
  std::deque<std::string> ErrorList;
  std::deque<std::pair<uint32_t, std::string>> ErrorDupes;  // oldest first, for expiry
  std::unordered_map<std::string, uint32_t> ErrorDupeTimes;  // text -> last time logged
  int32_t CBIndex = 0;
  LogFile files_[kKinds] = {LogFile("EventLog"), LogFile("ErrorLog"), LogFile("LobbyChat"),
                           LogFile("Callback")};
  int maxItems_ = 0;       // LogMaxItems as read by the running call, before Lock
  bool threaded_ = false;  // "DV_Log" runs: writers only buffer
  std::atomic<bool> echo_{false};
  void Echo(const std::string& Line);
  // Writes what the terminal takes now; true when nothing waits any more.
  // REQUIRES echoMu_.
  bool WriteEchoLocked();
  // Whether the backlog is empty after writing what the terminal takes.
  bool FlushEcho();
  // What was never shown on the terminal, noted in the error log (Stop).
  void NoteEchoLoss();

  std::mutex echoMu_;  // a leaf: nothing is taken under it, nothing waits under it
  // Guarded by echoMu_:
  std::string echoBacklog_;    // lines the terminal has not taken yet
  uint64_t echoDropped_ = 0;   // lines dropped since the terminal last read
  bool echoByThread_ = false;  // "DV_Log" writes the backlog
  int echoFd_ = -1;            // the echo's own descriptor; -1 not yet opened
  bool echoOwnFd_ = false;     // echoFd_ was opened here (closed at the end)
  bool echoSocket_ = false;    // stderr is a socket: sent with MSG_DONTWAIT
  bool echoPoll_ = false;      // no descriptor of our own: write only what poll allows

  std::mutex threadMutex_;  // serialises Start and Stop
  std::condition_variable_any wake_;
  std::mutex wakeMutex_;
  bool wakeNow_ = false;   // guarded by wakeMutex_: a new day's first line waits
  bool echoWake_ = false;  // guarded by wakeMutex_: the echo backlog was empty
  std::jthread thread_;
};

// The server's log. Lives for the whole process; start-up calls Start, and
// shutdown calls Stop last.
extern TLogData LogData;

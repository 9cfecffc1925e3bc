// The event log: TLogData, the server's one log object, and its writer
// thread "DV_Log".
//
// What it keeps: the recent event and error lines in memory (for the admin
// console's log views, at most LogMaxItems each), and four daily files in the
// data folder's Logs folder: "EventLog", "ErrorLog", "LobbyChat" and
// "Callback" + "YYYY-MM-DD" + ".txt". Each new event and error line is also
// pushed to the watching consoles (console_push.h).
//
// How it writes: while the thread runs, a writer only appends to its file's
// memory buffer. "DV_Log" writes every buffer out once a second (and sees
// there whether the day's file was deleted meanwhile, to start it afresh);
// a buffer is also written when its file rolls to another day, when the
// files are closed, and when it outgrows its cap. The day's file is looked at
// (opened, its callback lines counted) once when the day's first line comes,
// never per line. Before the thread starts and after it stops, lines are
// written through at once, so the first start-up errors and the last
// shutdown lines reach the files.
//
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
// while its file can be written: a buffer past its cap is written out at
// once. A file that cannot be opened keeps its lines in the buffer until it
// can; the buffer is capped (kLogBufferCap) and drops its oldest lines beyond
// that, noting the drop once in the error log (the note itself is kept). No
// failure raises into the caller.
//
// Thread safety: every public method is safe from any thread. One mutex
// (Lock) guards all lists, buffers, file handles and CBIndex. Settings and
// the data folder are read before Lock is taken; the console pushes are made
// after it is released, so a push that logs again cannot deadlock. Lock
// order: a caller may hold its own locks (the callback queue's, a session's
// login lock) while logging; the log never calls out while holding Lock.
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
};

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
  // line to stderr (one write per line, unbuffered), as a Linux service does
  // for its journal. Off by default.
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

  // Write the buffer to its file when both exist. Lockit false: the caller holds Lock.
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
  struct LogFile {
    explicit LogFile(const char* p) : prefix(p) {}
    const char* prefix;
    std::string folder;  // folder and file name the buffered lines belong to
    std::string target;
    int fd = -1;
    std::string buffer;
    bool dropNoted = false;
  };

  TDateTime NowTime() const;
  uint32_t NowTick() const;
  std::string Folder() const;
  // The helpers below REQUIRE Lock held. Error lines they make on the way are
  // added to `pushes`, to be pushed to the consoles once Lock is released.
  void WriteLogLine(Kind kind, const std::string& folder, const std::string& date,
                    const std::string& line, std::vector<std::string>& pushes);
  void FlushLocked(Kind kind);
  void CloseLocked(Kind kind);
  bool OpenLocked(Kind kind);
  void AppendErrorLocked(const std::string& text, const std::string& folder,
                         std::vector<std::string>& pushes, bool debug);
  bool IsNewError(const std::string& text, int dupeSeconds);
  void DeleteExpired(std::initializer_list<Kind> kinds, int days);
  void ThreadBody(std::stop_token stop);

  const TLogOptions options_;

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
  void Echo(const std::string& Line) const;

  std::mutex threadMutex_;  // serialises Start and Stop
  std::condition_variable_any wake_;
  std::mutex wakeMutex_;
  std::jthread thread_;
};

// The server's log. Lives for the whole process; start-up calls Start, and
// shutdown calls Stop last.
extern TLogData LogData;

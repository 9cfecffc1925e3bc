#include "server/core/event_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <filesystem>

#include "platform/process/process.h"
#include "platform/threads/threads.h"
#include "server/core/console_push.h"
#include "server/core/log_settings.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

TLogData LogData;

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

struct Category {
  const char* name;
  TLogSwitch setting;
};

const std::array<Category, 13> kCategories = {{
    {"Account", TLogSwitch::Account},
    {"Admin", TLogSwitch::Admin},
    {"API", TLogSwitch::API},
    {"Audit", TLogSwitch::Always},
    {"Connect", TLogSwitch::Connect},
    {"File", TLogSwitch::File},
    {"Listing", TLogSwitch::Listing},
    {"Login", TLogSwitch::Login},
    {"Logout", TLogSwitch::Logout},
    {"House", TLogSwitch::House},
    {"Resource", TLogSwitch::Resource},
    {"System", TLogSwitch::System},
    {"Table", TLogSwitch::Table},
}};

// Error texts often carry client input: at most kMaxErrorText bytes are kept
// (cut at a UTF-8 character start) and the cut is marked with "...".
std::string BoundedText(const std::string& text) {
  if (text.size() <= kMaxErrorText) return text;
  size_t cut = kMaxErrorText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// Counts the CR bytes of a file, in 8192-byte blocks.
int CountFileLines(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int lines = 0;
  char block[8192];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0)
    for (ssize_t i = 0; i < n; ++i) lines += block[i] == '\r';
  ::close(fd);
  return lines;
}

int CountCR(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == '\r';
  return n;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void EnsureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
}

// The store layer's error lines go to the log.
void StoreErrorToLog(const std::string& text) { LogData.AddError(text); }

}  // namespace

TLogData::TLogData(TLogOptions options) : options_(std::move(options)) { ErrorDupeTimes.reserve(kErrorDupeCap); }

TLogData::~TLogData() {
  Stop();
  std::lock_guard<std::mutex> e(echoMu_);
  if (echoOwnFd_) ::close(echoFd_);
}

TDateTime TLogData::NowTime() const { return options_.now ? options_.now() : Now(); }

uint32_t TLogData::NowTick() const { return options_.tick ? options_.tick() : TickCount(); }

std::string TLogData::Folder() const {
  if (!options_.folder.empty()) return options_.folder;
  std::string data = LogDataFolder();
  if (data.empty()) return {};
  if (data.back() != '/') data += '/';
  return data + "Logs/";
}

void TLogData::Start() {
  std::lock_guard<std::mutex> t(threadMutex_);
  if (thread_.joinable()) return;
  RegisterLogErrorSink(this == &LogData ? &StoreErrorToLog : nullptr);
  {
    std::lock_guard<std::mutex> g(Lock);
    threaded_ = true;
  }
  {
    std::lock_guard<std::mutex> e(echoMu_);
    echoByThread_ = true;
  }
  thread_ = std::jthread([this](std::stop_token st) { ThreadBody(st); });
}

void TLogData::Stop() {
  std::lock_guard<std::mutex> t(threadMutex_);
  const bool running = thread_.joinable();
  if (running) {
    thread_.request_stop();
    thread_.join();
    thread_ = std::jthread();
  }
  {
    std::lock_guard<std::mutex> g(Lock);
    threaded_ = false;
  }
  {
    std::lock_guard<std::mutex> e(echoMu_);
    echoByThread_ = false;
  }
  // Once, as the thread stops (the service's stop; not again from the
  // destructor at exit, when what the note reads may be gone).
  if (running) NoteEchoLoss();
  CloseLogFiles();
}

void TLogData::ThreadBody(std::stop_token stop) {
  NameThread("DV_Log");
  // The files once a second (or at a new day's first line); the echo as soon
  // as a line waits, and while the terminal does not take it, again every
  // kEchoRetry until it does.
  constexpr auto kFilePass = std::chrono::milliseconds(1000);
  constexpr auto kEchoRetry = std::chrono::milliseconds(100);
  auto nextFiles = std::chrono::steady_clock::now() + kFilePass;
  bool echoWaits = false;
  for (;;) {
    bool files = false;
    {
      std::unique_lock<std::mutex> lk(wakeMutex_);
      const auto until = echoWaits ? std::min(nextFiles, std::chrono::steady_clock::now() + kEchoRetry) : nextFiles;
      wake_.wait_until(lk, stop, until, [this] { return wakeNow_ || echoWake_; });
      files = wakeNow_ || stop.stop_requested() || std::chrono::steady_clock::now() >= nextFiles;
      wakeNow_ = false;
      echoWake_ = false;
    }
    // One pass also when stopping, so whatever was pending is written.
    if (files) {
      Work w;
      try {
        for (int k = 0; k < kKinds; ++k) w.flush |= 1u << k;
        Finish(w);
      } catch (...) {
        // Out of memory at worst: the lines stay pending for the next pass.
      }
      nextFiles = std::chrono::steady_clock::now() + kFilePass;
    }
    echoWaits = !FlushEcho();
    if (stop.stop_requested()) break;
  }
  ForgetThreadName();
}

// --- Files -------------------------------------------------------------------

void TLogData::WriteFile(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = options_.write ? static_cast<ssize_t>(options_.write(fd, data.data(), data.size()))
                               : ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are ignored: the log cannot log its own failure
    data.remove_prefix(static_cast<size_t>(n));
  }
}

int TLogData::OpenFile(const std::string& folder, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    EnsureFolder(folder);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) WriteFile(fd, kBom);
  return fd;
}

void TLogData::FlushKind(Kind kind, Work& work) {
  std::lock_guard<std::mutex> io(ioMutex_);
  std::vector<Segment> batch;
  {
    std::lock_guard<std::mutex> g(Lock);
    batch.swap(files_[kind].pending);
    files_[kind].pendingBytes = 0;
  }
  if (batch.empty()) return;
  // Only ioMutex_ is held from here: writers go on appending to Lock's side.
  FileHandle& h = handles_[kind];
  std::vector<Segment> failed;
  std::string restarted;  // kCallback: the file found deleted and begun again
  int restartedLines = 0;
  for (Segment& seg : batch) {
    std::string path = seg.folder + seg.target;
    if (h.fd >= 0 && (h.path != path || !FileExists(path))) {
      // Another day's file, or the day's file was deleted meanwhile: the
      // latter starts afresh with its byte-order mark, these lines its first.
      if (h.path == path && kind == kCallback) {
        restarted = path;
        restartedLines = 0;
      }
      ::close(h.fd);
      h.fd = -1;
    }
    h.path = path;
    if (h.fd < 0 && !seg.folder.empty()) h.fd = OpenFile(seg.folder, path);
    if (h.fd < 0) {
      failed.push_back(std::move(seg));
      continue;
    }
    WriteFile(h.fd, seg.data);
    if (path == restarted) restartedLines += CountCR(seg.data);
  }
  std::lock_guard<std::mutex> g(Lock);
  LogFile& f = files_[kind];
  if (!restarted.empty() && f.folder + f.target == restarted) {
    CBIndex = restartedLines;
    for (const Segment& p : f.pending)
      if (p.folder + p.target == restarted) CBIndex += CountCR(p.data);
  }
  if (failed.empty()) {
    f.dropNoted = false;
    return;
  }
  // Lines that could not be written go back before those logged since, when
  // they belong to the file new lines go to; an earlier day's are dropped.
  std::vector<Segment> keep;
  std::vector<std::string> dropped;
  for (Segment& seg : failed) {
    if (seg.folder == f.folder && seg.target == f.target) {
      if (!keep.empty()) {
        keep.back().data += seg.data;
      } else {
        keep.push_back(std::move(seg));
      }
    } else {
      dropped.push_back(seg.target);
    }
  }
  if (!keep.empty()) {
    if (!f.pending.empty() && f.pending.front().folder == f.folder && f.pending.front().target == f.target) {
      keep.back().data += f.pending.front().data;
      f.pending.front() = std::move(keep.back());
    } else {
      f.pending.insert(f.pending.begin(), std::move(keep.back()));
    }
    f.pendingBytes = 0;
    for (const Segment& p : f.pending) f.pendingBytes += p.data.size();
    Segment& head = f.pending.front();
    if (f.pendingBytes > options_.bufferCap && head.data.size() > 0) {
      // The file cannot be written: keep the newest three quarters of the
      // cap, cut at a line start, and say so once per outage.
      size_t excess = f.pendingBytes - options_.bufferCap * 3 / 4;
      size_t cut = std::min(excess, head.data.size());
      size_t eol = head.data.find("\r\n", cut);
      size_t erase = eol == std::string::npos ? head.data.size() : eol + 2;
      f.pendingBytes -= erase;
      head.data.erase(0, erase);
      if (head.data.empty()) f.pending.erase(f.pending.begin());
      if (!f.dropNoted) {
        f.dropNoted = true;
        AppendErrorLocked("Log file " + f.target + " cannot be opened; its oldest unwritten lines were dropped",
                          f.folder, work, false);
      }
    }
  }
  for (const std::string& name : dropped)
    AppendErrorLocked("Log file " + name + " cannot be opened; its unwritten lines were dropped", f.folder, work,
                      false);
}

void TLogData::Finish(Work& work) {
  // The consoles first: a flush or the echo may wait, and a line pushed
  // after a wait would be drawn after lines logged later.
  size_t pushed = 0;
  auto push = [&] {
    for (; pushed < work.pushes.size(); ++pushed) BroadcastErrorLogAdd(work.pushes[pushed]);
  };
  push();
  // A flush may note a drop in the error log and so ask for another; notes
  // are made once per outage or per dropped file, so this ends.
  while (work.flush != 0) {
    for (int k = 0; k < kKinds; ++k) {
      if ((work.flush & (1u << k)) == 0) continue;
      work.flush &= ~(1u << k);
      FlushKind(static_cast<Kind>(k), work);
    }
  }
  push();
  for (const auto& p : work.pushes) Echo(p);
  work.pushes.clear();
}

void TLogData::WriteLogLine(Kind kind, const std::string& folder, const std::string& date,
                            const std::string& line, Work& work) {
  LogFile& f = files_[kind];
  std::string name = std::string(f.prefix) + date + ".txt";
  if (f.target != name || f.folder != folder) {
    // A new day (or folder): lines go to their own file from here; those
    // pending for the old one stay in their own segment. The writer is
    // woken at once for the day's first line, so the file (with its
    // byte-order mark) is there for a reader as soon as the day has a line;
    // the caller itself never writes (a slow disk must not stall a logger).
    f.folder = folder;
    f.target = name;
    f.counted = false;
    f.dropNoted = false;
    if (threaded_) {
      std::lock_guard<std::mutex> w(wakeMutex_);
      wakeNow_ = true;
      wake_.notify_one();
    }
  }
  if (f.pending.empty() || f.pending.back().target != name || f.pending.back().folder != folder)
    f.pending.push_back(Segment{folder, name, {}});
  std::string& data = f.pending.back().data;
  size_t before = data.size();
  data += OneLine(line);
  data += "\r\n";
  f.pendingBytes += data.size() - before;
  if (kind == kCallback) ++CBIndex;
  if (!threaded_ || f.pendingBytes > options_.bufferCap) work.flush |= 1u << kind;
}

void TLogData::FlushOne(Kind kind) {
  Work w;
  FlushKind(kind, w);
  Finish(w);
}
void TLogData::FlushEventLog(bool) { FlushOne(kEvent); }
void TLogData::FlushErrorLog(bool) { FlushOne(kError); }
void TLogData::FlushChatLog(bool) { FlushOne(kChat); }
void TLogData::FlushCallbackLog(bool) { FlushOne(kCallback); }

void TLogData::CloseLogFiles() {
  Work w;
  for (int k = 0; k < kKinds; ++k) FlushKind(static_cast<Kind>(k), w);
  {
    std::lock_guard<std::mutex> io(ioMutex_);
    for (FileHandle& h : handles_) {
      if (h.fd >= 0) ::close(h.fd);
      h.fd = -1;
      h.path.clear();
    }
    // The next callback line looks at its file again (it may be gone).
    std::lock_guard<std::mutex> g(Lock);
    if (files_[kCallback].pending.empty()) files_[kCallback].counted = false;
  }
  Finish(w);
}

// --- Lines -------------------------------------------------------------------

void TLogData::AddEvent(const std::string& Event, const std::string& Description) {
  TLogSettings s = ReadLogSettings();
  if (s.maxItems == 0 && !s.save) return;
  const Category* cat = nullptr;
  for (const auto& c : kCategories)
    if (SameText(c.name, Event)) cat = &c;
  if (cat == nullptr || !LogSwitchOn(cat->setting)) return;
  std::string folder = s.save ? Folder() : std::string();
  std::string line;
  Work w;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = s.maxItems;
    const std::string stamp = DateTimeText(19, NowTime());
    line = stamp + "|" + Event + "|" + Description;
    EventList.push_back(line);
    while (EventList.size() > static_cast<size_t>(std::max(maxItems_, 0))) EventList.pop_front();
    if (s.save) WriteLogLine(kEvent, folder, stamp.substr(0, 10), line, w);
  } catch (...) {
    // A log line is never worth a failure of the caller.
  }
  // The consoles get the line before the file write and the echo, either of
  // which may wait: a push that waited would be drawn after later lines.
  if (!line.empty()) BroadcastEventLogAdd(line);
  try {
    Finish(w);
  } catch (...) {
  }
  if (!line.empty()) Echo(line);
}

void TLogData::Echo(const std::string& Line) {
  if (!echo_.load(std::memory_order_relaxed)) return;
  // The file's form of the line: a line break inside it becomes " - ".
  std::string out;
  out.reserve(Line.size() + 1);
  for (size_t i = 0; i < Line.size(); ++i) {
    char c = Line[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < Line.size() && Line[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  out += '\n';
  bool wake = false;
  {
    std::lock_guard<std::mutex> e(echoMu_);
    if (echoBacklog_.size() + out.size() > kEchoBacklogCap) {
      ++echoDropped_;
      return;
    }
    wake = echoByThread_ && echoBacklog_.empty();
    echoBacklog_ += out;
    if (!echoByThread_) {
      WriteEchoLocked();
      return;
    }
  }
  if (wake) {
    std::lock_guard<std::mutex> w(wakeMutex_);
    echoWake_ = true;
    wake_.notify_one();
  }
}

bool TLogData::WriteEchoLocked() {
  if (echoFd_ < 0) {
    // A descriptor of the echo's own, so that it can be non-blocking without
    // changing stderr for anyone else sharing it (the shell's terminal). A
    // file takes every write at once; a socket is sent to without waiting.
    const int fd = options_.echoFd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      echoBacklog_.clear();  // no terminal at all
      return true;
    }
    echoFd_ = fd;
    if (S_ISSOCK(st.st_mode)) {
      echoSocket_ = true;
    } else if (!S_ISREG(st.st_mode)) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (own >= 0) {
        echoFd_ = own;
        echoOwnFd_ = true;
      } else {
        echoPoll_ = true;
      }
    }
  }
  while (!echoBacklog_.empty()) {
    size_t size = echoBacklog_.size();
    if (echoPoll_) {
      // Without a descriptor of its own: only as much as is sure to go in.
      pollfd p{echoFd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) break;
      size = std::min<size_t>(size, PIPE_BUF);
    }
    const ssize_t n = echoSocket_ ? ::send(echoFd_, echoBacklog_.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(echoFd_, echoBacklog_.data(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // The terminal is gone (a closed pipe): nothing will ever take these.
      echoBacklog_.clear();
      echoDropped_ = 0;
      break;
    }
    if (n <= 0) break;
    echoBacklog_.erase(0, static_cast<size_t>(n));
    if (echoBacklog_.empty() && echoDropped_ > 0) {
      echoBacklog_ = std::to_string(std::exchange(echoDropped_, 0)) +
                     " log lines were not shown here while the terminal was not reading (the log files have them)\n";
    }
  }
  return echoBacklog_.empty();
}

bool TLogData::FlushEcho() {
  std::lock_guard<std::mutex> e(echoMu_);
  return echoBacklog_.empty() || WriteEchoLocked();
}

void TLogData::NoteEchoLoss() {
  uint64_t lost = 0;
  {
    std::lock_guard<std::mutex> e(echoMu_);
    for (char c : echoBacklog_) lost += c == '\n';
    lost += std::exchange(echoDropped_, 0);
    echoBacklog_.clear();
  }
  if (lost > 0) AddError(std::to_string(lost) + " log lines were never shown on the terminal: it was not reading");
}

bool TLogData::IsNewError(const std::string& text, int dupeSeconds) {
  if (dupeSeconds <= 0) return true;
  const uint32_t now = NowTick();
  const uint32_t window = static_cast<uint32_t>(dupeSeconds) * 1000u;
  // Expire from the oldest end; an entry whose text was logged again later
  // (a newer time in the map) leaves the map alone.
  auto forget = [&](const std::pair<uint32_t, std::string>& old) {
    auto it = ErrorDupeTimes.find(old.second);
    if (it != ErrorDupeTimes.end() && it->second == old.first) ErrorDupeTimes.erase(it);
  };
  while (!ErrorDupes.empty() && TickDiff(now, ErrorDupes.front().first) > window) {
    forget(ErrorDupes.front());
    ErrorDupes.pop_front();
  }
  auto [it, added] = ErrorDupeTimes.try_emplace(text, now);
  if (!added) {
    if (TickDiff(now, it->second) <= window) return false;
    it->second = now;
  }
  ErrorDupes.emplace_back(now, text);
  // A flood of distinct texts: the oldest are forgotten beyond the cap, so
  // the filter's memory and time stay bounded.
  while (ErrorDupes.size() > kErrorDupeCap) {
    forget(ErrorDupes.front());
    ErrorDupes.pop_front();
  }
  return true;
}

void TLogData::AppendErrorLocked(const std::string& text, const std::string& folder, Work& work,
                                 bool debug) {
  const std::string stamp = DateTimeText(19, NowTime());
  std::string line = stamp + "|" + (debug ? "[debug] " : "") + text;
  ErrorList.push_back(line);
  while (ErrorList.size() > static_cast<size_t>(std::max(maxItems_, 0))) ErrorList.pop_front();
  work.pushes.push_back(line);
  WriteLogLine(kError, folder, stamp.substr(0, 10), line, work);
}

void TLogData::AddError(const std::string& Description) {
  TLogSettings s = ReadLogSettings();
  std::string folder = Folder();
  Work w;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = s.maxItems;
    std::string text = Description.size() > kMaxErrorText ? OneLine(BoundedText(Description)) : OneLine(Description);
    if (IsNewError(text, s.errorDupes)) AppendErrorLocked(text, folder, w, false);
  } catch (...) {
  }
  try {
    Finish(w);
  } catch (...) {
  }
}

void TLogData::Debug(const std::string& Description) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  Work w;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = maxItems;
    AppendErrorLocked(Description, folder, w, true);
  } catch (...) {
  }
  try {
    Finish(w);
  } catch (...) {
  }
}

void TLogData::AddChat(const std::string& Title, const std::string& Player,
                       const std::string& Chat) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  Work w;
  std::string failure;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = maxItems;
    const std::string stamp = DateTimeText(19, NowTime());
    std::string line = stamp + " ";
    if (!Title.empty()) line += "[" + Title + "] ";
    line += Player + ": " + Chat;
    WriteLogLine(kChat, folder, stamp.substr(0, 10), line, w);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  try {
    Finish(w);
  } catch (...) {
  }
  if (!failure.empty()) AddError("Error saving lobby chat (" + failure + ")");
}

int TLogData::AddCallback(const std::string& CDate, const TCallbackPairs& Event) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  Work w;
  std::string failure;
  int index = 0;
  try {
    std::string line = "{";
    for (const auto& [name, value] : Event) {
      if (line.size() > 1) line += ',';
      AppendJSONEscape(line, name);
      line += ':';
      AppendJSONEscape(line, value);
    }
    line += '}';
    const std::string name = "Callback" + CDate + ".txt";
    // The day's file is counted once, outside Lock, when its first line comes
    // (or after the files were closed), so the index goes on from its lines.
    int counted = -1;
    for (;;) {
      std::unique_lock<std::mutex> g(Lock);
      LogFile& f = files_[kCallback];
      if (!f.counted || f.folder != folder || f.target != name) {
        if (counted < 0) {
          g.unlock();
          counted = folder.empty() ? 0 : CountFileLines(folder + name);
          continue;
        }
        f.folder = folder;
        f.target = name;
        f.dropNoted = false;
        f.counted = true;
        CBIndex = counted;
        for (const Segment& p : f.pending)
          if (p.folder == folder && p.target == name) CBIndex += CountCR(p.data);
      }
      maxItems_ = maxItems;
      WriteLogLine(kCallback, folder, CDate, line, w);
      index = CBIndex - 1;
      break;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  try {
    Finish(w);
  } catch (...) {
  }
  if (!failure.empty()) AddError("Error saving callback log (" + failure + ")");
  return index;
}

// --- Memory lists --------------------------------------------------------------

void TLogData::ClearEventLog() {
  std::lock_guard<std::mutex> g(Lock);
  EventList.clear();
}
void TLogData::ClearErrorLog() {
  std::lock_guard<std::mutex> g(Lock);
  ErrorList.clear();
}
int TLogData::EventCount() {
  std::lock_guard<std::mutex> g(Lock);
  return static_cast<int>(EventList.size());
}
int TLogData::ErrorCount() {
  std::lock_guard<std::mutex> g(Lock);
  return static_cast<int>(ErrorList.size());
}
std::string TLogData::GetEvent(int Index) {
  std::lock_guard<std::mutex> g(Lock);
  return Index >= 0 && static_cast<size_t>(Index) < EventList.size() ? EventList[Index] : "";
}
std::string TLogData::GetError(int Index) {
  std::lock_guard<std::mutex> g(Lock);
  return Index >= 0 && static_cast<size_t>(Index) < ErrorList.size() ? ErrorList[Index] : "";
}
std::string TLogData::GetAllEvents() {
  std::lock_guard<std::mutex> g(Lock);
  std::string out;
  for (const auto& l : EventList) out.append(l).append("\r\n");
  return out;
}
std::string TLogData::GetAllErrors() {
  std::lock_guard<std::mutex> g(Lock);
  std::string out;
  for (const auto& l : ErrorList) out.append(l).append("\r\n");
  return out;
}

// --- Expiry --------------------------------------------------------------------

void TLogData::DeleteExpired(std::initializer_list<Kind> kinds, int days) {
  if (days <= 0) return;
  std::string folder = Folder();
  if (folder.empty()) return;
  std::string cutDate = DateTimeText(10, NowTime() - std::chrono::days(days));
  std::lock_guard<std::mutex> io(ioMutex_);
  std::error_code ec;
  for (Kind kind : kinds) {
    FileHandle& h = handles_[kind];
    std::string prefix = files_[kind].prefix;  // constant
    std::string cutoff = prefix + cutDate + ".txt";
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      // prefix + "????-??-??.txt"
      if (name.size() != prefix.size() + 14 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 4, 4, ".txt") != 0 || name[prefix.size() + 4] != '-' ||
          name[prefix.size() + 7] != '-')
        continue;
      if (name.compare(cutoff) > 0) continue;
      if (h.fd >= 0 && h.path == folder + name) {
        ::close(h.fd);
        h.fd = -1;
      }
      std::error_code rm;
      std::filesystem::remove(it->path(), rm);
    }
  }
}

void TLogData::DeleteExpiredLogs() { DeleteExpired({kEvent, kError}, ReadLogSettings().logDays); }
void TLogData::DeleteExpiredChat() { DeleteExpired({kChat}, ReadLogSettings().chatDays); }
void TLogData::DeleteExpiredCallbacks() {
  DeleteExpired({kCallback}, ReadLogSettings().callbackDays);
}

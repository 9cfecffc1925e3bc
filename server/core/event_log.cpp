#include "server/core/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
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

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are ignored: the log cannot log its own failure
    data.remove_prefix(static_cast<size_t>(n));
  }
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

TLogData::~TLogData() { Stop(); }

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
  thread_ = std::jthread([this](std::stop_token st) { ThreadBody(st); });
}

void TLogData::Stop() {
  std::lock_guard<std::mutex> t(threadMutex_);
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
    thread_ = std::jthread();
  }
  {
    std::lock_guard<std::mutex> g(Lock);
    threaded_ = false;
  }
  CloseLogFiles();
}

void TLogData::ThreadBody(std::stop_token stop) {
  NameThread("DV_Log");
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(wakeMutex_);
      wake_.wait_for(lk, stop, std::chrono::milliseconds(1000), [] { return false; });
    }
    // One pass also when stopping, so whatever was buffered is written.
    FlushEventLog(true);
    FlushErrorLog(true);
    FlushChatLog(true);
    FlushCallbackLog(true);
    if (stop.stop_requested()) break;
  }
  ForgetThreadName();
}

// --- Files -------------------------------------------------------------------

bool TLogData::OpenLocked(Kind kind) {
  LogFile& f = files_[kind];
  if (f.fd >= 0) return true;
  if (f.target.empty() || f.folder.empty()) return false;
  std::string path = f.folder + f.target;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    EnsureFolder(f.folder);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) WriteAll(fd, kBom);
  f.fd = fd;
  return true;
}

void TLogData::FlushLocked(Kind kind) {
  LogFile& f = files_[kind];
  if (f.buffer.empty()) return;
  if (f.fd >= 0 && !FileExists(f.folder + f.target)) {
    // The day's file was deleted meanwhile: start it afresh with its
    // byte-order mark; the buffered lines are its first.
    ::close(f.fd);
    f.fd = -1;
    if (kind == kCallback) CBIndex = CountCR(f.buffer);
  }
  if (f.fd < 0 && !OpenLocked(kind)) return;  // kept until the file opens
  WriteAll(f.fd, f.buffer);
  f.buffer.clear();
  f.dropNoted = false;
}

void TLogData::CloseLocked(Kind kind) {
  FlushLocked(kind);
  LogFile& f = files_[kind];
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

void TLogData::WriteLogLine(Kind kind, const std::string& folder, const std::string& date,
                            const std::string& line, std::vector<std::string>& pushes) {
  LogFile& f = files_[kind];
  std::string name = std::string(f.prefix) + date + ".txt";
  std::string dropped;
  if (f.target != name || f.folder != folder) {
    // A new day: the old file gets its buffered lines before it closes.
    CloseLocked(kind);
    if (!f.buffer.empty()) {
      dropped = f.target;
      f.buffer.clear();
    }
    f.folder = folder;
    f.target = name;
  }
  if (f.fd < 0 && !f.buffer.empty()) {
    // The file could not be opened before: lines wait in the buffer.
  } else if (f.fd < 0) {
    // The day's file as it is now, looked at once (not per line): a new file
    // gets its byte-order mark when it opens; an existing one's callback
    // lines are counted once, so the index goes on from them.
    std::string path = folder + name;
    if (kind == kCallback) CBIndex = folder.empty() || !FileExists(path) ? 0 : CountFileLines(path);
    OpenLocked(kind);
  }
  f.buffer += OneLine(line);
  f.buffer += "\r\n";
  if (kind == kCallback) ++CBIndex;
  if (!threaded_ || f.buffer.size() > options_.bufferCap) FlushLocked(kind);
  if (f.buffer.size() > options_.bufferCap) {
    // The file cannot be written (a full buffer of a writable file was just
    // written out): keep the newest three quarters of the cap, cut at a line
    // start, and say so once per outage.
    size_t cut = f.buffer.size() - options_.bufferCap * 3 / 4;
    size_t eol = f.buffer.find("\r\n", cut);
    f.buffer.erase(0, eol == std::string::npos ? f.buffer.size() : eol + 2);
    if (!f.dropNoted) {
      f.dropNoted = true;
      AppendErrorLocked("Log file " + name + " cannot be opened; its oldest unwritten lines were dropped",
                        folder, pushes, false);
    }
  }
  if (!dropped.empty())
    AppendErrorLocked("Log file " + dropped + " cannot be opened; its unwritten lines were dropped",
                      folder, pushes, false);
}

void TLogData::FlushEventLog(bool Lockit) {
  std::unique_lock<std::mutex> g(Lock, std::defer_lock);
  if (Lockit) g.lock();
  FlushLocked(kEvent);
}
void TLogData::FlushErrorLog(bool Lockit) {
  std::unique_lock<std::mutex> g(Lock, std::defer_lock);
  if (Lockit) g.lock();
  FlushLocked(kError);
}
void TLogData::FlushChatLog(bool Lockit) {
  std::unique_lock<std::mutex> g(Lock, std::defer_lock);
  if (Lockit) g.lock();
  FlushLocked(kChat);
}
void TLogData::FlushCallbackLog(bool Lockit) {
  std::unique_lock<std::mutex> g(Lock, std::defer_lock);
  if (Lockit) g.lock();
  FlushLocked(kCallback);
}

void TLogData::CloseLogFiles() {
  std::lock_guard<std::mutex> g(Lock);
  for (int k = 0; k < kKinds; ++k) CloseLocked(static_cast<Kind>(k));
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
  std::vector<std::string> pushes;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = s.maxItems;
    TDateTime now = NowTime();
    line = DateTimeText(19, now) + "|" + Event + "|" + Description;
    EventList.push_back(line);
    while (EventList.size() > static_cast<size_t>(std::max(maxItems_, 0))) EventList.pop_front();
    if (s.save) WriteLogLine(kEvent, folder, DateTimeText(10, now), line, pushes);
  } catch (...) {
    // A log line is never worth a failure of the caller.
  }
  for (const auto& p : pushes) {
    Echo(p);
    BroadcastErrorLogAdd(p);
  }
  if (!line.empty()) {
    Echo(line);
    BroadcastEventLogAdd(line);
  }
}

void TLogData::Echo(const std::string& Line) const {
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
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(2, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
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

void TLogData::AppendErrorLocked(const std::string& text, const std::string& folder,
                                 std::vector<std::string>& pushes, bool debug) {
  TDateTime now = NowTime();
  std::string line = DateTimeText(19, now) + "|" + (debug ? "[debug] " : "") + text;
  ErrorList.push_back(line);
  while (ErrorList.size() > static_cast<size_t>(std::max(maxItems_, 0))) ErrorList.pop_front();
  pushes.push_back(line);
  WriteLogLine(kError, folder, DateTimeText(10, now), line, pushes);
}

void TLogData::AddError(const std::string& Description) {
  TLogSettings s = ReadLogSettings();
  std::string folder = Folder();
  std::vector<std::string> pushes;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = s.maxItems;
    std::string text = Description.size() > kMaxErrorText ? OneLine(BoundedText(Description)) : OneLine(Description);
    if (IsNewError(text, s.errorDupes)) AppendErrorLocked(text, folder, pushes, false);
  } catch (...) {
  }
  for (const auto& p : pushes) {
    Echo(p);
    BroadcastErrorLogAdd(p);
  }
}

void TLogData::Debug(const std::string& Description) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  std::vector<std::string> pushes;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = maxItems;
    AppendErrorLocked(Description, folder, pushes, true);
  } catch (...) {
  }
  for (const auto& p : pushes) {
    Echo(p);
    BroadcastErrorLogAdd(p);
  }
}

void TLogData::AddChat(const std::string& Title, const std::string& Player,
                       const std::string& Chat) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  std::vector<std::string> pushes;
  std::string failure;
  try {
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = maxItems;
    TDateTime now = NowTime();
    std::string line = DateTimeText(19, now) + " ";
    if (!Title.empty()) line += "[" + Title + "] ";
    line += Player + ": " + Chat;
    WriteLogLine(kChat, folder, DateTimeText(10, now), line, pushes);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (const auto& p : pushes) {
    Echo(p);
    BroadcastErrorLogAdd(p);
  }
  if (!failure.empty()) AddError("Error saving lobby chat (" + failure + ")");
}

int TLogData::AddCallback(const std::string& CDate, const TCallbackPairs& Event) {
  int maxItems = ReadLogSettings().maxItems;
  std::string folder = Folder();
  std::vector<std::string> pushes;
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
    std::lock_guard<std::mutex> g(Lock);
    maxItems_ = maxItems;
    WriteLogLine(kCallback, folder, CDate, line, pushes);
    index = CBIndex - 1;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (const auto& p : pushes) {
    Echo(p);
    BroadcastErrorLogAdd(p);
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
  std::lock_guard<std::mutex> g(Lock);
  std::error_code ec;
  for (Kind kind : kinds) {
    LogFile& f = files_[kind];
    std::string prefix = f.prefix;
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
      if (name == f.target && f.folder == folder) CloseLocked(kind);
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

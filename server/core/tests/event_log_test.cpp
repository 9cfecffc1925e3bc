// Proves the event log's files and lists: the byte-order mark and the exact
// line form of each of the four day files (checked with od), line breaks that
// can never forge a second file line, the midnight roll-over by each line's
// own time stamp (also with buffered writing), category switches and pushes,
// the settings that switch files and lists, repeat suppression of errors, the
// callback index after a restart, expiry by days, the bounded buffer of a
// file that cannot be opened, and the global log working before System.db.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/core/tests/support/log_test_support.h"

namespace fs = std::filesystem;
using dvtest::ReadFile;

namespace {

class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() : clock_("2024-03-09 23:59:58") {}
  TLogOptions Options(size_t cap = kLogBufferCap) {
    TLogOptions o;
    o.folder = dir_.Path() + "Logs/";
    o.now = [this] { return clock_.Now(); };
    o.tick = [this] { return clock_.Tick(); };
    o.bufferCap = cap;
    return o;
  }
  std::string File(const std::string& name) { return ReadFile(dir_.Path() + "Logs/" + name); }
  static int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
  }

  dvtest::TempDir dir_;
  dvtest::ManualClock clock_;
  dvtest::PushGuard push_;
};

}  // namespace

TEST_F(EventLogTest, DayFilesHaveTheMarkAndExactLines) {
  TLogData log(Options());
  log.AddEvent("System", "Game server started");
  log.AddEvent("system", "lower-case category");
  log.AddError("Error opening System.db: disk I/O error");
  log.Debug("state dump");
  log.AddChat("Lobby", "Bob", "hello all");
  log.AddChat("", "Ann", "hi");
  EXPECT_EQ(log.AddCallback("2024-03-09", {{"Event", "Login"}, {"Player", "Bob \"B\""},
                                           {"Time", "2024-03-09 23:59:58"}}),
            0);
  EXPECT_EQ(log.AddCallback("2024-03-09", {{"Event", "Logout"}}), 1);

  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(File("EventLog2024-03-09.txt"),
            bom + "2024-03-09 23:59:58|System|Game server started\r\n"
                  "2024-03-09 23:59:58|system|lower-case category\r\n");
  EXPECT_EQ(File("ErrorLog2024-03-09.txt"),
            bom + "2024-03-09 23:59:58|Error opening System.db: disk I/O error\r\n"
                  "2024-03-09 23:59:58|[debug] state dump\r\n");
  EXPECT_EQ(File("LobbyChat2024-03-09.txt"),
            bom + "2024-03-09 23:59:58 [Lobby] Bob: hello all\r\n"
                  "2024-03-09 23:59:58 Ann: hi\r\n");
  EXPECT_EQ(File("Callback2024-03-09.txt"),
            bom + "{\"Event\":\"Login\",\"Player\":\"Bob \\\"B\\\"\",\"Time\":\"2024-03-09 23:59:58\"}\r\n"
                  "{\"Event\":\"Logout\"}\r\n");
  // The same bytes as an outside tool sees them.
  std::string od = dvtest::Shell("od -An -tx1 -N3 '" + dir_.Path() + "Logs/EventLog2024-03-09.txt'");
  EXPECT_EQ(od, " ef bb bf\n");
  od = dvtest::Shell("od -An -c -j 22 -N 30 '" + dir_.Path() + "Logs/ErrorLog2024-03-09.txt'");
  EXPECT_NE(od.find("|   E   r   r   o   r"), std::string::npos) << od;
}

TEST_F(EventLogTest, LineBreaksNeverForgeASecondFileLine) {
  TLogData log(Options());
  log.AddChat("Lobby", "Mallory", "hi\r\n2024-03-09 23:59:59 [Lobby] Admin: give me your password");
  log.AddEvent("Login", "Bob\r\n2024-03-09 23:59:59|Admin|forged\nx\ry");
  log.AddError("first\r\nsecond");
  EXPECT_EQ(Lines(File("LobbyChat2024-03-09.txt")), 1);
  EXPECT_NE(File("LobbyChat2024-03-09.txt").find("hi - 2024-03-09 23:59:59 [Lobby]"), std::string::npos);
  EXPECT_EQ(Lines(File("EventLog2024-03-09.txt")), 1);
  EXPECT_NE(File("EventLog2024-03-09.txt").find("|Login|Bob - 2024-03-09 23:59:59|Admin|forged - x - y\r\n"),
            std::string::npos);
  // The in-memory event keeps its text; the error line is one line everywhere.
  EXPECT_EQ(log.GetEvent(0), "2024-03-09 23:59:58|Login|Bob\r\n2024-03-09 23:59:59|Admin|forged\nx\ry");
  EXPECT_EQ(log.GetError(0), "2024-03-09 23:59:58|first - second");
  EXPECT_EQ(Lines(File("ErrorLog2024-03-09.txt")), 1);
}

TEST_F(EventLogTest, MidnightRollsEachLineIntoItsOwnDay) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "buffered" : "written through");
    fs::remove_all(dir_.Path() + "Logs");
    clock_.Set("2024-03-09 23:59:59");
    TLogData log(Options());
    if (threaded) log.Start();
    log.AddEvent("Table", "last hand of the day");
    log.AddCallback("2024-03-09", {{"Event", "Hand"}});
    clock_.Set("2024-03-10 00:00:00");
    log.AddEvent("Table", "first hand of the day");
    log.AddCallback("2024-03-10", {{"Event", "Hand"}});
    log.Stop();
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(File("EventLog2024-03-09.txt"), bom + "2024-03-09 23:59:59|Table|last hand of the day\r\n");
    EXPECT_EQ(File("EventLog2024-03-10.txt"), bom + "2024-03-10 00:00:00|Table|first hand of the day\r\n");
    EXPECT_EQ(File("Callback2024-03-10.txt"), bom + "{\"Event\":\"Hand\"}\r\n");
  }
}

// The day's first line wakes the writer: its file, with its mark, is there
// for a reader at once, written by the writer, not the logger (the deadline
// is generous, not a measurement).
TEST_F(EventLogTest, TheDaysFirstLineMakesItsFileAtOnce) {
  TLogData log(Options());
  log.Start();
  log.AddEvent("System", "one");
  log.AddError("first error");
  const std::string bom = "\xEF\xBB\xBF";
  const std::string event = bom + "2024-03-09 23:59:58|System|one\r\n";
  const std::string error = bom + "2024-03-09 23:59:58|first error\r\n";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((File("EventLog2024-03-09.txt") != event || File("ErrorLog2024-03-09.txt") != error) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(File("EventLog2024-03-09.txt"), event);
  EXPECT_EQ(File("ErrorLog2024-03-09.txt"), error);
  log.Stop();
}

TEST_F(EventLogTest, BufferedLinesReachTheFileWithinASecondAndAtStop) {
  TLogData log(Options());
  log.Start();
  log.AddEvent("System", "one");
  // Buffered: not yet on disk right after the call (the writer runs once a second).
  for (int i = 0; i < 100 && File("EventLog2024-03-09.txt").find("one") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(File("EventLog2024-03-09.txt").find("|System|one\r\n"), std::string::npos);
  log.AddEvent("System", "two");
  log.Stop();
  EXPECT_NE(File("EventLog2024-03-09.txt").find("|System|two\r\n"), std::string::npos);
  // After Stop lines are written through at once.
  log.AddEvent("System", "three");
  EXPECT_NE(File("EventLog2024-03-09.txt").find("|System|three\r\n"), std::string::npos);
}

TEST_F(EventLogTest, CategoriesAndPushes) {
  TLogData log(Options());
  log.AddEvent("Foo", "unknown category");
  log.AddEvent("File", "switched off by default");
  log.AddEvent("AUDIT", "always logged");
  log.AddEvent("Connect", "on by default");
  EXPECT_EQ(log.EventCount(), 2);
  EXPECT_EQ(push_->Events(),
            (std::vector<std::string>{"2024-03-09 23:59:58|AUDIT|always logged",
                                      "2024-03-09 23:59:58|Connect|on by default"}));
  EXPECT_EQ(log.GetAllEvents(),
            "2024-03-09 23:59:58|AUDIT|always logged\r\n2024-03-09 23:59:58|Connect|on by default\r\n");
  EXPECT_EQ(log.GetEvent(2), "");
  EXPECT_EQ(log.GetEvent(-1), "");
  log.ClearEventLog();
  EXPECT_EQ(log.EventCount(), 0);
}

TEST_F(EventLogTest, RepeatedErrorWithinTheWindowIsDroppedOnce) {
  TLogData log(Options());
  log.AddError("Callback event error: refused");
  clock_.AdvanceTicks(30000);
  log.AddError("Callback event error: refused");  // a repeat
  log.AddError("callback event error: refused");  // another text (case counts)
  clock_.AdvanceTicks(31000);                      // 61 s after the first
  log.AddError("Callback event error: refused");
  EXPECT_EQ(log.ErrorCount(), 3);
  EXPECT_EQ(push_->Errors().size(), 3u);
  EXPECT_EQ(Lines(File("ErrorLog2024-03-09.txt")), 3);
  // Debug lines are never suppressed.
  log.Debug("x");
  log.Debug("x");
  EXPECT_EQ(log.ErrorCount(), 5);
}

TEST_F(EventLogTest, CallbackIndexContinuesAfterARestart) {
  {
    TLogData log(Options());
    for (int i = 0; i < 40; ++i) log.AddCallback("2024-03-09", {{"Event", "Timer"}});
  }
  TLogData again(Options());
  EXPECT_EQ(again.AddCallback("2024-03-09", {{"Event", "Timer"}}), 40);
  EXPECT_EQ(again.AddCallback("2024-03-09", {{"Event", "Timer"}}), 41);
  // A deleted file starts again at 0.
  again.CloseLogFiles();
  fs::remove(dir_.Path() + "Logs/Callback2024-03-09.txt");
  EXPECT_EQ(again.AddCallback("2024-03-09", {{"Event", "Timer"}}), 0);
}

TEST_F(EventLogTest, UnopenableFileKeepsABoundedBufferAndSaysSoOnce) {
  // A plain file where the Logs folder should be: nothing can be opened.
  std::ofstream(dir_.Path() + "Logs") << "in the way";
  TLogData log(Options(4096));
  const std::string text(100, 'x');
  for (int i = 0; i < 200; ++i) log.AddEvent("System", std::to_string(i) + " " + text);
  auto errors = push_->Errors();
  int notes = 0;
  for (const auto& e : errors) notes += e.find("EventLog2024-03-09.txt cannot be opened") != std::string::npos;
  EXPECT_EQ(notes, 1);
  // Once the folder can be made, the newest lines (and not the oldest) arrive.
  fs::remove(dir_.Path() + "Logs");
  log.FlushEventLog(true);
  std::string file = File("EventLog2024-03-09.txt");
  EXPECT_LE(file.size(), 4096u + 3);
  EXPECT_NE(file.find("|System|199 x"), std::string::npos);
  EXPECT_EQ(file.find("|System|0 x"), std::string::npos);
  // The drop cut at a line start: the file is the mark, then whole lines.
  EXPECT_EQ(file.rfind("\xEF\xBB\xBF" "2024-03-09 23:59:58|System|", 0), 0u);
}

namespace {
// Puts the touched settings back to their defaults.
class SettingsGuard {
 public:
  explicit SettingsGuard(std::vector<TSysVar*> s) : s_(std::move(s)) {}
  ~SettingsGuard() {
    for (TSysVar* v : s_) v->SetsValue(v->Default());
  }

 private:
  std::vector<TSysVar*> s_;
};
}  // namespace

TEST_F(EventLogTest, SettingsSwitchTheFilesAndLists) {
  SettingsGuard guard({&Setting::LogSave, &Setting::LogMaxItems, &Setting::LogSystem,
                       &Setting::LogErrorDupes});
  TLogData log(Options());
  Setting::LogSave.SetsValue("No");
  log.AddEvent("System", "kept in memory only");
  log.AddError("errors are written whatever LogSave says");
  EXPECT_EQ(log.EventCount(), 1);
  EXPECT_EQ(push_->Events().size(), 1u);
  EXPECT_FALSE(fs::exists(dir_.Path() + "Logs/EventLog2024-03-09.txt"));
  EXPECT_TRUE(fs::exists(dir_.Path() + "Logs/ErrorLog2024-03-09.txt"));
  Setting::LogSystem.SetsValue("no");
  log.AddEvent("System", "switched off");
  EXPECT_EQ(log.EventCount(), 1);
  Setting::LogSystem.SetsValue("YES");
  Setting::LogMaxItems.SetsValue("2");
  Setting::LogSave.SetsValue("Yes");
  for (int i = 0; i < 4; ++i) log.AddEvent("System", std::to_string(i));
  EXPECT_EQ(log.GetAllEvents(), "2024-03-09 23:59:58|System|2\r\n2024-03-09 23:59:58|System|3\r\n");
  EXPECT_EQ(Lines(File("EventLog2024-03-09.txt")), 4);
  // With no list and no file an event is not even pushed.
  Setting::LogMaxItems.SetsValue("0");
  Setting::LogSave.SetsValue("No");
  size_t pushed = push_->Events().size();
  log.AddEvent("System", "nowhere");
  EXPECT_EQ(push_->Events().size(), pushed);
  // LogErrorDupes 0: every error is new.
  Setting::LogErrorDupes.SetsValue("0");
  Setting::LogMaxItems.SetsValue("100");
  log.AddError("same");
  log.AddError("same");
  EXPECT_EQ(Lines(File("ErrorLog2024-03-09.txt")), 3);
}

TEST_F(EventLogTest, ExpiryKeepsTheNewestDays) {
  SettingsGuard guard({&Setting::LogDays, &Setting::LobbyChatDays, &Setting::CallbackFileDays});
  fs::create_directories(dir_.Path() + "Logs");
  for (const char* name :
       {"EventLog2024-03-07.txt", "EventLog2024-03-08.txt", "EventLog2024-03-09.txt",
        "ErrorLog2024-03-08.txt", "LobbyChat2024-03-01.txt", "Callback2024-03-08.txt",
        "EventLog2024-03-08.bak", "EventLogX.txt"})
    std::ofstream(dir_.Path() + "Logs/" + name) << "x";
  TLogData log(Options());
  log.DeleteExpiredLogs();  // LogDays 0 keeps all
  EXPECT_TRUE(fs::exists(dir_.Path() + "Logs/EventLog2024-03-07.txt"));
  Setting::LogDays.SetsValue("1");
  log.DeleteExpiredLogs();
  auto exists = [&](const char* n) { return fs::exists(dir_.Path() + "Logs/" + n); };
  EXPECT_FALSE(exists("EventLog2024-03-07.txt"));
  EXPECT_FALSE(exists("EventLog2024-03-08.txt"));
  EXPECT_FALSE(exists("ErrorLog2024-03-08.txt"));
  EXPECT_TRUE(exists("EventLog2024-03-09.txt"));
  EXPECT_TRUE(exists("EventLog2024-03-08.bak"));
  EXPECT_TRUE(exists("EventLogX.txt"));
  EXPECT_TRUE(exists("Callback2024-03-08.txt"));
  Setting::LobbyChatDays.SetsValue("7");  // keeps 03-03 .. 03-09
  log.DeleteExpiredChat();
  EXPECT_FALSE(exists("LobbyChat2024-03-01.txt"));
  Setting::CallbackFileDays.SetsValue("2");
  log.DeleteExpiredCallbacks();
  EXPECT_TRUE(exists("Callback2024-03-08.txt"));
}

TEST(EventLogGlobal, WorksBeforeSystemDbOnDefaultsAndTakesStoreErrors) {
  dvtest::TempDir dir;
  dvtest::PushGuard push;
  std::string before = GlobalVar.DataFolder();
  GlobalVar.SetDataFolder(dir.Path());
  LogData.Start();
  StoreError("Error opening System.db: file is not a database");
  LogData.Stop();
  std::string file = ReadFile(dir.Path() + "Logs/ErrorLog" + DateTimeText(10, Now()) + ".txt");
  EXPECT_EQ(file.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(file.find("|Error opening System.db: file is not a database\r\n"), std::string::npos);
  EXPECT_EQ(push->Errors().size(), 1u);
  LogData.ClearErrorLog();
  GlobalVar.SetDataFolder(before);
}

// A foreground service echoes each event and error line to stderr, one line
// per write, in the files' form; nothing is echoed unless asked.
TEST_F(EventLogTest, EchoWritesEachLineToStderr) {
  std::string path = dir_.Path() + "stderr.txt";
  int saved = dup(2);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  {
    TLogData log(Options());
    log.AddEvent("System", "before the switch");
    log.SetEchoToStderr(true);
    log.AddEvent("System", "Game server started");
    log.AddError("two\nlines");
  }
  dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(ReadFile(path), "2024-03-09 23:59:58|System|Game server started\n2024-03-09 23:59:58|two - lines\n");
}

// A terminal that does not read (a pipe nobody reads, a terminal stopped
// with Ctrl-S) stops no logger and no file write: a flood of lines, far more
// than the pipe and the echo's backlog hold, is logged within a generous
// deadline, and the file has every line. Once the terminal reads again it is
// told how many lines it missed; those never shown are noted at Stop.
TEST_F(EventLogTest, ATerminalThatDoesNotReadStopsNoLoggerAndNoFileLine) {
  // Closed after the log is gone (a pipe without a reader would raise SIGPIPE).
  struct TPipe {
    int fds[2] = {-1, -1};
    ~TPipe() {
      ::close(fds[0]);
      ::close(fds[1]);
    }
  } terminal;
  ASSERT_EQ(::pipe2(terminal.fds, O_CLOEXEC), 0);
  int* pipeFds = terminal.fds;
  TLogOptions o = Options();
  o.echoFd = pipeFds[1];
  TLogData log(o);
  log.SetEchoToStderr(true);
  log.Start();
  constexpr int kLines = 20000;
  auto flood = std::async(std::launch::async, [&] {
    for (int i = 0; i < kLines; ++i) log.AddEvent("System", "flood line " + std::to_string(i) + std::string(80, 'x'));
  });
  std::string shown;
  auto drain = [&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
  };
  const bool done = flood.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!done) {
    // A logger stuck on the terminal: let it go (reading), then fail.
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    while (flood.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) drain();
  }
  EXPECT_TRUE(done) << "a logger waited for a terminal that did not read";
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  // The terminal reads again: the backlog and then the count of lines missed.
  for (int i = 0; i < 600 && shown.find("log lines were not shown here") == std::string::npos; ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(shown.find("log lines were not shown here while the terminal was not reading"), std::string::npos);
  EXPECT_NE(shown.find("flood line 0x"), std::string::npos);
  // Not read again, and the service stops: what it never showed is noted.
  for (int i = 0; i < 2000; ++i) log.AddEvent("System", "second flood " + std::to_string(i) + std::string(80, 'x'));
  log.Stop();
  const std::string events = File("EventLog2024-03-09.txt");
  EXPECT_EQ(Lines(events), kLines + 2000);
  EXPECT_NE(events.find("|System|flood line " + std::to_string(kLines - 1) + "x"), std::string::npos);
  EXPECT_NE(File("ErrorLog2024-03-09.txt").find(" log lines were never shown on the terminal: it was not reading"),
            std::string::npos);
}

// A flood of long distinct error lines with the writer thread running and a
// small buffer: every line reaches the file, since a full buffer of a
// writable file is written out rather than cut; a text past the bound is cut
// and marked; the duplicate filter forgets the oldest texts beyond its cap.
TEST_F(EventLogTest, AFloodLosesNoLineWhileTheFileIsWritable) {
  TLogData log(Options(8192));
  log.Start();
  const std::string body(300, 'e');
  for (int i = 0; i < 2000; ++i) log.AddError("Custom avatar error: account not found for " + std::to_string(i) + body);
  log.Stop();
  EXPECT_EQ(Lines(File("ErrorLog2024-03-09.txt")), 2000);
  EXPECT_EQ(File("ErrorLog2024-03-09.txt").find("cannot be opened"), std::string::npos);
}

TEST_F(EventLogTest, LongTextsAreCutAndTheFilterStaysBounded) {
  TLogData log(Options());
  log.AddError("Custom avatar error: account not found for " + std::string(60000, 'A'));
  std::string line = log.GetError(0);
  EXPECT_LE(line.size(), 20 + kMaxErrorText + 3);
  EXPECT_EQ(line.substr(line.size() - 3), "...");
  log.ClearErrorLog();
  log.AddError("first");
  for (size_t i = 0; i < kErrorDupeCap; ++i) log.AddError("e" + std::to_string(i));
  log.AddError("first");  // forgotten beyond the cap: logged again
  const std::string file = File("ErrorLog2024-03-09.txt");
  EXPECT_NE(file.find("|first\r\n"), file.rfind("|first\r\n"));
}

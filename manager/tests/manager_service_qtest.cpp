// The service buttons against the real DVService on the direct backend
// (register, start with "ManualStart", stop, unregister, a port edited in the
// list), the program without administrator rights (run as nobody), and the
// systemd backend's contract with a stub systemctl and a test notify socket.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "manager/manager_dialogs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/service/service_backend.h"
#include "support/manager_harness.h"

namespace fs = std::filesystem;

namespace {

// Answers only what the command prints to standard output. Its exit code and error text are
// dropped and the wait ends after 60 seconds, so a failed command shows up in the tests as missing
// or empty text.
std::string Shell(const std::string& cmd) {
  QProcess p;
  p.start("sh", {"-c", QString::fromStdString(cmd)});
  p.waitForFinished(60000);
  return p.readAllStandardOutput().toStdString();
}

}  // namespace

// Walks one service through its whole life from the window's buttons. The states are 1 not
// registered, 2 registered but not running and 4 running, and each part starts from the state the
// one before it left.
TEST_F(ManagerTest, RealServiceRegisterStartStopUnregister) {
  TManagerForm& f = Open();
  // A guard against a wait that would never end: Refresh after two minutes.
  auto guard = [&] { QTimer::singleShot(120000, &f, [&] { f.ServiceWaiting = false; }); };
  ASSERT_EQ(f.GetServiceState(), 1);
  // Armed before each button that may wait. The state is read right after the click, so the click
  // itself must last until the service has settled, and only an event run during that wait can end
  // it early.
  guard();
  QTest::mouseClick(f.ServiceRegisterBtn, Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(f.GetServiceState(), 2);
  // The test's registry store is a folder tree: the key is a folder and each of its values a file,
  // so the shell can read them without the registry class.
  const std::string record = reg_ + "/SYSTEM/CurrentControlSet/Services/Dorvik7";
  EXPECT_EQ(Shell("cat '" + record + "/Description'"), "Poker server software from Quennel");
  EXPECT_EQ(Shell("cat '" + record + "/ImagePath'"), fs::canonical(ServiceProgram()).string());

  // Starts the service, checks it on the given port and stops it again. It leaves the service
  // registered and in state 2, which is why it can run a second time after the port has changed.
  auto startAndCheck = [&](int port) {
    guard();
    QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(f.GetServiceState(), 4);
    EXPECT_EQ(f.StatusPanel->text(), "Poker service is running");
    // Taken while the service runs, because the check after the stop needs the pid to see that the
    // process itself has ended, not just the reported state.
    pid_t pid = f.GetServiceProcessId();
    EXPECT_GT(pid, 0);
    // The kernel separates the arguments in cmdline with NUL bytes, so the search goes over the
    // whole std::string; a C string would end after the program's name.
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_NE(cmdline.find(std::string("ManualStart")), std::string::npos);
    // With "ManualStart" the service listens and answers HTTP, but with 503. The log search after
    // the first run confirms that no game server was started.
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/"), "503");
    EXPECT_NE(Shell("ss -ltnH 'sport = :" + std::to_string(port) + "'"), "");
    Shot(&f, "running");
    guard();
    QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
    EXPECT_EQ(f.GetServiceState(), 2);
    // Signal 0 delivers nothing and only asks whether the process exists, so the wait ends once
    // the pid is gone, or fails after 30 seconds.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 30));
  };
  startAndCheck(ports_[0]);
  EXPECT_EQ(Shell("grep -rl 'Game server started' '" + data_ + "Logs' || true"), "");

  // A port edited in the list is where the restarted service listens.
  const int moved = FreePort();
  // The answer is queued before the double click, because the click opens a dialog and does not
  // return until that dialog has been answered.
  ThenInput(QString::number(moved));
  DoubleClickRow("HTTPPort");
  EXPECT_EQ(Reg("HTTPPort"), std::to_string(moved));
  startAndCheck(moved);

  guard();
  QTest::mouseClick(f.ServiceUnregisterBtn, Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(f.GetServiceState(), 1);
  EXPECT_EQ(f.StatusPanel->text(), "Poker service is not registered");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(ManagerTest, TheAdministratorPasswordSetHereLogsInToTheService) {
  TManagerForm& f = Open();
  ThenPassword("secret");
  DoubleClickRow("AdminHash");
  auto guard = [&] { QTimer::singleShot(120000, &f, [&] { f.ServiceWaiting = false; }); };
  guard();
  QTest::mouseClick(f.ServiceRegisterBtn, Qt::LeftButton);
  guard();
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  // The console's own protocol (npm ws) against the service: the password
  // typed here logs in, another one does not.
  const std::string e2e = std::string(DV_SOURCE_DIR) + "/tests/e2e";
  // Each login opens a connection of its own to the WebSocket port, so the wrong password is not
  // tried on a session already logged in. The explicit exit keeps node from lingering on an open
  // socket.
  const std::string script =
      "const { AdminClient } = await import('" + e2e + "/admin_client.mjs');"
      "const login = async (pw) => { const c = await AdminClient.open(" + std::to_string(ports_[1]) + ");"
      "  const r = await c.login('Administrator', pw, { timeout: 10000 }); c.close(); return r.reply?.Command; };"
      "console.log((await login('secret')) + ' ' + (await login('wrong')));"
      "process.exit(0);";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // node reads the script.
  std::ofstream(tmp_ + "/login.mjs") << script;
  // The packages are installed only when ws is not there yet, and npm's output is discarded so
  // that the first line printed is the script's. The 60 seconds of Shell cover the installation
  // too.
  const std::string out = Shell("cd '" + e2e + "' && { [ -d node_modules/ws ] || npm ci --no-audit --no-fund >/dev/null; } && "
                                "node '" + tmp_ + "/login.mjs'");
  // Only the first line counts: "AdminLogin" is the reply to the right password and "AdminMessage"
  // the reply to the wrong one. Without a line break the whole output is compared.
  EXPECT_EQ(out.substr(0, out.find('\n')), "AdminLogin AdminMessage") << out;
  pid_t pid = f.GetServiceProcessId();
  guard();
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 30));
  guard();
  QTest::mouseClick(f.ServiceUnregisterBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, RegisterAndUnregisterTestTheExitCode) {
  // A store DVService cannot write: its /INSTALL fails, and so does the button.
  TManagerForm& f = Open();
  // A plain file stands where the Services folder would have to be, so no key can be made below
  // it. File permissions would not do here, since root passes them.
  fs::create_directories(reg_ + "/SYSTEM/CurrentControlSet");
  std::ofstream(reg_ + "/SYSTEM/CurrentControlSet/Services") << "x";
  f.UpdateServiceStatus(2);  // as if the store read "not running"
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Error opening service manager");
  f.UpdateServiceStatus(1);  // as if the store read "not registered"
  QTest::mouseClick(f.ServiceRegisterBtn, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].Kind, "error");
  EXPECT_EQ(boxes_[1].Text, "Error registering service: " + ServiceProgram());
  f.UpdateServiceStatus(2);
  QTest::mouseClick(f.ServiceUnregisterBtn, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[2].Text, "Error unregistering service");
  // No guard is armed in this test, so a cleared flag here means that the failed buttons
  // themselves left no wait behind.
  EXPECT_FALSE(f.ServiceWaiting);
}

// Run by WithoutRights below, as nobody (skipped when run as root).
TEST_F(ManagerTest, NobodyRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as nobody through WithoutRights";
  TManagerForm& f = Open();
  // The rights message is not assumed to be there when Open returns, so the test lets it arrive
  // before looking at the boxes.
  ASSERT_TRUE(WaitUntil([&] { return !boxes_.empty(); }, 10));
  EXPECT_EQ(boxes_[0].Kind, "error");
  EXPECT_EQ(boxes_[0].Text,
            "This program requires administrator rights. Relaunch it as root (for example: sudo -E DVManager).");
  EXPECT_EQ(f.PropertyListView->topLevelItemCount(), 0);
  QTest::mouseClick(f.ServiceRegisterBtn, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].Text, "This function requires Windows Administrator rights");
  const std::string out = tmp_ + "/export.json";
  ThenFileDialog(QString::fromStdString(out));
  QTest::mouseClick(Child<QPushButton>(&f, "ExportBtn"), Qt::LeftButton);
  // Without rights the list is empty, so the export is just the byte order mark, the header line
  // and an empty object. Importing that same file below must then report that it holds no
  // settings.
  EXPECT_EQ(ReadFile(out), "\xEF\xBB\xBF{\"FileType\":\"ManagerSettings\",\"Version\":\"7.19\"}\r\n{}\r\n");
  ThenFileDialog(QString::fromStdString(out));
  QTest::mouseClick(Child<QPushButton>(&f, "ImportBtn"), Qt::LeftButton);
  EXPECT_EQ(boxes_.back().Text, "No settings found");
  // nft refuses a user without rights: its text in an error box, no crash.
  const size_t before = boxes_.size();
  // The first step waits for the box count reached so far and clicks Status, which adds one box;
  // the second waits for that box and clicks OK. The clicks are posted, so they run after the step
  // has returned.
  for (size_t i = 0; i < 2; ++i)
    Then([&, i](QWidget* w) {
      auto* form = qobject_cast<TFirewallForm*>(w);
      if (!form || boxes_.size() != before + i) return false;
      QTimer::singleShot(0, i == 0 ? form->StatusBtn : form->OkBtn, &QPushButton::click);
      return true;
    });
  QTest::mouseClick(Child<QPushButton>(&f, "FirewallBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), before + 1);
  EXPECT_EQ(boxes_.back().Kind, "error");
  EXPECT_FALSE(boxes_.back().Text.empty());
  CloseWindows();
  // Closing the window as nobody must leave no width in the store.
  EXPECT_EQ(Reg("ManagerWidth"), "<none>");
}

// Runs this same test program again as nobody, limited to NobodyRun, since a process that gave up
// root could not take it back for the tests that follow.
TEST_F(ManagerTest, WithoutRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const QString self = QApplication::applicationFilePath();
  // Tried first as nobody, because a private folder anywhere above the program keeps that user
  // from reaching it. A missing setpriv also gives a nonzero result and skips the test.
  if (QProcess::execute("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "test", "-x", self}) != 0)
    GTEST_SKIP() << "nobody cannot run " << self.toStdString() << " (a build tree under a private folder)";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", "/tmp");
  env.remove("DV_REGISTRY_ROOT");
  env.remove("DV_SHOT_DIR");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                          self, "--gtest_filter=ManagerTest.NobodyRun"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  // An exit code of 0 is not enough: gtest also answers 0 when the filter matches nothing or the
  // test skips itself. So the output must show one passed test and no skipped one.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

// Run by StatusWithoutRights below, as nobody, on root's store
// (DV_ROOTS_STORE): the status line expected is in DV_EXPECT_STATUS.
TEST_F(ManagerTest, NobodyStatus) {
  const char* expect = std::getenv("DV_EXPECT_STATUS");
  const char* store = std::getenv("DV_ROOTS_STORE");
  // Both variables come from the parent test, so an ordinary run of the suite, even one without
  // root, skips this.
  if (::geteuid() == 0 || !expect || !store) GTEST_SKIP() << "runs as nobody through StatusWithoutRights";
  ::setenv("DV_REGISTRY_ROOT", store, 1);
  // Opened only after DV_REGISTRY_ROOT has been pointed at root's store, so that the window looks
  // at that store and not at the fixture's.
  TManagerForm& f = Open();
  ASSERT_TRUE(WaitUntil([&] { return !boxes_.empty(); }, 10));  // the rights message
  EXPECT_EQ(f.StatusPanel->text().toStdString(), expect);
}

TEST_F(ManagerTest, StatusWithoutRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const QString self = QApplication::applicationFilePath();
  if (QProcess::execute("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "test", "-x", self}) != 0)
    GTEST_SKIP() << "nobody cannot run " << self.toStdString() << " (a build tree under a private folder)";
  // The manager and its service in a folder of their own (hard links beside
  // the build's programs), so that no other DVService of this build, run by
  // a test alongside, is taken for it.
  const fs::path built = fs::path(self.toStdString()).parent_path();
  // mkdtemp writes the chosen name over the X's in this string. It makes the folder for its owner
  // alone, so the mode is widened below to let nobody in.
  std::string own = (built / "nobody-XXXXXX").string();
  ASSERT_NE(::mkdtemp(own.data()), nullptr);
  // Removes the folder on every way out of the test, including the early returns hidden in the
  // ASSERT and SKIP macros.
  struct TRemove {
    std::string dir;
    ~TRemove() { fs::remove_all(dir); }
  } remove{own};
  ::chmod(own.c_str(), 0755);
  // Both names matter: the status text expected below calls the process DVService. The links are
  // hard ones because a symbolic link would be resolved back to the build's folder when the
  // running program asks for its own path.
  const std::string manager = own + "/dv_manager_qtests", image = own + "/DVService";
  std::error_code ec;
  fs::create_hard_link(self.toStdString(), manager, ec);
  if (!ec) fs::create_hard_link(FakeServicePath(), image, ec);
  if (ec) GTEST_SKIP() << "no hard link beside " << self.toStdString() << ": " << ec.message();
  // The machine's service, registered and started by root: its record is
  // root's alone.
  std::string error;
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", image, error)) << error;
  TServiceControl ctl;
  ASSERT_TRUE(ctl.Start({}, error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return ctl.Status() == svRunning; }, 60));
  const pid_t pid = ctl.ProcessId();
  // An ASSERT inside this lambda leaves only the lambda: the test is marked failed but goes on, so
  // the service is still stopped below.
  auto statusAsNobody = [&](const std::string& expect) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", "/tmp");
    env.insert("DV_EXPECT_STATUS", QString::fromStdString(expect));
    // Handed over under a name of its own; the child's test body copies it to DV_REGISTRY_ROOT
    // once its fixture has been set up.
    env.insert("DV_ROOTS_STORE", QString::fromStdString(reg_));
    env.remove("DV_SHOT_DIR");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QString::fromStdString(manager),
                            "--gtest_filter=ManagerTest.NobodyStatus"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  };
  // Nobody can see the process but not read its record, so the line gives the pid and says what is
  // missing. With the process gone, as checked last, the same user cannot tell stopped from
  // unregistered.
  statusAsNobody("Poker service is running (DVService pid " + std::to_string(pid) +
                 "); its record cannot be read without root");
  ASSERT_TRUE(ctl.Stop(error)) << error;
  // The process must be gone before the second look, or it would still be found and reported as
  // running.
  ASSERT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 30));
  statusAsNobody("Poker service is not running, or not registered: its record cannot be read without root");
}

// --- The systemd backend's contract ----------------------------------------

class SystemdContract : public ManagerTest {
 protected:
  // The base goes first because tmp_ and bin_ come from it. The systemctl stub logs the arguments
  // of each call as one line, prints the state file for "show" (failing with 1 if there is none)
  // and otherwise exits with the number in the exit file, or 0 without one.
  void SetUp() override {
    ManagerTest::SetUp();
    units_ = tmp_ + "/units";
    run_ = tmp_ + "/run";
    ::setenv("DV_SERVICE_BACKEND", "systemd", 1);
    ::setenv("DV_SYSTEMD_UNIT_DIR", units_.c_str(), 1);
    ::setenv("DV_SYSTEMD_RUN_DIR", run_.c_str(), 1);
    std::ofstream s(bin_ + "/systemctl");
    s << "#!/bin/sh\necho \"$*\" >> '" << bin_ << "/systemctl.log'\n"
      << "if [ \"$1\" = show ]; then cat '" << bin_ << "/state' || exit 1; fi\n"
      << "exit $(cat '" << bin_ << "/exit' 2>/dev/null || echo 0)\n";
    s.close();
    fs::permissions(bin_ + "/systemctl", fs::perms::owner_all);
  }
  // The variables belong to the whole process, so left set they would send later tests to the
  // systemd backend.
  void TearDown() override {
    for (const char* v : {"DV_SERVICE_BACKEND", "DV_SYSTEMD_UNIT_DIR", "DV_SYSTEMD_RUN_DIR", "NOTIFY_SOCKET"})
      ::unsetenv(v);
    ManagerTest::TearDown();
  }
  std::string Log() { return ReadFile(bin_ + "/systemctl.log"); }
  // Replaces the earlier answer, since opening the file truncates it.
  void Answer(const std::string& show) { std::ofstream(bin_ + "/state") << show; }
  std::string units_, run_;
};

TEST_F(SystemdContract, InstallWritesAndEnablesTheUnit) {
  QProcess p;
  p.start(QString::fromStdString(ServiceProgram()), {"/INSTALL", "/SILENT"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const std::string image = fs::canonical(ServiceProgram()).string();
  // The dash before the environment file lets it be absent, and the unquoted $DV_START_ARGS then
  // expands to no argument at all. A start at boot therefore passes nothing, while a start from
  // the manager passes what the file holds.
  EXPECT_EQ(ReadFile(units_ + "/Dorvik7.service"),
            "[Unit]\nDescription=Dorvik 7\nAfter=network-online.target\nWants=network-online.target\n\n"
            "[Service]\nType=notify\nExecStart=" + image + " $DV_START_ARGS\n"
            "EnvironmentFile=-" + run_ + "/start.env\nEnvironment=DV_ALLOW_HOST_REBOOT=1\n"
            "Environment=DV_REGISTRY_ROOT=" + reg_ + "\nUMask=0077\n\n[Install]\nWantedBy=multi-user.target\n");
  // The order counts: systemd has to read the new unit before it is enabled, and on removal the
  // unit is disabled while its file still exists.
  EXPECT_EQ(Log(), "daemon-reload\nenable Dorvik7.service\n");
  EXPECT_TRUE(TRegistry().KeyExists(kDVServiceKey));  // the record stays beside the unit

  auto backend = MakeServiceBackend();
  std::string error;
  ASSERT_TRUE(backend->SetDescription("Poker server software from Quennel", error)) << error;
  // The description goes into a drop-in that overrides the unit's own line, so the unit file need
  // not be rewritten; the record gets the same text.
  EXPECT_EQ(ReadFile(units_ + "/Dorvik7.service.d/description.conf"),
            "[Unit]\nDescription=Poker server software from Quennel\n");
  EXPECT_EQ(TRegistry().ReadString(kDVServiceKey, "Description", ""), "Poker server software from Quennel");

  fs::remove(bin_ + "/systemctl.log");
  p.start(QString::fromStdString(ServiceProgram()), {"/UNINSTALL", "/SILENT"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_FALSE(fs::exists(units_ + "/Dorvik7.service"));
  EXPECT_FALSE(fs::exists(units_ + "/Dorvik7.service.d"));
  EXPECT_EQ(Log(), "disable Dorvik7.service\ndaemon-reload\n");
}

TEST_F(SystemdContract, StateTable) {
  auto backend = MakeServiceBackend();
  struct TCase {
    const char* load;
    const char* active;
    int code;
  };
  // A failed unit counts as not running (2), and whatever has no code of its own, such as
  // "reloading", gives 0.
  const TCase cases[] = {{"not-found", "inactive", 1}, {"loaded", "inactive", 2},   {"loaded", "failed", 2},
                         {"loaded", "activating", 3},  {"loaded", "active", 4},     {"loaded", "deactivating", 5},
                         {"loaded", "reloading", 0},   {"masked", "maintenance", 0}};
  for (const auto& c : cases) {
    Answer(std::string("LoadState=") + c.load + "\nActiveState=" + c.active + "\nMainPID=0\n");
    EXPECT_EQ(backend->State(), c.code) << c.load << " " << c.active;
  }
  // The state file says "active", which alone would give 4, but the stub now exits with 1, and the
  // exit code wins.
  std::ofstream(bin_ + "/exit") << "1";
  Answer("LoadState=loaded\nActiveState=active\nMainPID=0\n");
  EXPECT_EQ(backend->State(), 0);  // systemctl failed
  EXPECT_NE(Log().find("show -p LoadState,ActiveState,MainPID Dorvik7\n"), std::string::npos);
}

TEST_F(SystemdContract, StartHandsOverItsArgumentsAndTheServiceTellsItIsReady) {
  auto backend = MakeServiceBackend();
  std::string error;
  ASSERT_TRUE(backend->Start({"ManualStart"}, error)) << error;
  // systemctl start has no way to pass arguments to the program, so they travel in the file that
  // the unit reads as its environment.
  EXPECT_EQ(ReadFile(run_ + "/start.env"), "DV_START_ARGS=ManualStart\n");
  EXPECT_EQ(Log(), "start --no-block Dorvik7\n");

  // systemd's side, played by the test: run the program with the unit's
  // arguments and a notify socket of our own.
  const std::string sockPath = tmp_ + "/notify";
  // Bound before the service starts, so the ready message has somewhere to go. Being a datagram
  // socket, it yields one whole message per recv.
  int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  QProcess service;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("NOTIFY_SOCKET", QString::fromStdString(sockPath));
  service.setProcessEnvironment(env);
  service.setStandardOutputFile(QProcess::nullDevice());
  service.setStandardErrorFile(QString::fromStdString(tmp_ + "/service.err"));
  service.start(QString::fromStdString(ServiceProgram()), {"ManualStart"});
  ASSERT_TRUE(service.waitForStarted());
  char buf[64] = {};
  timeval tv{120, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // After the 120 seconds set above recv answers -1, which becomes an empty string, so a service
  // that never reports fails the comparison instead of hanging the test.
  ssize_t n = ::recv(sock, buf, sizeof buf - 1, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "READY=1");
  // Ready means listening, and the start arguments are spent.
  EXPECT_NE(Shell("ss -ltnH 'sport = :" + std::to_string(ports_[0]) + "'"), "");
  EXPECT_FALSE(fs::exists(run_ + "/start.env"));
  ::close(sock);

  // Stop asks systemd; ending the process kills MainPID.
  fs::remove(bin_ + "/systemctl.log");
  // The stub only logs the request, so the real process keeps running and is still there for Kill
  // to end.
  ASSERT_TRUE(backend->Stop(error));
  EXPECT_EQ(Log(), "stop --no-block Dorvik7\n");
  // The stub now names the real process as MainPID, which is where both ProcessId and Kill get
  // their target.
  Answer("LoadState=loaded\nActiveState=deactivating\nMainPID=" + std::to_string(service.processId()) + "\n");
  EXPECT_EQ(backend->ProcessId(), service.processId());
  ASSERT_TRUE(backend->Kill(error)) << error;
  ASSERT_TRUE(service.waitForFinished(30000));
  // Qt reports a process ended by a signal as CrashExit, so this tells a kill from an orderly
  // stop.
  EXPECT_EQ(service.exitStatus(), QProcess::CrashExit);
}

// The main window against the service's states: the enabling table with the
// status line for every state code, the waits (ended by the state, by the
// same button, by Refresh, by closing), Force Close on a service hanging in
// its start or stop, a service whose program an upgrade replaced, the port
// check and the console address, the openers, the error log, the settings
// note, and the desktop shortcut. The fake service stands in where a real
// one cannot misbehave on demand.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "manager/manager_dialogs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "support/manager_harness.h"

namespace fs = std::filesystem;

namespace {

// Starts the registered fake service directly and waits until it runs.
pid_t RunFake(ManagerTest* t, std::function<bool(const std::function<bool()>&, double)> wait) {
  std::string error;
  TServiceControl ctl;
  // An expectation and not an assertion, because GoogleTest's ASSERT macros return without a value
  // and cannot be used in a function that returns a pid.
  EXPECT_TRUE(ctl.Start({}, error)) << error;
  EXPECT_TRUE(wait([&] { return ctl.Status() == svRunning; }, 30));
  (void)t;
  // The caller owns the process from here and has to end it.
  return ctl.ProcessId();
}

}  // namespace

TEST_F(ManagerTest, EnablingTableFollowsEveryStateCode) {
  // The flags say which controls are enabled in a state: Register, Start, Launch, Stop, Force
  // Close, Unregister, and last the settings list with its help.
  struct TCase {
    int code;
    const char* word;
    bool reg, start, launch, stop, force, unreg, list;
  };
  // The order matters, since each state is built on the one before. State 0 leaves a file that
  // state 1 deletes, state 2 registers the service, state 3 starts it, and states 4 and 5 only
  // rewrite the recorded status while the same process runs on.
  const TCase cases[6] = {
      // Start and Unregister only when not running: Unregister during a
      // hung stop would drop the record of a live process.
      {0, "in an unknown state", false, false, false, false, false, false, true},
      {1, "not registered", true, false, false, false, false, false, true},
      {2, "not running", false, true, false, false, false, true, true},
      {3, "starting", false, false, false, false, false, false, true},
      {4, "running", false, false, true, true, false, false, false},
      {5, "stopping", false, false, false, false, true, false, true},
  };
  TManagerForm& f = Open();
  pid_t pid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string services = reg_ + "/SYSTEM/CurrentControlSet/Services";
    if (c.code == 0) {
      // A file where the services' folder should be: the store cannot be read.
      fs::create_directories(reg_ + "/SYSTEM/CurrentControlSet");
      std::ofstream(services) << "x";
    } else if (c.code == 1) {
      // Removes the plain file that the state 0 case put in place of the folder, so the store can
      // be read again and holds no service.
      fs::remove_all(services);
    } else if (c.code == 2) {
      RegisterFake();
    } else if (c.code == 3) {
      // The wait is handed over as a callback because RunFake is a free function and WaitUntil
      // belongs to the fixture.
      pid = RunFake(this, [this](const std::function<bool()>& p, double s) { return WaitUntil(p, s); });
      TRegistry().WriteString(kDVServiceKey, "Status", "StartPending");
    } else {
      TRegistry().WriteString(kDVServiceKey, "Status", c.code == 4 ? "Running" : "StopPending");
    }
    // Checks the prepared state first, so that a failure further down points to the window and not
    // to the set-up.
    ASSERT_EQ(f.GetServiceState(), c.code);
    // The record was changed behind the window, and the click makes it read the state at once.
    QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
    EXPECT_EQ(f.StatusPanel->text().toStdString(), std::string("Poker service is ") + c.word);
    EXPECT_EQ(f.ServiceRegisterBtn->isEnabled(), c.reg);
    EXPECT_EQ(f.ServiceStartBtn->isEnabled(), c.start);
    EXPECT_EQ(f.LaunchBtn->isEnabled(), c.launch);
    EXPECT_EQ(f.ServiceStopBtn->isEnabled(), c.stop);
    EXPECT_EQ(f.ServiceForceCloseBtn->isEnabled(), c.force);
    EXPECT_EQ(f.ServiceUnregisterBtn->isEnabled(), c.unreg);
    EXPECT_TRUE(f.StatusRefreshBtn->isEnabled());
    EXPECT_EQ(f.PropertyListView->isEnabled(), c.list);
    EXPECT_EQ(f.PropertyHelp->isEnabled(), c.list);
    Shot(&f, "state-" + std::to_string(c.code));
  }
  ::kill(pid, SIGKILL);
}

TEST_F(ManagerTest, WindowShapeNamesAndHelpTexts) {
  TManagerForm& f = Open();
  EXPECT_EQ(f.windowTitle(), "Dorvik Service Manager 7.19");
  EXPECT_EQ(f.minimumSize(), QSize(680, 540));
  EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
  const char* names[] = {"ServiceRegisterBtn", "ServiceStartBtn",    "LaunchBtn",     "ServiceStopBtn",
                         "ServiceForceCloseBtn", "ServiceUnregisterBtn", "StatusRefreshBtn"};
  for (int i = 0; i < 7; ++i) {
    auto* b = Child<QPushButton>(&f, names[i]);
    // The hover events go to the panel around the button, named after it: ServiceStartBtn gives
    // ServiceStartPanel. The temporary byte array lives until the end of the statement, so the
    // pointer stays valid during the call.
    auto* panel = Child<QWidget>(&f, QString(names[i]).replace("Btn", "Panel").toUtf8().constData());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(f.ButtonHelp->toPlainText().startsWith(b->text() + " - ")) << names[i];
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(f.ButtonHelp->toPlainText().isEmpty());
  }
  // Keyboard focus must bring up the same help as hovering does.
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(f.ServiceStartBtn, &focus);
  EXPECT_TRUE(f.ButtonHelp->toPlainText().startsWith("Start Service - This button starts the poker service"));
  const char* hints[][2] = {{"HelpBtn", "Display help file"},
                            {"FirewallBtn", "Add poker server to Windows Firewall exception list"},
                            {"RouterBtn", "Open HTTP and WS ports in local router"},
                            {"ShortcutBtn", "Create or update shortcut icon on desktop to launch admin console"},
                            {"DataFolderBtn", "Display data folder"},
                            {"ErrorLogBtn", "Show today's error log"},
                            {"ImportBtn", "Import manager settings from file"},
                            {"ExportBtn", "Export manager settings to file"}};
  for (auto& h : hints) EXPECT_EQ(Child<QPushButton>(&f, h[0])->toolTip(), h[1]);
  const std::pair<QWidget*, const char*> captions[] = {
      {windows_->BrowseForm.get(), "Browse"},     {windows_->PickForm.get(), "Pick"},
      {windows_->BoolForm.get(), "Boolean"},      {windows_->RouterForm.get(), "Router Port Forwarding - Universal Plug and Play (UPnP)"},
      {windows_->AddEntryForm.get(), "Add Entry"}, {windows_->AddDVEntryForm.get(), "Add Dorvik Entries"},
      {windows_->FirewallForm.get(), "Windows Firewall"}, {windows_->ListForm.get(), "List"},
      {windows_->ErrorLogForm.get(), "Error Log"}};
  for (auto& [w, caption] : captions) EXPECT_EQ(w->windowTitle(), caption);
  // The size is saved at close and read at the next start.
  f.resize(700, 560);
  // Gives the resize time to be processed before the window closes and saves its size.
  QTest::qWait(50);
  CloseWindows();
  EXPECT_EQ(Reg("ManagerWidth"), "700");
  EXPECT_EQ(Reg("ManagerHeight"), "560");
  // The new window must take the saved 700 by 560 and not fall back to its 680 by 540 minimum.
  TManagerForm& g = Open();
  EXPECT_EQ(g.size(), QSize(700, 560));
  Shot(&g, "main");
}

// The variable named in each case makes the fake misbehave. The button click then blocks in the
// window's wait, and a timer running inside that wait inspects the window and presses Force Close.
TEST_F(ManagerTest, ForceCloseEndsAServiceHangingInItsStartOrStopOrIgnoringTheStop) {
  RegisterFake();
  struct TCase {
    const char* env;
    int stateDuringWait;  // a service that ignores the stop still reads "running"
    bool inStart;         // the wait that hangs is Start's, else Stop's
  };
  TManagerForm& f = Open();
  for (const TCase c : {TCase{"DV_FAKE_HANG_STOP", 5, false}, TCase{"DV_FAKE_IGNORE_STOP", 4, false},
                        TCase{"DV_FAKE_HANG_START", 3, true}}) {
    SCOPED_TRACE(c.env);
    ::setenv(c.env, "1", 1);
    // For the two stop cases the fake must start normally with the variable already set, because a
    // process gets its environment when it starts. The start case skips this and hangs in the
    // click further down.
    if (!c.inStart) {
      QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);  // waits until running
      ::unsetenv(c.env);
      ASSERT_EQ(f.GetServiceState(), 4);
      EXPECT_FALSE(f.ServiceForceCloseBtn->isEnabled());
    }
    pid_t pid = 0;
    bool forceEnabledDuringWait = false;
    // Scheduled before the blocking click and run by the event loop inside it. The captured locals
    // stay alive because the click returns only once the wait is over.
    QTimer::singleShot(300, &f, [&] {
      // This nested wait holds the button's loop: it refreshes the window as that loop would.
      forceEnabledDuringWait = WaitUntil([&] {
        f.UpdateServiceStatus();
        return f.ServiceForceCloseBtn->isEnabled();
      }, 60);
      EXPECT_EQ(f.GetServiceState(), c.stateDuringWait);
      EXPECT_FALSE(f.ServiceUnregisterBtn->isEnabled());
      EXPECT_FALSE(f.ServiceStartBtn->isEnabled());
      // Taken while the process still exists, so that its end can be checked after the click
      // returns.
      pid = f.GetServiceProcessId();
      Shot(&f, std::string("hanging-") + c.env);
      // If Force Close was not enabled in time, the flag ends the wait instead. Otherwise the
      // click below would not return, and the test would hang instead of failing.
      if (forceEnabledDuringWait)
        QTest::mouseClick(f.ServiceForceCloseBtn, Qt::LeftButton);
      else
        f.ServiceWaiting = false;  // as Refresh: the test goes on
    });
    QTest::mouseClick(c.inStart ? f.ServiceStartBtn : f.ServiceStopBtn, Qt::LeftButton);  // hangs until Force Close
    ::unsetenv(c.env);
    EXPECT_TRUE(forceEnabledDuringWait);
    // This must hold before the kill calls below. For pid 0, kill addresses the caller's own
    // process group, so the SIGKILL would hit the test itself.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10));
    // Removes a process that outlived Force Close, so that it cannot disturb the next case.
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
    // The call returns the state it has read, here 2 for not running.
    EXPECT_EQ(f.UpdateServiceStatus(), 2);
    EXPECT_FALSE(f.ServiceForceCloseBtn->isEnabled());
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ManagerTest, AFailedStartLeavesTheWaitRunningUntilStartOrRefresh) {
  RegisterFake();
  ::setenv("DV_FAKE_FAIL_START", "1", 1);
  TManagerForm& f = Open();
  // One round for each button that can end the wait: Start pressed a second time, then Refresh
  // Status.
  for (QPushButton* ender : {f.ServiceStartBtn, f.StatusRefreshBtn}) {
    SCOPED_TRACE(ender->objectName().toStdString());
    bool stillWaiting = false;
    // Once the start has failed and the state is back to "not running", the
    // wait still goes on; then the button ends it.
    QTimer poll;
    bool sawStarting = false;
    QObject::connect(&poll, &QTimer::timeout, &f, [&] {
      const int state = f.GetServiceState();
      sawStarting = sawStarting || state == 3;
      // State 2 is also what the service reads before it starts, so it counts only after
      // "starting" was seen and the process has gone.
      if (!sawStarting || state != 2 || f.GetServiceProcessId() != 0) return;
      // Stopped at the first match, so that the button is pressed once.
      poll.stop();
      // The half second shows that the wait goes on after the failure and does not end by itself
      // shortly afterwards.
      QTimer::singleShot(500, &f, [&] {
        // The failed start's reason, which went nowhere before, shows.
        stillWaiting = f.ServiceWaiting &&
                       f.StatusPanel->text() == "Poker service is not running; its last start failed: fake start failure";
        QTest::mouseClick(ender, Qt::LeftButton);
      });
    });
    poll.start(20);
    bool waited = false;
    // Looks in while the click below is blocking, to show that a wait was really entered.
    QTimer::singleShot(300, &f, [&] { waited = f.ServiceWaiting; });
    // Returns only when the nested click on the second button has ended the wait, so the flags are
    // settled by the next line.
    f.ServiceStartBtn->click();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(stillWaiting);
    EXPECT_FALSE(f.ServiceWaiting);
    EXPECT_EQ(f.GetServiceState(), 2);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ManagerTest, ClosingMidWaitEndsTheWaitThenCloses) {
  RegisterFake();
  ::setenv("DV_FAKE_FAIL_START", "1", 1);
  TManagerForm& f = Open();
  TServiceControl ctl;
  // The process id is also 0 before the start, so the delay lets the click launch the service
  // before 0 is taken to mean that it has ended.
  QTimer::singleShot(1500, &f, [&] {
    // Closed once the fake has failed its start and the wait goes on.
    WaitUntil([&] { return ctl.ProcessId() == 0; }, 60);
    f.close();
  });
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  EXPECT_FALSE(f.ServiceWaiting);
  // The wait ends first and the window closes after it, so the window may still be visible for a
  // moment once the click has returned.
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); }, 5));
}

// Ports are compared as numbers: "80" and "080" are different texts but the same port, so the
// start must be refused.
TEST_F(ManagerTest, StartRefusesPortsThatAreTheSameNumber) {
  RegisterFake();
  struct TCase {
    const char* a;
    const char* b;
  };
  for (auto c : {TCase{"8080", "8080"}, TCase{"80", "080"}}) {
    SetReg("HTTPPort", c.a);
    SetReg("WSPort", c.b);
    // A new window for each pair, because the settings are taken over when it opens.
    TManagerForm& f = Open();
    boxes_.clear();
    QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Kind, "error");
    EXPECT_EQ(boxes_[0].Text, "All 4 ports must have unique values");
    // The refusal comes before any start, so the service still reads as not running.
    EXPECT_EQ(f.GetServiceState(), 2);
    // The stored texts stay as typed.
    EXPECT_EQ(Reg("WSPort"), c.b);
    CloseWindows();
  }
}

// Port 80 is left out of the address, but the comparison is by text: "080" is not "80" and stays
// in the address as typed.
TEST_F(ManagerTest, LaunchOpensTheConsoleAddress) {
  RegisterFake();
  struct TCase {
    const char* port;
    const char* url;
  };
  for (auto c : {TCase{"80", "http://localhost/admin"}, TCase{"8888", "http://localhost:8888/admin"},
                 TCase{"080", "http://localhost:080/admin"}}) {
    SetReg("HTTPPort", c.port);
    SetReg("WSPort", std::to_string(ports_[1]));
    TManagerForm& f = Open();
    QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
    ASSERT_TRUE(f.LaunchBtn->isEnabled());
    QTest::mouseClick(f.LaunchBtn, Qt::LeftButton);
    // The opener runs beside the window, so its record is polled. The empty check comes first
    // because last() needs an entry.
    EXPECT_TRUE(WaitUntil([&] { return !Opened().isEmpty() && Opened().last() == c.url; }, 10)) << c.url;
    QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
    CloseWindows();
  }
  // Help and Data Folder go through the same opener.
  TManagerForm& f = Open();
  QTest::mouseClick(Child<QPushButton>(&f, "HelpBtn"), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return Opened().last().endsWith("/README.md"); }, 10));
  EXPECT_TRUE(Opened().last().startsWith("file:///"));
  QTest::mouseClick(Child<QPushButton>(&f, "DataFolderBtn"), Qt::LeftButton);
  // The data folder is handed over as a plain path, whereas the help file above goes as a file
  // URL.
  EXPECT_TRUE(WaitUntil([&] { return Opened().last() == QString::fromStdString(data_); }, 10));
}

TEST_F(ManagerTest, ErrorLogOfTheDay) {
  TManagerForm& f = Open();
  QTest::mouseClick(Child<QPushButton>(&f, "ErrorLogBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "info");
  EXPECT_EQ(boxes_[0].Text,
            "No error log found for today. Use the Data Folder button to check the Logs folder for older files.");
  EXPECT_FALSE(windows_->ErrorLogForm->isVisible());

  const QString date = QDate::currentDate().toString("yyyy-MM-dd");
  const std::string path = data_ + "Logs/ErrorLog" + date.toStdString() + ".txt";
  // The temporary stream is closed at the end of the statement, so this line is on disk before the
  // other process begins to append.
  std::ofstream(path) << "first error\n";
  // Another process keeps appending while the window reads.
  QProcess writer;
  // Appends a line about every five milliseconds until it is killed, so the log is growing when
  // the window reads it.
  writer.start("sh", {"-c", QString::fromStdString("while :; do echo appended >> '" + path + "'; sleep 0.005; done")});
  ASSERT_TRUE(writer.waitForStarted());
  QString caption, text;
  // The caption and text are copied out while the dialog is open and are checked after the click
  // has returned.
  Then([&](QWidget* w) {
    caption = w->windowTitle();
    text = windows_->ErrorLogForm->LogMemo->toPlainText();
    EXPECT_TRUE(windows_->ErrorLogForm->LogMemo->isReadOnly());
    Shot(w, "errorlog");
    static_cast<QDialog*>(w)->accept();
    return true;
  });
  QTest::mouseClick(Child<QPushButton>(&f, "ErrorLogBtn"), Qt::LeftButton);
  writer.kill();
  writer.waitForFinished();
  EXPECT_EQ(caption, "Error Log for " + date);
  // How many appended lines were read depends on timing, so only the fixed first line is compared.
  EXPECT_TRUE(text.startsWith("first error\n"));
  // Still the one box from the first click: with a log present, the window opens instead of a
  // message.
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(DesktopUserTest, ShortcutCreatedThenUpdatedAndGivenToTheUser) {
  SetReg("HTTPPort", "8888");
  TManagerForm& f = Open();
  // The first round finds no shortcut and reports "created". The second finds the file left by the
  // first and reports "updated".
  for (const char* word : {"created", "updated"}) {
    boxes_.clear();
    QTest::mouseClick(Child<QPushButton>(&f, "ShortcutBtn"), Qt::LeftButton);
    // Each click gives two boxes, the question and then the result.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Kind, "confirm");
    EXPECT_TRUE(boxes_[0].Text.starts_with("This will create a shortcut icon on your desktop"));
    EXPECT_EQ(boxes_[1].Text, std::string("DV7 Admin shortcut ") + word);
  }
  const std::string file = home_ + "/Desktop/DV7 Admin.desktop";
  EXPECT_EQ(ReadFile(file), "[Desktop Entry]\nType=Link\nName=DV7 Admin\nURL=http://localhost:8888/admin\n");
  // The manager writes the shortcut for the desktop user, so the file has to belong to that user.
  EXPECT_EQ(OwnerOf(file), uid_);
}

TEST_F(DesktopUserTest, TheShortcutNeverWritesOrGivesAwayThroughALinkTheUserPlants) {
  // A file of root's, and the user swapping a link to it in at the
  // shortcut's path as fast as it can.
  const std::string victim = tmp_ + "/root-only", link = home_ + "/Desktop/DV7 Admin.desktop";
  std::ofstream(victim) << "root's own\n";
  ::chmod(victim.c_str(), 0644);
  // Read by the planter thread while this thread sets it, hence atomic.
  std::atomic<bool> done{false};
  std::thread planter([&] {
    while (!done) {
      ::unlink(link.c_str());
      // The call fails when the manager has just put its own file at that path. That is expected,
      // so the result is taken and ignored.
      [[maybe_unused]] int r = ::symlink(victim.c_str(), link.c_str());
    }
  });
  TManagerForm& f = Open();
  // Whether the link is in place at the critical moment is a matter of chance, so the click is
  // repeated twenty times.
  for (int i = 0; i < 20; ++i) QTest::mouseClick(Child<QPushButton>(&f, "ShortcutBtn"), Qt::LeftButton);
  done = true;
  // The thread uses the local path and flag, so it is joined before the checks and before those go
  // out of scope.
  planter.join();
  EXPECT_EQ(ReadFile(victim), "root's own\n");
  EXPECT_EQ(OwnerOf(victim), 0u);
  // The question and the result alternate, so results sit at the odd indexes: 1, 3, 5 and so on.
  // Each must report success in spite of the planted links.
  for (size_t i = 1; i < boxes_.size(); i += 2) EXPECT_TRUE(boxes_[i].Text.starts_with("DV7 Admin shortcut ")) << boxes_[i].Text;
}

TEST_F(DesktopUserTest, ADesktopFolderThatIsNotTheUsersOwnIsRefused) {
  struct TCase {
    std::string folder;
    std::string error;
  };
  // Each folder fails one condition: the first belongs to the user but lies outside the home
  // folder, the second is in the home folder but belongs to root, and the third is the user's own
  // but read-only.
  const std::string outside = tmp_ + "/Elsewhere", roots = home_ + "/RootsOwn", locked = home_ + "/Locked";
  for (const auto& d : {outside, roots, locked}) fs::create_directories(d);
  ::chown(outside.c_str(), uid_, gid_);
  ::chown(locked.c_str(), uid_, gid_);
  ::chmod(locked.c_str(), 0555);
  const TCase cases[] = {
      {outside, "The desktop folder " + outside + " is not in the home folder of " + user_},
      {roots, "The desktop folder " + roots + " does not belong to " + user_},
      {locked, "Cannot write " + locked + "/DV7 Admin.desktop: Permission denied"},
  };
  fs::create_directories(home_ + "/.config");
  TManagerForm& f = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Rewritten for each case while the window stays open, so the desktop folder must be looked up
    // anew at each click. In the last case, "Permission denied" also shows that the write runs
    // with the user's rights, since mode 0555 would not stop root.
    std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << c.folder << "\"\n";
    boxes_.clear();
    QTest::mouseClick(Child<QPushButton>(&f, "ShortcutBtn"), Qt::LeftButton);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].Text, "Error creating shortcut: " + c.error);
    // A refusal must leave nothing behind in the folder, not even a partly written file.
    EXPECT_TRUE(fs::is_empty(c.folder));
  }
}

TEST_F(ManagerTest, KeptAsWrittenAFailedForceCloseIsSilentAndSettingsLoadOnce) {
  RegisterFake();
  TManagerForm& f = Open();
  // Nothing to end: Force Close shows nothing and leaves the state alone.
  f.UpdateServiceStatus(5);
  // The status was set to 5 by hand, which enables the button although no process runs.
  QTest::mouseClick(f.ServiceForceCloseBtn, Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(f.ServiceWaiting);
  // The real state is read again: the forced 5 was only in the window and did not reach the
  // service's record.
  EXPECT_EQ(f.GetServiceState(), 2);
  // The list is the manager's picture from its first show: a value changed
  // behind it is not reloaded when the window shows again.
  const QString before = ShownValue("AdminPath");
  SetReg("AdminPath", "elsewhere");
  f.hide();
  f.show();
  QTest::qWait(100);
  // Both the shown text and the PropList entry must still hold the old value, so neither was
  // reloaded.
  EXPECT_EQ(ShownValue("AdminPath"), before);
  EXPECT_EQ(f.PropList[RowOf("AdminPath")].Value, before.toStdString());
}

TEST_F(ManagerTest, OpenerRunsAsTheDesktopUserAndItsFailureIsShown) {
  // Switching to another user's id needs root, so without it the test is skipped and not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open as another user";
  RegisterFake();
  // An opener that records who ran it and exits with the code in a file.
  const std::string log = bin_ + "/opened-as.txt", code = bin_ + "/exit";
  {
    std::ofstream s(bin_ + "/xdg-open");
    // Each run appends the user id and the arguments as one line, then exits with the number in
    // the code file. That lets the test switch between success and failure without rewriting the
    // script.
    s << "#!/bin/sh\nprintf '%s %s\\n' \"$(id -u)\" \"$*\" >> '" << log << "'\nexit $(cat '" << code << "')\n";
  }
  // The log is created in advance and opened to all for writing below, because the opener appends
  // to it as "nobody".
  std::ofstream(log).close();
  ::chmod((bin_ + "/xdg-open").c_str(), 0755);
  ::chmod(log.c_str(), 0666);
  ::setenv("SUDO_USER", "nobody", 1);
  const std::string nobody = std::to_string(::getpwnam("nobody")->pw_uid);
  TManagerForm& f = Open();
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  const std::string url = "http://localhost:" + std::to_string(ports_[0]) + "/admin";
  struct TCase {
    const char* button;
    std::string target, error;
  };
  const TCase cases[] = {
      {"LaunchBtn", url, "Error launching default web browser for URL: " + url},
      {"HelpBtn", "README.md", "Error loading default web browser"},
      {"DataFolderBtn", data_, "Error opening data folder: " + data_},
  };
  // Exit code 0 must pass without a box, and 4 must give the error text that belongs to the
  // button.
  for (const char* exitCode : {"0", "4"}) {
    std::ofstream(code) << exitCode;
    ::chmod(code.c_str(), 0644);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.button) + " exit " + exitCode);
      boxes_.clear();
      QTest::mouseClick(Child<QPushButton>(&f, c.button), Qt::LeftButton);
      // The click does not wait for the opener, so the log and the boxes are complete only once it
      // has ended.
      ASSERT_TRUE(WaitUntil([&] { return !f.OpenerRunning(); }, 30));
      const QStringList lines = QString::fromStdString(ReadFile(log)).split('\n', Qt::SkipEmptyParts);
      ASSERT_FALSE(lines.isEmpty());
      // The space after the id makes this an exact match and not just a common beginning with a
      // longer number.
      EXPECT_TRUE(lines.last().startsWith(QString::fromStdString(nobody + " "))) << lines.last().toStdString();
      EXPECT_TRUE(lines.last().endsWith(QString::fromStdString(c.target))) << lines.last().toStdString();
      if (std::string(exitCode) == "0") {
        EXPECT_TRUE(boxes_.empty());
      } else {
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].Kind, "error");
        EXPECT_EQ(boxes_[0].Text, c.error);
      }
    }
  }
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, AServiceStartedOutsideTheManagerIsToldFromNotRegistered) {
  QProcess holder;  // a DVService of its own holds the data folder's lock
  holder.start(DV_PYTHON, {"-c", kHoldLock, QString::fromStdString(data_ + "DVService.lock")});
  ASSERT_TRUE(holder.waitForStarted());
  TManagerForm& f = Open();
  const QString outside = QString("; DVService pid %1 runs outside the manager").arg(holder.processId());
  // The same outside process is seen twice by one window, first with no service registered and
  // then with one that is registered but not running.
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    if (registered) RegisterFake();
    const QString word = registered ? "not running" : "not registered";
    // The holder takes the lock some time after its start, so the status is refreshed repeatedly
    // until the line shows it.
    EXPECT_TRUE(WaitUntil([&] {
      f.UpdateServiceStatus();
      return f.StatusPanel->text() == "Poker service is " + word + outside;
    }, 10)) << f.StatusPanel->text().toStdString();
    EXPECT_FALSE(f.ServiceStartBtn->isEnabled());  // it would only fail on the folder's lock
    // An outside service blocks Start but not Register, which depends only on whether a record
    // exists.
    EXPECT_EQ(f.ServiceRegisterBtn->isEnabled(), !registered);
    Shot(&f, registered ? "outside-registered" : "outside");
  }
  holder.kill();
  holder.waitForFinished();
  // With the holder gone, the addition to the status line must disappear and Start must be enabled
  // again.
  EXPECT_TRUE(WaitUntil([&] { return f.UpdateServiceStatus() == 2 && f.StatusPanel->text() == "Poker service is not running"; }, 10));
  EXPECT_TRUE(f.ServiceStartBtn->isEnabled());
}

TEST_F(ManagerTest, AtStartUpTheOutsideServiceShowsAndTheRefusalOfASecondIsKept) {
  QProcess holder;  // a DVService of its own holds the data folder's lock
  holder.start(DV_PYTHON, {"-c", kHoldLock, QString::fromStdString(data_ + "DVService.lock")});
  ASSERT_TRUE(holder.waitForStarted());
  // The window is checked right after it opens, with no retry, so the lock file must be there
  // beforehand.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(data_ + "DVService.lock"); }, 10));
  std::string error;
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", fs::canonical(ServiceProgram()).string(), error)) << error;
  TManagerForm& f = Open();
  // At once, without Refresh Status.
  const QString outside = QString("Poker service is not running; DVService pid %1 runs outside the manager")
                              .arg(holder.processId());
  EXPECT_EQ(f.StatusPanel->text(), outside);
  EXPECT_FALSE(f.ServiceStartBtn->isEnabled());
  // A second DVService started all the same is refused by the lock; its
  // reason is kept in the record and shown.
  TServiceControl ctl;
  // Goes past the window, whose Start button is disabled while the outside service holds the lock.
  ASSERT_TRUE(ctl.Start({"ManualStart"}, error)) << error;
  // The start itself succeeds. The refusal comes later, from the started process, so the recorded
  // error is polled for.
  ASSERT_TRUE(WaitUntil([&] { return !ctl.StartError().empty(); }, 60));
  const std::string refusal = "The data folder " + data_ + " is in use by another DVService";
  // Only the beginning is compared, so the reason may carry further detail after it.
  EXPECT_EQ(ctl.StartError().substr(0, refusal.size()), refusal);
  QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
  EXPECT_EQ(f.StatusPanel->text(), outside + QString::fromStdString("; its last start failed: " + ctl.StartError()));
  holder.kill();
  holder.waitForFinished();
}

TEST_F(ManagerTest, TheDesktopLinkGoesToTheUsersDesktopFolderWithAnEncodedAddress) {
  // The user's own (localised) desktop folder, from user-dirs.dirs.
  ::unsetenv("XDG_DESKTOP_DIR");
  ::setenv("HOME", tmp_.c_str(), 1);
  fs::create_directories(tmp_ + "/.config");
  fs::create_directories(tmp_ + "/Schreibtisch");
  // $HOME in the file must be expanded, so with HOME set to tmp_ the shortcut goes to
  // tmp_/Schreibtisch.
  std::ofstream(tmp_ + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  SetReg("HTTPPort", "8888");
  // The space must become %20 and the # must become %23. Left as it is, the # would start a
  // fragment and cut the path off after "my admin".
  SetReg("AdminPath", "my admin#1");
  TManagerForm& f = Open();
  QTest::mouseClick(Child<QPushButton>(&f, "ShortcutBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].Text, "DV7 Admin shortcut created");
  EXPECT_EQ(ReadFile(tmp_ + "/Schreibtisch/DV7 Admin.desktop"),
            "[Desktop Entry]\nType=Link\nName=DV7 Admin\nURL=http://localhost:8888/my%20admin%231\n");
}

TEST_F(ManagerTest, TheServiceKeepsNoneOfTheManagersDescriptorsOrSession) {
  RegisterFake();
  ::setenv("DISPLAY_OF_THE_DESKTOP", "kept by the manager only", 1);
  const std::string marker = tmp_ + "/manager-only-file";
  const int fd = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // no close-on-exec
  ASSERT_GE(fd, 0);
  TManagerForm& f = Open();
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  const pid_t pid = f.GetServiceProcessId();
  // This proc file holds the environment the process was started with, its entries separated by
  // NUL bytes, and std::string::find searches across those.
  std::string environ = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  EXPECT_EQ(environ.find("DISPLAY_OF_THE_DESKTOP"), std::string::npos);
  EXPECT_NE(environ.find("DV_REGISTRY_ROOT=" + reg_), std::string::npos);  // its own settings stay
  // Each entry is a link to an open file, so an inherited descriptor would show up as a link to
  // the marker.
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    // A descriptor may close between the listing and the read. The error code turns that into an
    // empty path instead of an exception.
    std::error_code ec;
    EXPECT_NE(fs::read_symlink(e.path(), ec).string(), marker) << e.path();
  }
  ::close(fd);
  ::unsetenv("DISPLAY_OF_THE_DESKTOP");
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, DialogsOpenOverTheMainWindow) {
  TManagerForm& f = Open();
  // Away from the screen's centre (the screen is 1280x1024).
  f.move(600, 0);
  QTest::qWait(100);
  QRect dialog;
  Then([&](QWidget* w) {
    auto* d = qobject_cast<TBoolForm*>(w);
    if (!d) return false;
    // The geometry is taken while the dialog is on screen and before it is rejected.
    dialog = d->frameGeometry();
    d->reject();
    return true;
  });
  DoubleClickRow("SSL");
  // With its left edge at 600 and a width of at least 680, the window has its centre at x 940 or
  // more. The screen's centre is at 640, so a dialog centred on the screen would be some 300
  // pixels off and miss the limit of 80.
  const QPoint off = dialog.center() - f.frameGeometry().center();
  EXPECT_LT(std::abs(off.x()), 80) << dialog.x() << "," << dialog.y();
  EXPECT_LT(std::abs(off.y()), 80) << dialog.x() << "," << dialog.y();
}

TEST_F(ManagerTest, AServiceWhoseProgramWasReplacedByRenameIsStillOurs) {
  // The fake as an installed program that an upgrade replaces while it runs.
  const std::string image = tmp_ + "/bin/DVService";
  fs::copy_file(FakeServicePath(), image);
  std::string error;
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", image, error)) << error;
  TManagerForm& f = Open();
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  const pid_t pid = f.GetServiceProcessId();
  ASSERT_GT(pid, 0);
  // The new program is copied beside the old one and renamed over it. The running process keeps
  // the old file, which no longer has a name.
  fs::copy_file(FakeServicePath(), image + ".new");
  fs::rename(image + ".new", image);
  // Confirms the set-up: Linux adds " (deleted)" to the link of a program whose file was replaced,
  // so a plain comparison with the installed path would no longer match.
  ASSERT_TRUE(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string().ends_with(" (deleted)"));
  QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
  EXPECT_EQ(f.StatusPanel->text(), "Poker service is running");
  EXPECT_EQ(f.GetServiceProcessId(), pid);
  EXPECT_TRUE(f.ServiceStopBtn->isEnabled());
  EXPECT_FALSE(f.ServiceUnregisterBtn->isEnabled());
  // Unregister refuses while the process lives: the window's button, as if
  // pressed in a moment that read "not running", and DVService's own switch.
  f.UpdateServiceStatus(2);
  // The window was just told "not running", which enables the button, so the refusal has to come
  // from a check of the process itself.
  QTest::mouseClick(f.ServiceUnregisterBtn, Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "error");
  EXPECT_EQ(boxes_[0].Text, QString("The service is still running (DVService pid %1): stop it before unregistering it.")
                                .arg(pid)
                                .toStdString());
  QProcess uninstall;
  uninstall.start(QString::fromStdString(ServiceProgram()), {"/UNINSTALL"});
  ASSERT_TRUE(uninstall.waitForFinished(60000));
  // The command-line switch must refuse too: it exits with 1, names the reason on standard error
  // and leaves the service's registry key in place.
  EXPECT_EQ(uninstall.exitCode(), 1);
  EXPECT_NE(uninstall.readAllStandardError().toStdString().find("still running"), std::string::npos);
  EXPECT_TRUE(TRegistry().KeyExists(kDVServiceKey));
  // And the window stops it.
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 30));
  EXPECT_EQ(f.UpdateServiceStatus(), 2);
}

TEST_F(ManagerTest, TheRestartNoteGoesOnceTheServiceHasReadTheSettings) {
  RegisterFake();
  TManagerForm& f = Open();
  ThenInput("5");
  DoubleClickRow("AdminTimeout");
  // Shown after an edit even though no service runs, since the change waits for the next start.
  EXPECT_FALSE(f.SettingsNote->isHidden());
  EXPECT_EQ(f.SettingsNote->text(), "The service reads the settings at its next start.");
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  // The start has read the new value, so the note no longer applies.
  EXPECT_TRUE(f.SettingsNote->isHidden());
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, TheOpenersResultIsTheOneShownAndTheWindowTakesInputMeanwhile) {
  // An opener that fails once the test lets it (or after two minutes): a
  // click that waited for it would take those two minutes.
  const std::string gate = bin_ + "/opener-may-end";
  {
    std::ofstream s(bin_ + "/xdg-open");
    // At most 1200 rounds of a tenth of a second, which makes the two minutes. The exit code 4
    // reports a failure either way.
    s << "#!/bin/sh\ni=0\nwhile [ ! -e '" << gate << "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\nexit 4\n";
  }
  TManagerForm& f = Open();
  const auto clicked = std::chrono::steady_clock::now();
  QTest::mouseClick(Child<QPushButton>(&f, "HelpBtn"), Qt::LeftButton);
  // The limit lies well below the opener's 120 seconds, so even a slow machine passes, while a
  // click that waited for the opener would not.
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(60));
  // A click on Refresh Status is taken while the opener runs.
  RegisterFake();
  QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
  EXPECT_EQ(f.StatusPanel->text(), "Poker service is not running");
  // Checked after the refresh, to show that the click was handled while the opener was still
  // running.
  EXPECT_TRUE(f.OpenerRunning());
  // Creates the empty gate file. The braces matter: with parentheses the statement would declare a
  // new variable named gate and create nothing.
  std::ofstream{gate};
  // The failure arrives after the click has long returned, so the box is waited for.
  ASSERT_TRUE(WaitUntil([&] { return !boxes_.empty(); }, 60));
  EXPECT_EQ(boxes_[0].Kind, "error");
  EXPECT_EQ(boxes_[0].Text, "Error loading default web browser");
}

// The main window against the service's states: the enabling table with the
// status line for every state code, the waits (ended by the state, by the
// same button, by Refresh, by closing), Force Close on a service hanging in
// its stop, the port check and the console address, the error log, and the
// desktop shortcut. The fake service stands in where a real one cannot
// misbehave on demand.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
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
#include <filesystem>
#include <fstream>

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
  EXPECT_TRUE(ctl.Start({}, error)) << error;
  EXPECT_TRUE(wait([&] { return ctl.Status() == svRunning; }, 30));
  (void)t;
  return ctl.ProcessId();
}

}  // namespace

TEST_F(ManagerTest, EnablingTableFollowsEveryStateCode) {
  struct TCase {
    int code;
    const char* word;
    bool reg, start, launch, stop, force, unreg, list;
  };
  const TCase cases[6] = {
      {0, "in an unknown state", false, true, false, false, false, true, true},
      {1, "not registered", true, true, false, false, false, true, true},
      {2, "not running", false, true, false, false, false, true, true},
      {3, "starting", false, true, false, false, false, true, true},
      {4, "running", false, false, true, true, false, false, false},
      {5, "stopping", false, true, false, false, true, true, true},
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
      fs::remove_all(services);
    } else if (c.code == 2) {
      RegisterFake();
    } else if (c.code == 3) {
      pid = RunFake(this, [this](const std::function<bool()>& p, double s) { return WaitUntil(p, s); });
      TRegistry().WriteString(kDVServiceKey, "Status", "StartPending");
    } else {
      TRegistry().WriteString(kDVServiceKey, "Status", c.code == 4 ? "Running" : "StopPending");
    }
    ASSERT_EQ(f.GetServiceState(), c.code);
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
    auto* panel = Child<QWidget>(&f, QString(names[i]).replace("Btn", "Panel").toUtf8().constData());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(f.ButtonHelp->toPlainText().startsWith(b->text() + " - ")) << names[i];
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(f.ButtonHelp->toPlainText().isEmpty());
  }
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
  QTest::qWait(50);
  CloseWindows();
  EXPECT_EQ(Reg("ManagerWidth"), "700");
  EXPECT_EQ(Reg("ManagerHeight"), "560");
  TManagerForm& g = Open();
  EXPECT_EQ(g.size(), QSize(700, 560));
  Shot(&g, "main");
}

TEST_F(ManagerTest, ForceCloseEndsAServiceHangingInItsStop) {
  RegisterFake();
  ::setenv("DV_FAKE_HANG_STOP", "1", 1);
  TManagerForm& f = Open();
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);  // waits until running
  ASSERT_EQ(f.GetServiceState(), 4);
  pid_t pid = f.GetServiceProcessId();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(f.ServiceForceCloseBtn->isEnabled());
  bool forceEnabledDuringStop = false;
  QTimer::singleShot(300, &f, [&] {
    WaitUntil([&] { return f.GetServiceState() == 5; }, 30);
    forceEnabledDuringStop = f.UpdateServiceStatus() == 5 && f.ServiceForceCloseBtn->isEnabled();
    Shot(&f, "stopping");
    QTest::mouseClick(f.ServiceForceCloseBtn, Qt::LeftButton);
  });
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);  // hangs in "stopping" until Force Close
  EXPECT_TRUE(forceEnabledDuringStop);
  EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10));
  EXPECT_EQ(f.UpdateServiceStatus(), 2);
  EXPECT_FALSE(f.ServiceForceCloseBtn->isEnabled());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ManagerTest, AFailedStartLeavesTheWaitRunningUntilStartOrRefresh) {
  RegisterFake();
  ::setenv("DV_FAKE_FAIL_START", "1", 1);
  TManagerForm& f = Open();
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
      if (!sawStarting || state != 2 || f.GetServiceProcessId() != 0) return;
      poll.stop();
      QTimer::singleShot(500, &f, [&] {
        stillWaiting = f.ServiceWaiting && f.StatusPanel->text() == "Poker service is not running";
        QTest::mouseClick(ender, Qt::LeftButton);
      });
    });
    poll.start(20);
    bool waited = false;
    QTimer::singleShot(300, &f, [&] { waited = f.ServiceWaiting; });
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
  QTimer::singleShot(1500, &f, [&] {
    // Closed once the fake has failed its start and the wait goes on.
    WaitUntil([&] { return ctl.ProcessId() == 0; }, 60);
    f.close();
  });
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  EXPECT_FALSE(f.ServiceWaiting);
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); }, 5));
}

TEST_F(ManagerTest, StartRefusesPortsThatAreTheSameNumber) {
  RegisterFake();
  struct TCase {
    const char* a;
    const char* b;
  };
  for (auto c : {TCase{"8080", "8080"}, TCase{"80", "080"}}) {
    SetReg("HTTPPort", c.a);
    SetReg("WSPort", c.b);
    TManagerForm& f = Open();
    boxes_.clear();
    QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Kind, "error");
    EXPECT_EQ(boxes_[0].Text, "All 4 ports must have unique values");
    EXPECT_EQ(f.GetServiceState(), 2);
    // The stored texts stay as typed.
    EXPECT_EQ(Reg("WSPort"), c.b);
    CloseWindows();
  }
}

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
  std::ofstream(path) << "first error\n";
  // Another process keeps appending while the window reads.
  QProcess writer;
  writer.start("sh", {"-c", QString::fromStdString("while :; do echo appended >> '" + path + "'; sleep 0.005; done")});
  ASSERT_TRUE(writer.waitForStarted());
  QString caption, text;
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
  EXPECT_TRUE(text.startsWith("first error\n"));
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ManagerTest, ShortcutCreatedThenUpdatedAndGivenToTheUser) {
  fs::create_directories(tmp_ + "/Desktop");
  ::setenv("SUDO_USER", "nobody", 1);
  SetReg("HTTPPort", "8888");
  TManagerForm& f = Open();
  for (const char* word : {"created", "updated"}) {
    boxes_.clear();
    QTest::mouseClick(Child<QPushButton>(&f, "ShortcutBtn"), Qt::LeftButton);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Kind, "confirm");
    EXPECT_TRUE(boxes_[0].Text.starts_with("This will create a shortcut icon on your desktop"));
    EXPECT_EQ(boxes_[1].Text, std::string("DV7 Admin shortcut ") + word);
  }
  const std::string file = tmp_ + "/Desktop/DV7 Admin.desktop";
  EXPECT_EQ(ReadFile(file), "[Desktop Entry]\nType=Link\nName=DV7 Admin\nURL=http://localhost:8888/admin\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getpwnam("nobody")->pw_uid);
}

TEST_F(ManagerTest, KeptAsWrittenAFailedForceCloseIsSilentAndSettingsLoadOnce) {
  RegisterFake();
  TManagerForm& f = Open();
  // Nothing to end: Force Close shows nothing and leaves the state alone.
  f.UpdateServiceStatus(5);
  QTest::mouseClick(f.ServiceForceCloseBtn, Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(f.ServiceWaiting);
  EXPECT_EQ(f.GetServiceState(), 2);
  // The list is the manager's picture from its first show: a value changed
  // behind it is not reloaded when the window shows again.
  const QString before = ShownValue("AdminPath");
  SetReg("AdminPath", "elsewhere");
  f.hide();
  f.show();
  QTest::qWait(100);
  EXPECT_EQ(ShownValue("AdminPath"), before);
  EXPECT_EQ(f.PropList[RowOf("AdminPath")].Value, before.toStdString());
}

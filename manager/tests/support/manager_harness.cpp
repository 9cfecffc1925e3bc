/*
 * Runs a Qt manager window under GoogleTest with its surroundings redirected into a temporary
 * directory made for the test. Setup points the environment, registry values and ports there and
 * starts a timer; the test body then opens the window and acts on it like a user. A modal dialog
 * blocks the code that opened it, so the answers are queued beforehand and the timer plays them
 * from inside the dialog's own event loop. Two limits stop a hang: a stuck dialog is failed and
 * closed, and a stuck test ends the whole process.
 */
#include "support/manager_harness.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>

#include "manager/manager_dialogs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "tests/support/loopback.h"

namespace fs = std::filesystem;

namespace {
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Ends the program when a test outlives TestDeadline: a hang reported by
// name instead of a suite that never ends.
struct ManagerTest::TWatchdog {
  // The name is copied into the thread, and wait_for tests done under the lock, so a notification
  // sent before the wait begins is not lost.
  explicit TWatchdog(std::string name) : thread([this, name] {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, std::chrono::seconds(TestDeadline), [this] { return done; })) {
      std::fprintf(stderr, "\n%s did not end within %d s: stopping the suite\n", name.c_str(), TestDeadline);
      std::fflush(stderr);
      // _Exit runs no destructors or exit handlers, which could themselves block on the stuck main
      // thread; that is also why stderr is flushed by hand.
      std::_Exit(3);
    }
  }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    thread.join();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Declared last because members are built in order: the thread uses mu, cv and done as soon as
  // it starts.
  std::thread thread;
};

std::string FakeServicePath() { return DV_FAKE_SERVICE; }

std::string ServiceProgram() {
  return (fs::path(QApplication::applicationFilePath().toStdString()).parent_path() / "DVService").string();
}

// An empty DV_SHOT_DIR counts as unset, and the directory is created on each call if it is not
// there yet.
std::string ShotDir() {
  const char* d = std::getenv("DV_SHOT_DIR");
  std::string dir = d && *d ? d : (fs::temp_directory_path() / "dv_manager_shots").string();
  fs::create_directories(dir);
  return dir;
}

int FreePort() { return dvtest::FreeLoopbackPort(); }

// A file that cannot be opened reads as an empty string, which Opened relies on when nothing has
// been launched yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ManagerTest::ManagerTest() = default;
ManagerTest::~ManagerTest() = default;

void ManagerTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Started first and reset last in TearDown, so a hang in setup or cleanup is caught too.
  watchdog_ = std::make_unique<TWatchdog>(info ? std::string(info->test_suite_name()) + "." + info->name() : "a test");
  char tmpl[] = "/tmp/dvmgr-XXXXXX";
  // mkdtemp makes the directory for its owner alone; the wider mode set next lets another account
  // reach paths below it, such as the home DesktopUserTest creates.
  tmp_ = ::mkdtemp(tmpl);
  ::chmod(tmp_.c_str(), 0755);
  reg_ = tmp_ + "/registry";
  // The trailing slash is part of the value: "Logs" is appended to it directly below.
  data_ = tmp_ + "/data/";
  bin_ = tmp_ + "/bin";
  fs::create_directories(bin_);
  fs::create_directories(data_ + "Logs");
  ::setenv("DV_REGISTRY_ROOT", reg_.c_str(), 1);
  ::setenv("DV_SERVICE_BACKEND", "direct", 1);
  ::setenv("XDG_DESKTOP_DIR", (tmp_ + "/Desktop").c_str(), 1);
  ::unsetenv("DV_FAKE_FAIL_START");
  ::unsetenv("DV_FAKE_HANG_STOP");
  ::unsetenv("DV_FAKE_HANG_START");
  ::unsetenv("DV_FAKE_IGNORE_STOP");
  ::unsetenv("SUDO_USER");
  ::unsetenv("PKEXEC_UID");
  {
    std::ofstream s(bin_ + "/xdg-open");
    s << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << bin_ << "/opened.txt'\n";
  }
  fs::permissions(bin_ + "/xdg-open", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Static, so PATH is read only once per process. Otherwise each test would put its directory in
  // front of the previous test's, which has been deleted by then.
  static const std::string basePath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin_ + ":" + basePath).c_str(), 1);
  SetReg("DataFolder", data_);
  const char* names[4] = {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"};
  for (int i = 0; i < 4; ++i) {
    ports_[i] = FreePort();
    SetReg(names[i], std::to_string(ports_[i]));
  }
  SetReg("LocalIP", "127.0.0.1");
  // The timer also fires in the nested event loop of a dialog the test body opens, so Drive can
  // answer while that call is still blocked.
  driver_ = new QTimer;
  auto* t = static_cast<QTimer*>(driver_);
  QObject::connect(t, &QTimer::timeout, [this] { Drive(); });
  t->start(25);
}

void ManagerTest::TearDown() {
  // Windows go while the timer still runs, so a dialog raised on closing can still be answered.
  CloseWindows();
  delete driver_;
  // Whatever service a test left running ends with it.
  TServiceControl ctl;
  // The check on pid matters: kill with 0 would signal the test's own process group, and with -1
  // every process it may signal.
  if (pid_t pid = ctl.ProcessId(); pid > 0) ::kill(pid, SIGKILL);
  fs::remove_all(tmp_);
  watchdog_.reset();
}

TManagerForm& ManagerTest::Open() {
  windows_ = std::make_unique<TManagerWindows>();
  // Borrowed from windows_, so the form and the returned reference are valid only until
  // CloseWindows.
  form_ = windows_->ManagerForm.get();
  form_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
  QTest::qWait(100);
  return *form_;
}

void ManagerTest::CloseWindows() {
  if (!windows_) return;
  form_->close();
  QTest::qWait(20);
  windows_.reset();
  form_ = nullptr;
}

// Queue steps before the action that opens the dialog. A step returns true once it has dealt with
// the widget and false to be offered it again on a later tick; forBoxes lets it take message
// boxes, which are otherwise answered automatically.
void ManagerTest::Then(std::function<bool(QWidget*)> step, bool forBoxes) {
  steps_.emplace_back(forBoxes, std::move(step));
}

void ManagerTest::ThenInput(const QString& text) {
  Then([text](QWidget* w) {
    auto* dlg = qobject_cast<QInputDialog*>(w);
    if (!dlg) return false;
    // A non-fatal check, so a wrong label is recorded and the dialog is still answered.
    EXPECT_EQ(dlg->labelText(), "Value:");
    dlg->setTextValue(text);
    dlg->accept();
    return true;
  });
}

void ManagerTest::ThenFileDialog(const QString& path) {
  Then([path](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return false;
    // The name box itself: selectFile leaves a focused box as it was.
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return false;
    name->setText(path);
    QPointer<QFileDialog> alive(dlg);
    // Called by name through the meta-object because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dlg, "accept");
    // Done once it closed; else offered again (and failed by the deadline).
    return !alive || !alive->isVisible();
  });
}

void ManagerTest::ThenPassword(const QString& password, const QString* confirm) {
  // A null confirm means both fields get the same text. The value is copied now, since the step
  // runs later, when the pointer may no longer be valid.
  const QString second = confirm ? *confirm : password;
  Then([password, second](QWidget* w) {
    auto* dlg = qobject_cast<TPasswordForm*>(w);
    if (!dlg) return false;
    EXPECT_EQ(dlg->PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg->ConfirmEdit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg->PasswordEdit->text().isEmpty());  // the stored secret is never shown
    dlg->PasswordEdit->setText(password);
    dlg->ConfirmEdit->setText(second);
    dlg->findChild<QPushButton*>("OkBtn")->click();
    if (dlg->isVisible()) dlg->reject();  // the two differ: the editor stays open until Cancel
    return true;
  });
}

// One tick looks at the topmost modal widget only. A plain dialog needs a queued step; a message
// box goes to the front step only if that step was queued for boxes, and is otherwise recorded and
// accepted while the step keeps its place.
void ManagerTest::Drive() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) {
    // Forgetting the old pointer makes the next dialog count as new even if it is allocated at the
    // same address.
    lastModal_ = nullptr;
    return;
  }
  if (w != lastModal_) {
    lastModal_ = w;
    lastProgress_ = Now();
  }
  auto* box = qobject_cast<QMessageBox*>(w);
  if (!steps_.empty() && (!box || steps_.front().first)) {
    // A step may open a nested dialog, so it leaves the queue before it runs.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    if (step.second(w)) {
      lastProgress_ = Now();
    } else {
      // Back to the front, so steps keep their order. The clock is not reset here, so repeated
      // refusals add up to DialogDeadline.
      steps_.push_front(std::move(step));
      if (Now() - lastProgress_ > DialogDeadline) Abandon(w);
    }
    return;
  }
  if (!box) {
    if (Now() - lastProgress_ > DialogDeadline) Abandon(w);
    return;
  }
  const char* kind = box->icon() == QMessageBox::Critical      ? "error"
                     : box->icon() == QMessageBox::Information ? "info"
                     : box->icon() == QMessageBox::Question    ? "confirm"
                                                               : "warning";
  // Recorded before the click, so the list keeps the order in which boxes appeared. The first one
  // is saved as "box-1".
  boxes_.push_back({kind, box->text().toStdString()});
  Shot(box, "box-" + std::to_string(boxes_.size()));
  for (QAbstractButton* b : box->buttons()) {
    auto role = box->buttonRole(b);
    if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
      b->click();
      // Leaves at once, because the click may have closed the box whose buttons are being walked.
      return;
    }
  }
  box->accept();
}

void ManagerTest::Abandon(QWidget* w) {
  ADD_FAILURE() << "the dialog \"" << w->windowTitle().toStdString() << "\" (" << w->metaObject()->className()
                << ") stayed open " << DialogDeadline << " s with no step to move it on (" << steps_.size()
                << " steps left); it is closed";
  // The remaining steps were meant for a sequence that is now broken; dropping them keeps them
  // from acting on later dialogs.
  steps_.clear();
  lastProgress_ = Now();
  if (auto* dlg = qobject_cast<QDialog*>(w))
    dlg->reject();
  else
    w->close();
}

void ManagerTest::SetReg(const std::string& name, const std::string& value) {
  TRegistry().WriteString(kDVRegistryKey, name, value);
}

std::string ManagerTest::Reg(const std::string& name, const std::string& def) {
  return TRegistry().ReadString(kDVRegistryKey, name, def);
}

void ManagerTest::RegisterFake() {
  std::string error;
  // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
  // for a fatal failure.
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", FakeServicePath(), error)) << error;
}

void ManagerTest::Shot(QWidget* w, const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = ShotDir() + "/" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "x") +
                     "-" + name + ".png";
  w->grab().save(QString::fromStdString(file));
}

QStringList ManagerTest::Opened() {
  // One entry per launch: "a\nb c\n" gives "a" and "b c", the empty piece after the last newline
  // being dropped.
  return QString::fromStdString(ReadFile(bin_ + "/opened.txt")).split('\n', Qt::SkipEmptyParts);
}

bool ManagerTest::WaitUntil(const std::function<bool()>& pred, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the time, so it is tried at least once even with zero seconds.
  // qWait keeps events running, so dialogs are still driven meanwhile.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(50);
  }
  return true;
}

int ManagerTest::RowOf(const std::string& name) {
  for (size_t i = 0; i < form_->PropList.size(); ++i)
    if (form_->PropList[i].Name == name) return static_cast<int>(i);
  ADD_FAILURE() << "no row " << name;
  // Callers use the result as a tree index, so a missing name still yields a number after the
  // failure is noted. This relies on PropList and the tree's top-level items having the same
  // order.
  return 0;
}

void ManagerTest::DoubleClickRow(const std::string& name) {
  QTreeWidgetItem* item = form_->PropertyListView->topLevelItem(RowOf(name));
  form_->PropertyListView->setCurrentItem(item);
  // The rectangle is in viewport coordinates, hence the clicks go to the viewport and not to the
  // tree widget.
  QRect r = form_->PropertyListView->visualItemRect(item);
  // A press first, as a user's first click: the view opens only the row
  // that was pressed.
  QTest::mouseClick(form_->PropertyListView->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(form_->PropertyListView->viewport(), Qt::LeftButton, {}, r.center());
}

QString ManagerTest::ShownValue(const std::string& name) {
  return form_->PropertyListView->topLevelItem(RowOf(name))->text(1);
}

void DesktopUserTest::SetUp() {
  ManagerTest::SetUp();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a user";
  // The process id keeps the names of simultaneous runs apart: process 4321 makes dv7t4321.
  user_ = "dv7t" + std::to_string(::getpid());
  home_ = tmp_ + "/home";
  fs::create_directories(home_ + "/Desktop");
  // getpwnam may reuse its buffer, so the group id is taken from this entry before the second
  // lookup below.
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  if (QProcess::execute("useradd", {"-M", "-N", "-g", QString::number(nobody->pw_gid), "-d",
                                    QString::fromStdString(home_), "-s", "/usr/sbin/nologin",
                                    QString::fromStdString(user_)}) != 0)
    GTEST_SKIP() << "useradd cannot make the user " << user_;
  const passwd* pw = ::getpwnam(user_.c_str());
  ASSERT_NE(pw, nullptr);
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
  // The directories were made by root; the empty entry stands for the home itself.
  for (const char* dir : {"", "/Desktop"}) ASSERT_EQ(::chown((home_ + dir).c_str(), uid_, gid_), 0);
  ::setenv("SUDO_USER", user_.c_str(), 1);
  ::unsetenv("XDG_DESKTOP_DIR");  // the user's own, as sudo gives it
}

void DesktopUserTest::TearDown() {
  // uid_ is assigned only after useradd has succeeded, so a skipped setup has no account to
  // delete.
  if (uid_ != 0) QProcess::execute("userdel", {QString::fromStdString(user_)});
  ManagerTest::TearDown();
}

uid_t OwnerOf(const std::string& Path) {
  struct stat st {};
  // lstat reports the owner of a symbolic link itself, not of its target. Failure gives the
  // largest uid_t, which cannot be confused with root's 0.
  return ::lstat(Path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// What every manager window test needs: its own registry root, data folder
// and free loopback ports; the ten windows; a driver that answers each modal
// dialog as it opens (a scripted step, else OK) and records every message
// box's kind and text; screenshots; and a stub xdg-open on PATH that records
// every URL and folder opened.
//
// Nothing here waits on focus or timing: a step acts on the dialog's state
// and answers false until that state is there (it is offered the dialog
// again on the next tick). A modal dialog that no step or box rule has moved
// on for DialogDeadline seconds fails the test with a message and is
// rejected, and a test still running after TestDeadline seconds ends the
// program with its name: a broken step never hangs the suite.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "manager/manager_form.h"
#include "manager/manager_windows.h"

struct TRecordedBox {
  std::string Kind;  // "error", "info", "confirm", "warning"
  std::string Text;
};

// Finds a child by objectName, failing the test when it is missing.
template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest();
  ~ManagerTest() override;
  void SetUp() override;
  void TearDown() override;

  // The windows, created and the main one shown (settings loaded).
  TManagerForm& Open();
  void CloseWindows();

  // A step for the next modal dialog that is not a message box (or, with
  // forBoxes, for the next one of any kind). It answers false when the dialog
  // is not yet its own (it is offered the next one again).
  void Then(std::function<bool(QWidget*)> step, bool forBoxes = false);
  // Steps for an input box: type Text and OK; or Cancel.
  void ThenInput(const QString& text);
  // Types Path into the file dialog's name box (whatever has the focus) and
  // accepts; done once the dialog has closed.
  void ThenFileDialog(const QString& path);
  // Types Password into both boxes of the secret editor (Confirm into the
  // second when given) and presses OK.
  void ThenPassword(const QString& password, const QString* confirm = nullptr);

  void SetReg(const std::string& name, const std::string& value);
  std::string Reg(const std::string& name, const std::string& def = "<none>");
  // Registers the fake service as the service (its record written directly).
  void RegisterFake();
  void Shot(QWidget* w, const std::string& name);
  // Lines the stub xdg-open has recorded.
  QStringList Opened();
  // Waits (processing events) until pred holds, up to seconds.
  bool WaitUntil(const std::function<bool()>& pred, double seconds = 30);
  int RowOf(const std::string& name);
  void DoubleClickRow(const std::string& name);
  QString ShownValue(const std::string& name);

  std::string tmp_, reg_, data_, bin_;
  int ports_[4] = {};
  std::unique_ptr<TManagerWindows> windows_;
  TManagerForm* form_ = nullptr;
  std::vector<TRecordedBox> boxes_;
  double DialogDeadline = 30;
  static constexpr int TestDeadline = 420;

 private:
  void Drive();
  // Fails the test for a dialog nothing moved on, and closes it.
  void Abandon(QWidget* w);
  std::deque<std::pair<bool, std::function<bool(QWidget*)>>> steps_;
  QObject* driver_ = nullptr;
  // The modal dialog last seen and when it last moved on.
  QWidget* lastModal_ = nullptr;
  double lastProgress_ = 0;
  struct TWatchdog;
  std::unique_ptr<TWatchdog> watchdog_;
};

// A desktop user of the test's own, for what the manager writes for the user
// who started it through sudo (root only, else skipped): a throwaway account
// whose home (with its Desktop) lies in the test's folder, named in
// SUDO_USER, removed again at the end.
class DesktopUserTest : public ManagerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string user_, home_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The uid owning Path (-1 when it cannot be read).
uid_t OwnerOf(const std::string& Path);

std::string FakeServicePath();
// The real DVService beside the tests.
std::string ServiceProgram();
// A Python program that holds the flock of the file in argv[1] for a minute,
// as a running DVService holds its data folder's lock.
inline constexpr const char* kHoldLock =
    "import fcntl,sys,time\nf=open(sys.argv[1],'a')\nfcntl.flock(f,fcntl.LOCK_EX)\ntime.sleep(60)\n";
std::string ShotDir();
int FreePort();
std::string ReadFile(const std::string& path);

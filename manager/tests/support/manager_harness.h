// What every manager window test needs: its own registry root, data folder
// and free loopback ports; the ten windows; a driver that answers each modal
// dialog as it opens (a scripted step, else OK) and records every message
// box's kind and text; screenshots; and a stub xdg-open on PATH that records
// every URL and folder opened.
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
  void ThenFileDialog(const QString& path);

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

 private:
  void Drive();
  std::deque<std::pair<bool, std::function<bool(QWidget*)>>> steps_;
  QObject* driver_ = nullptr;
};

std::string FakeServicePath();
std::string ShotDir();
int FreePort();
std::string ReadFile(const std::string& path);

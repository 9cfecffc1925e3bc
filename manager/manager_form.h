// DVManager's main window: the service buttons and the wait for the service,
// the settings list with its editors, and the bottom row (help, firewall,
// router, shortcut, data folder, error log, import, export).
//
// There are no threads. A wait for the service sleeps 100 ms, lets the window
// process its pending events and reads the state again, with no time limit:
// it ends when the state arrives, when Refresh or the same button clears
// ServiceWaiting, or when the window is closed. Waits may nest (a button
// pressed during a wait runs its own); the window is never deleted while one
// is on the stack, and a close asked for during a wait takes effect once the
// outermost wait has returned.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/manager_settings.h"
#include "platform/service/service_backend.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
struct TManagerWindows;

// The status line's words for the state codes 0..5.
extern const char* const kServiceStateWords[6];

class TManagerForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TManagerForm(TManagerWindows& Windows);
  ~TManagerForm() override;

  // The service state code 0..5.
  int GetServiceState() const;
  // Sets the buttons, the list and the status line to State; answers it.
  int UpdateServiceStatus(int State);
  int UpdateServiceStatus() { return UpdateServiceStatus(GetServiceState()); }
  pid_t GetServiceProcessId() const;
  // A DVService that holds the data folder and is not our service's process
  // (started outside the manager), 0 when none.
  pid_t OutsideServiceProcessId() const;
  bool KillServiceProcess(pid_t Pid) const;
  // Writes a link to URL at Path; answers the error text ("" on success).
  std::string CreateUrlShortcut(const std::string& Path, const std::string& URL) const;
  void ShowButtonHelp(int Button);
  // Whether an opener started by Launch, Help or Data Folder still runs.
  bool OpenerRunning() const { return !openers_.empty(); }

  bool ServiceWaiting = false;
  TPropList PropList;
  std::string DataFolder;

  // The service buttons, by their help numbers 0..6.
  QPushButton* ServiceButtons[7] = {};
  QPushButton* ServiceRegisterBtn;
  QPushButton* ServiceStartBtn;
  QPushButton* LaunchBtn;
  QPushButton* ServiceStopBtn;
  QPushButton* ServiceForceCloseBtn;
  QPushButton* ServiceUnregisterBtn;
  QPushButton* StatusRefreshBtn;
  QPlainTextEdit* ButtonHelp;
  QTreeWidget* PropertyListView;
  QPlainTextEdit* PropertyHelp;
  QLabel* StatusPanel;
  // Under the list once a setting changed: the service reads it at its next start.
  QLabel* SettingsNote;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FirstShown();
  void ShowSettings();
  void RepaintList();
  void SelectRow(int Row);
  void EditRow(int Row);
  // Stores an accepted value: in PropList, in the store, on screen.
  void Accept(TPropRec& Prop, const std::string& Value);
  // After a change: the note, and when a service runs, the word that it
  // reads the change at its next start (a Restart offered for ours).
  void SettingsChanged();
  // The wait (above). Condition: true while the wait must go on.
  void WaitWhile(const std::function<bool(int)>& Condition);

  void RegisterClick();
  void StartClick();
  void StopClick();
  void ForceCloseClick();
  void UnregisterClick();
  void RefreshClick();
  void LaunchClick();
  void HelpClick();
  void FirewallClick();
  void RouterClick();
  void ShortcutClick();
  void DataFolderClick();
  void ErrorLogClick();
  void ImportClick();
  void ExportClick();

  // The first steps of the service buttons: a press during a wait only
  // ends it; Register and Unregister need administrator rights.
  bool EndsAWait();
  bool RefusedWithoutRights();
  // Start and Stop: false, with the error shown, when the service manager
  // cannot be read or the service is not registered.
  bool ServiceReachable();
  std::string ServiceProgramPath() const;
  bool Administrator() const;
  void ErrorBox(const QString& Text);
  void InfoBox(const QString& Text);
  // Opens a URL or folder with the desktop's opener (as the desktop's user
  // when run through sudo) and returns; FailureText is shown when the opener
  // cannot run or, whenever it ends, fails.
  void OpenWithDesktop(const QString& Target, const QString& FailureText);
  // Without root: a process of the service program beside us, 0 when none.
  pid_t RecordlessServiceProcessId() const;

  TManagerWindows& windows_;
  std::unique_ptr<TServiceBackend> service_;
  QStringList localAddresses_;
  bool shownOnce_ = false;
  bool settingsLoaded_ = false;
  int waitDepth_ = 0;
  bool closeAfterWait_ = false;
  bool stopAsked_ = false;
  std::chrono::steady_clock::time_point stopAskedAt_{};
  // Since when the service has read "starting" without a break.
  std::optional<std::chrono::steady_clock::time_point> startingSince_;
  // While the settings note shows: the service's process when the change was
  // made (0 for none); a later process has read the change.
  std::optional<pid_t> notePid_;
  // Openers still running.
  std::vector<pid_t> openers_;
};

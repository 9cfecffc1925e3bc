/*
 * Runs the manager's main window, which controls the service and edits its settings.
 * GetServiceState reads the state, and UpdateServiceStatus turns it into enabled buttons and a
 * status line. A service button sends its request and then sits in WaitWhile, which keeps handling
 * events until the state changes or ServiceWaiting is cleared, so other handlers can run inside a
 * wait. Settings are loaded once after the first show, and only with root; PropList and the rows
 * of the list share their indexes from then on. An edit is written to the store first, then to
 * PropList, and may end in a restart of the service.
 */
#include "manager/manager_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

#include "manager/manager_dialogs.h"
#include "manager/manager_user_files.h"
#include "manager/manager_windows.h"
#include "platform/host/local_addresses.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/shell/desktop_opener.h"
#include "platform/shell/special_folders.h"

namespace fs = std::filesystem;

// Indexed by the state number, so the order must follow the sc constants. UpdateServiceStatus
// folds a number outside 0 to 5 into entry 0 before it looks here.
const char* const kServiceStateWords[6] = {"in an unknown state", "not registered", "not running",
                                           "starting",            "running",        "stopping"};

namespace {

constexpr const char* kCaption = "Dorvik Service Manager";
constexpr const char* kVersion = "7.19";
constexpr int kClientWidth = 664, kClientHeight = 502;
constexpr const char* kDescription = "Poker server software from Quennel";
// The help page: the README installed beside the program.
constexpr const char* kHelpFile = "README.md";

// Indexed by the helpIndex property, which is the position in the constructor's table of service
// buttons: the two must be kept in the same order.
const char* const kButtonHelp[7] = {
    "Register Service - This button registers the poker service with the Windows Services Manager, allowing it to "
    "start automatically when the computer boots up (or manually with the Start Service button).",
    "Start Service - This button starts the poker service, allowing you to access the Admin Console. The property "
    "editor on the right is disabled while the service is running.",
    "Launch Admin Console - This button launches the Admin Console in your default browser (with the URL set to "
    "your admin path on localhost) where you can login using the Administrator password. Click Error Log button if "
    "launch fails.",
    "Stop Service - This button stops the poker service, preventing both admin and player logins.",
    "Force Close Service - This button terminates the poker service in the event where a normal stop fails due to "
    "an internal error.",
    "Unregister Service - This button unregisters the poker service from the Windows Services Manager, thus "
    "preventing it from automatically starting on the next boot up.",
    "Refresh Status - This button fetches the current status of the poker service and reports it on the status "
    "line at the bottom of the window.",
};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A stop asked for and not done after this long: Force Close is offered even
// while the service still reads "running" (it ignores the stop).
constexpr auto kStopGrace = std::chrono::seconds(5);
// A service still "starting" after this long hangs in its start: Force Close
// is offered.
constexpr auto kStartGrace = std::chrono::seconds(10);
// How often a running opener is asked whether it has ended.
constexpr int kOpenerPollMs = 100;

// The pid holding a lock on the data folder's lock file or on the folder
// itself, 0 when none: a DVService runs on that folder. Read from
// /proc/locks, never by taking the lock (a probe could make a starting
// service fail its own lock).
pid_t DataFolderLockHolder(const std::string& DataFolder) {
  // DataFolder must end in a slash, as the file name is appended to it directly. It is empty until
  // the settings are loaded, and the answer is then 0.
  struct stat file {}, folder {};
  if (DataFolder.empty() || ::stat(DataFolder.c_str(), &folder) != 0) return 0;
  // With no lock file there, both comparisons below are made against the folder.
  if (::stat((DataFolder + "DVService.lock").c_str(), &file) != 0) file = folder;
  // An inode number is unique only within its file system, so the device has to match too.
  auto held = [](const struct stat& st, unsigned maj, unsigned min, unsigned long long ino) {
    return ino == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev);
  };
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream in(line);
    std::string n, kind, mode, rw, dev;
    long pid = 0;
    in >> n >> kind;
    // A request still waiting for a lock has "->" before its kind, which shifts the later fields
    // by one.
    if (kind == "->") in >> kind;
    in >> mode >> rw >> pid >> dev;
    // Only flock locks count, and a pid of 0 or less names no process that could be reported.
    if (kind != "FLOCK" || pid <= 0) continue;
    // The last field is major:minor:inode. "08:01:5678" splits at the last colon into inode 5678
    // and "08:01", which is split again below.
    const size_t c2 = dev.rfind(':');
    if (c2 == std::string::npos) continue;
    const unsigned long long ino = std::strtoull(dev.c_str() + c2 + 1, nullptr, 10);
    const std::string majmin = dev.substr(0, c2);
    const size_t c1 = majmin.find(':');
    if (c1 == std::string::npos) continue;
    // Major and minor are written in hexadecimal, the inode in decimal: "fd:10" is major 253,
    // minor 16. Read as decimal, such a device would never match.
    const unsigned maj = std::strtoul(majmin.c_str(), nullptr, 16), min = std::strtoul(majmin.c_str() + c1 + 1, nullptr, 16);
    if (held(file, maj, min, ino) || held(folder, maj, min, ino)) return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace

// Builds the controls and restores the size, but loads no settings: that waits for FirstShown.
// Only a reference to Windows is kept, so it must outlive this form.
TManagerForm::TManagerForm(TManagerWindows& Windows) : windows_(Windows), service_(MakeServiceBackend()) {
  setObjectName("ManagerForm");
  setWindowTitle(QString(kCaption) + " " + kVersion);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  auto* groups = new QHBoxLayout;
  outer->addLayout(groups, 1);

  auto* serviceGroup = new QGroupBox("Service Module", central);
  serviceGroup->setObjectName("ServiceGroup");
  auto* left = new QVBoxLayout(serviceGroup);
  // Ties a button's object name and caption to the member that will point to it and the method its
  // click runs. A button's place in the table is also its index in kButtonHelp and ServiceButtons.
  struct TButtonDef {
    const char* name;
    const char* text;
    QPushButton** field;
    void (TManagerForm::*click)();
  };
  const TButtonDef defs[7] = {
      {"ServiceRegisterBtn", "Register Service", &ServiceRegisterBtn, &TManagerForm::RegisterClick},
      {"ServiceStartBtn", "Start Service", &ServiceStartBtn, &TManagerForm::StartClick},
      {"LaunchBtn", "Launch Admin Console", &LaunchBtn, &TManagerForm::LaunchClick},
      {"ServiceStopBtn", "Stop Service", &ServiceStopBtn, &TManagerForm::StopClick},
      {"ServiceForceCloseBtn", "Force Close Service", &ServiceForceCloseBtn, &TManagerForm::ForceCloseClick},
      {"ServiceUnregisterBtn", "Unregister Service", &ServiceUnregisterBtn, &TManagerForm::UnregisterClick},
      {"StatusRefreshBtn", "Refresh Status", &StatusRefreshBtn, &TManagerForm::RefreshClick},
  };
  for (int i = 0; i < 7; ++i) {
    // Each button sits on a panel of its own that shows the same help.
    auto* panel = new QWidget(serviceGroup);
    // "ServiceStartBtn" gives its panel the name "ServiceStartPanel".
    panel->setObjectName(QString(defs[i].name).replace("Btn", "Panel"));
    panel->setProperty("helpIndex", i);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(4, 2, 4, 2);
    auto* b = new QPushButton(defs[i].text, panel);
    b->setObjectName(defs[i].name);
    b->setProperty("helpIndex", i);
    pl->addWidget(b);
    left->addWidget(panel);
    panel->installEventFilter(this);
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, defs[i].click);
    *defs[i].field = b;
    ServiceButtons[i] = b;
  }
  ButtonHelp = new QPlainTextEdit(serviceGroup);
  ButtonHelp->setObjectName("ButtonHelp");
  ButtonHelp->setReadOnly(true);
  left->addWidget(ButtonHelp, 1);
  groups->addWidget(serviceGroup, 0);

  auto* settingsGroup = new QGroupBox("Manager Settings (double-click to edit)", central);
  settingsGroup->setObjectName("SettingsGroup");
  auto* right = new QVBoxLayout(settingsGroup);
  PropertyListView = new QTreeWidget(settingsGroup);
  PropertyListView->setObjectName("PropertyListView");
  PropertyListView->setHeaderLabels({"Property", "Value"});
  PropertyListView->setRootIsDecorated(false);
  PropertyListView->setColumnWidth(0, 150);
  PropertyListView->header()->setStretchLastSection(true);
  right->addWidget(PropertyListView, 3);
  SettingsNote = new QLabel(settingsGroup);
  SettingsNote->setObjectName("SettingsNote");
  SettingsNote->setWordWrap(true);
  SettingsNote->hide();
  right->addWidget(SettingsNote);
  PropertyHelp = new QPlainTextEdit(settingsGroup);
  PropertyHelp->setObjectName("PropertyHelp");
  PropertyHelp->setReadOnly(true);
  right->addWidget(PropertyHelp, 1);
  groups->addWidget(settingsGroup, 1);
  // The item is null when the list is cleared; row -1 then empties the help text. Otherwise the
  // row number serves directly as the index into PropList.
  connect(PropertyListView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { SelectRow(item ? PropertyListView->indexOfTopLevelItem(item) : -1); });
  connect(PropertyListView, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { EditRow(PropertyListView->indexOfTopLevelItem(item)); });

  auto* bottom = new QHBoxLayout;
  struct TBottomDef {
    const char* name;
    const char* text;
    const char* hint;
    void (TManagerForm::*click)();
  };
  const TBottomDef bottoms[8] = {
      {"HelpBtn", "Help", "Display help file", &TManagerForm::HelpClick},
      {"FirewallBtn", "Windows Firewall", "Add poker server to Windows Firewall exception list",
       &TManagerForm::FirewallClick},
      {"RouterBtn", "Router Firewall", "Open HTTP and WS ports in local router", &TManagerForm::RouterClick},
      {"ShortcutBtn", "Admin Shortcut", "Create or update shortcut icon on desktop to launch admin console",
       &TManagerForm::ShortcutClick},
      {"DataFolderBtn", "Data Folder", "Display data folder", &TManagerForm::DataFolderClick},
      {"ErrorLogBtn", "Error Log", "Show today's error log", &TManagerForm::ErrorLogClick},
      {"ImportBtn", "Import", "Import manager settings from file", &TManagerForm::ImportClick},
      {"ExportBtn", "Export", "Export manager settings to file", &TManagerForm::ExportClick},
  };
  // Eight captions share the designed width: a tighter padding, and each
  // button kept at least as wide as its caption.
  bottom->setSpacing(4);
  for (const auto& d : bottoms) {
    auto* b = new QPushButton(d.text, central);
    b->setObjectName(d.name);
    b->setToolTip(d.hint);
    b->setStyleSheet("QPushButton { padding: 4px 5px; }");
    // The style's padding takes 5 pixels on each side, 10 of the 12 added here, so a caption 60
    // pixels wide gets a button of at least 72.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
    connect(b, &QPushButton::clicked, this, d.click);
    bottom->addWidget(b);
  }
  outer->addLayout(bottom);
  setCentralWidget(central);

  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName("StatusPanel");
  statusBar()->addWidget(StatusPanel, 1);

  // Read once, so an address the machine gains later is not offered until the manager is started
  // again. Loopback is left out because EditRow lists it itself.
  for (const auto& a : LocalIPv4Addresses())
    if (a != "127.0.0.1") localAddresses_ << Q(a);

  // The designed size, then the one saved at the last close.
  setMinimumSize(680, 540);
  resize(kClientWidth, kClientHeight);
  TRegistry reg;
  // A missing or non-numeric entry reads as 0, and a size that is not positive keeps the one set
  // above. Width and height are judged separately.
  int w = std::atoi(reg.ReadString(kDVRegistryKey, "ManagerWidth", "0").c_str());
  int h = std::atoi(reg.ReadString(kDVRegistryKey, "ManagerHeight", "0").c_str());
  resize(w > 0 ? w : width(), h > 0 ? h : height());
}

// Openers still running when the window goes have lost the timer that polled them, so they are
// released here.
TManagerForm::~TManagerForm() {
  for (const pid_t pid : openers_) ForgetDesktopOpener(pid);
}

bool TManagerForm::Administrator() const { return ::geteuid() == 0; }

// The service program is expected in the manager's own folder. Registering, unregistering, the
// process search and the firewall rule all take the path from here.
std::string TManagerForm::ServiceProgramPath() const {
  return (fs::path(ProgramFilePath()).parent_path() / "DVService").string();
}

void TManagerForm::ErrorBox(const QString& Text) { QMessageBox::critical(this, kCaption, Text); }
void TManagerForm::InfoBox(const QString& Text) { QMessageBox::information(this, kCaption, Text); }

// Starts the opener and returns at once. FailureText may therefore appear twice removed from the
// click: now if no process started, or later when the poll learns that the opener failed.
void TManagerForm::OpenWithDesktop(const QString& Target, const QString& FailureText) {
  std::string error;
  const pid_t pid = StartDesktopOpener(S(Target), error);
  if (pid <= 0) {
    ErrorBox(FailureText);
    return;
  }
  // Its exit code tells whether anything opened, however long it takes (a
  // browser may stay in the foreground): asked for between the window's
  // events, so the window goes on taking input meanwhile.
  openers_.push_back(pid);
  auto* poll = new QTimer(this);
  // The captures are copies because this runs long after OpenWithDesktop has returned.
  connect(poll, &QTimer::timeout, this, [this, poll, pid, FailureText] {
    std::string error;
    const int r = PollDesktopOpener(pid, error);
    // 1 means still running, -1 failed; another result ends the polling without a message.
    if (r == 1) return;
    // Stopped before the error box opens: the box runs its own event loop, in which the timer
    // would otherwise fire again for a pid already done with.
    poll->stop();
    poll->deleteLater();
    std::erase(openers_, pid);
    if (r == -1) ErrorBox(FailureText);
  });
  poll->start(kOpenerPollMs);
}

// --- Service state -----------------------------------------------------------

int TManagerForm::GetServiceState() const {
  const int state = service_->State();
  // Without root the record cannot be read, but a running service is still
  // seen by its process.
  if (state == scUnknown && !Administrator() && RecordlessServiceProcessId() > 0) return scRunning;
  return state;
}

// Finds the service by its program file instead of its record, for use when the record cannot be
// read.
pid_t TManagerForm::RecordlessServiceProcessId() const { return FindProgramProcess(ServiceProgramPath()); }

// The holder of the data folder's lock, unless it is the process the service record names. 0 means
// that nobody holds it, that our own service does, or that the folder is not known yet.
pid_t TManagerForm::OutsideServiceProcessId() const {
  const pid_t holder = DataFolderLockHolder(DataFolder);
  return holder > 0 && holder != GetServiceProcessId() ? holder : 0;
}

pid_t TManagerForm::GetServiceProcessId() const { return service_->ProcessId(); }

// The pid is compared with the recorded one again just before the kill. If the service has ended
// or been replaced since the caller read Pid, nothing is killed and the answer is false.
bool TManagerForm::KillServiceProcess(pid_t Pid) const {
  std::string error;
  return Pid > 0 && Pid == service_->ProcessId() && service_->Kill(error);
}

// Brings buttons, list and status line in step with State and returns it, so that WaitWhile can
// test it. The overdue checks depend on being called again: a grace period that has run out shows
// only at the next refresh.
int TManagerForm::UpdateServiceStatus(int State) {
  if (State < 0 || State > 5) State = 0;
  const auto now = std::chrono::steady_clock::now();
  // The list's enabled state doubles as the permission to change settings: EditRow and ImportClick
  // test it rather than the service state.
  PropertyListView->setEnabled(State != scRunning);
  PropertyHelp->setEnabled(State != scRunning);
  const pid_t pid = GetServiceProcessId();
  // A stop that was asked for and is overdue while the process lives (the
  // service ignores it and still reads "running") may be forced too, and so
  // may a start that hangs.
  if (State == scStopped || State == scNotRegistered) stopAsked_ = false;
  // Asked at second 0, a stop makes Force Close available at the first refresh from second 5 on,
  // provided the process still lives.
  const bool stopOverdue = stopAsked_ && now - stopAskedAt_ >= kStopGrace && pid > 0;
  // The clock starts at the first refresh that sees "starting", not at the service's real start,
  // and is dropped as soon as another state is seen, so the next start is timed afresh.
  if (State != scStarting)
    startingSince_.reset();
  else if (!startingSince_)
    startingSince_ = now;
  const bool startOverdue = startingSince_ && now - *startingSince_ >= kStartGrace && pid > 0;
  // The change is read once a service process other than the one that ran
  // when it was made is up.
  if (notePid_ && State == scRunning && pid > 0 && pid != *notePid_) {
    notePid_.reset();
    SettingsNote->hide();
  }
  // A DVService started outside the manager holds the data folder: starting
  // ours beside it would only fail on the folder's lock.
  const pid_t outside = State == scRunning || State == scStarting ? 0 : OutsideServiceProcessId();
  ServiceRegisterBtn->setEnabled(State == scNotRegistered);
  ServiceStartBtn->setEnabled(State == scStopped && outside == 0);
  ServiceUnregisterBtn->setEnabled(State == scStopped);
  LaunchBtn->setEnabled(State == scRunning);
  ServiceStopBtn->setEnabled(State == scRunning);
  ServiceForceCloseBtn->setEnabled(State == scStopping || stopOverdue || startOverdue);
  QString status = QString("Poker service is ") + kServiceStateWords[State];
  if (outside > 0) status += QString("; DVService pid %1 runs outside the manager").arg(outside);
  if (!Administrator() && State == scUnknown) {
    status = "Poker service is not running, or not registered: its record cannot be read without root";
  } else if (!Administrator() && State == scRunning && pid <= 0) {
    status += QString(" (DVService pid %1); its record cannot be read without root").arg(RecordlessServiceProcessId());
  } else if (State == scStopped) {
    // Asked for only in the stopped state, so the reason for an old failure does not stand beside
    // a service that runs.
    const std::string failed = TServiceControl().StartError();
    if (!failed.empty()) status += Q("; its last start failed: " + failed);
  }
  StatusPanel->setText(status);
  StatusPanel->setToolTip(outside > 0 ? QString("A DVService started outside the manager (pid %1) holds this data "
                                                "folder: stop it there before starting the service here.")
                                            .arg(outside)
                                      : QString());
  return State;
}

void TManagerForm::ShowButtonHelp(int Button) {
  ButtonHelp->setPlainText(Button >= 0 && Button < 7 ? kButtonHelp[Button] : "");
}

// Watches the service buttons and their panels, told apart by the helpIndex property; objects
// without it pass through. The event always goes on to the base class, so hovering and focus work
// as usual.
bool TManagerForm::eventFilter(QObject* watched, QEvent* e) {
  QVariant index = watched->property("helpIndex");
  if (index.isValid()) {
    switch (e->type()) {
      case QEvent::Enter:
      case QEvent::FocusIn: ShowButtonHelp(index.toInt()); break;
      case QEvent::Leave:
      case QEvent::FocusOut: ShowButtonHelp(-1); break;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// Blocks its caller but not the window: every 100 ms it handles pending events and refreshes the
// status. It has no time limit; it ends when Condition turns false or when a handler run by
// processEvents clears ServiceWaiting. The first test comes after one pause, so Condition is
// checked at least once. Callers must expect clicks, and even another wait, to have happened
// before it returns.
void TManagerForm::WaitWhile(const std::function<bool(int)>& Condition) {
  ServiceWaiting = true;
  ++waitDepth_;
  for (;;) {
    QThread::msleep(100);
    QApplication::processEvents();
    int state = UpdateServiceStatus();
    if (!ServiceWaiting || !Condition(state)) break;
  }
  // Waits can nest, as when Force Close is pressed during a stop. Clearing the one shared flag
  // here makes the outer wait end at its next test too.
  ServiceWaiting = false;
  // Only the outermost wait may carry out a close that closeEvent put off, and it does so through
  // the event loop, once the calling handler has returned.
  if (--waitDepth_ == 0 && closeAfterWait_) QTimer::singleShot(0, this, &QWidget::close);
}

// --- Start and close ---------------------------------------------------------

void TManagerForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  UpdateServiceStatus();
  if (!shownOnce_) {
    // A window can be shown more than once, but the first load must run once. The timer lets the
    // show finish before FirstShown can open a message box.
    shownOnce_ = true;
    QTimer::singleShot(0, this, &TManagerForm::FirstShown);
  }
}

// Without root it stops after the message: the settings are not loaded, and PropList and
// DataFolder stay empty.
void TManagerForm::FirstShown() {
  if (!Administrator()) {
    ErrorBox("This program requires administrator rights. Relaunch it as root (for example: sudo -E DVManager).");
    return;
  }
  ShowSettings();
  // Now that the data folder is known, a DVService running on it outside
  // the manager shows at once.
  UpdateServiceStatus();
}

void TManagerForm::ShowSettings() {
  if (settingsLoaded_) return;
  ServiceWaiting = false;
  try {
    LoadManagerSettings(PropList, DataFolder);
  } catch (const std::exception& e) {
    ErrorBox(e.what());
    return;
  }
  // Set only after a successful load, so a failed one does not count as done.
  settingsLoaded_ = true;
  PropertyListView->clear();
  for (const auto& p : PropList) {
    auto* item = new QTreeWidgetItem(PropertyListView);
    item->setText(0, Q(p.PropName));
  }
  RepaintList();
  // Selecting the first row also fills the help box, through the currentItemChanged connection to
  // SelectRow.
  if (!PropList.empty()) PropertyListView->setCurrentItem(PropertyListView->topLevelItem(0));
}

// Rewrites only the value column, and stops at the shorter of list and PropList, so it does
// nothing before the settings are loaded.
void TManagerForm::RepaintList() {
  std::vector<std::string> local;
  for (const auto& a : localAddresses_) local.push_back(S(a));
  for (int i = 0; i < PropertyListView->topLevelItemCount() && i < static_cast<int>(PropList.size()); ++i)
    PropertyListView->topLevelItem(i)->setText(1, Q(DisplayValue(PropList[i], local)));
}

void TManagerForm::SelectRow(int Row) {
  if (Row < 0 || Row >= static_cast<int>(PropList.size())) {
    PropertyHelp->clear();
    return;
  }
  PropertyHelp->setPlainText(Q(PropList[Row].PropName + " - " + PropList[Row].Help));
}

void TManagerForm::closeEvent(QCloseEvent* e) {
  if (Administrator()) {
    try {
      // Saved only with root, and a failed write is swallowed: a lost window size must not keep
      // the window from closing.
      WriteSetting("ManagerWidth", std::to_string(width()));
      WriteSetting("ManagerHeight", std::to_string(height()));
    } catch (...) {
    }
  }
  ServiceWaiting = false;
  if (waitDepth_ > 0) {
    // The wait's loop is still on the stack: close once it has returned.
    closeAfterWait_ = true;
    e->ignore();
    return;
  }
  e->accept();
}

// --- Editors -----------------------------------------------------------------

void TManagerForm::Accept(TPropRec& Prop, const std::string& Value) {
  // The store comes first: if the write throws, PropList and the list keep the old value and no
  // restart is offered.
  try {
    WriteSetting(Prop.Name, Value);
  } catch (const std::exception& e) {
    ErrorBox(e.what());
    return;
  }
  Prop.Value = Value;
  RepaintList();
  SettingsChanged();
}

void TManagerForm::SettingsChanged() {
  SettingsNote->setText("The service reads the settings at its next start.");
  SettingsNote->show();
  // Holds 0 when no service runs, so the first one to come up hides the note. If pid 1200 runs
  // now, the note stays until a running service has another pid.
  notePid_ = GetServiceProcessId();
  if (const pid_t outside = OutsideServiceProcessId(); outside > 0) {
    InfoBox(QString("DVService (pid %1), started outside the manager, reads this setting at its next start: "
                    "restart it to apply the change.")
                .arg(outside));
    return;
  }
  if (GetServiceProcessId() <= 0) return;
  if (QMessageBox::question(this, kCaption,
                            "The poker service reads this setting at its next start. Restart the service now?",
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Noted before the stop, because the wait further down compares against it.
  const pid_t old = GetServiceProcessId();
  StopClick();
  // The stop may have failed or its wait been ended early; starting is then left to the user.
  if (GetServiceState() != scStopped) return;
  // "Not running" is written a moment before the process is gone: start once it is.
  WaitWhile([this, old](int) { return GetServiceProcessId() == old; });
  StartClick();
}

// Chooses the editor by the setting's internal name. The editors answer false on Cancel, and then
// nothing is written; an accepted value goes through Accept.
void TManagerForm::EditRow(int Row) {
  if (Row < 0 || Row >= static_cast<int>(PropList.size()) || !PropertyListView->isEnabled()) return;
  TPropRec& p = PropList[Row];
  const QString caption = Q(p.PropName);
  const std::string& n = p.Name;
  // Answers false on Cancel. An empty text confirmed with OK still counts as an answer and goes on
  // to the checks.
  auto input = [&](const std::string& start, std::string& out) {
    bool ok = false;
    QString text = QInputDialog::getText(this, caption, "Value:", QLineEdit::Normal, Q(start), &ok);
    out = S(text);
    return ok;
  };
  std::string value;
  // Secrets: typed twice in password boxes; the stored one is never shown.
  auto secret = [&](std::string& out) {
    TPasswordForm form(this);
    QString text;
    if (!form.Edit(caption, text)) return false;
    out = S(text);
    return true;
  };
  if (n == "AdminHash") {
    // The hash is stored, not the password. An empty entry is stored as empty text rather than as
    // the hash of an empty password.
    if (secret(value)) Accept(p, value.empty() ? "" : MakeAdminHash(value));
  } else if (n == "AdminPath" || n == "AdminTimeout" || n == "HTTPPort" || n == "WSPort" || n == "HTTPSPort" ||
             n == "WSSPort") {
    if (!input(p.Value, value)) return;
    std::string error = n == "AdminPath" ? CheckAdminPath(value)
                        : n == "AdminTimeout" ? CheckAdminTimeout(value)
                                              : CheckPort(value);
    if (!error.empty())
      ErrorBox(Q(error));
    else
      Accept(p, value);
  } else if (n == "SSLPassword") {
    if (secret(value)) Accept(p, value);
  } else if (n == "AdminWhitelist") {
    // Stored as "a, b" but edited one per line: the replacement here and the one after the edit
    // are inverses. Trimming first keeps a final line break from becoming a trailing ", ".
    QString text = Q(p.Value).replace(", ", "\n");
    if (windows_.ListForm->Edit(caption, text)) Accept(p, S(text.trimmed().replace("\n", ", ")));
  } else if (n == "SSL" || n == "SSLRedirect") {
    bool yes = QString::fromStdString(p.Value).toLower() == "yes";
    if (windows_.BoolForm->Ask(caption, yes)) Accept(p, yes ? "Yes" : "No");
  } else if (n == "SSLKey" || n == "SSLCert" || n == "SSLRoot") {
    QString path = Q(p.Value);
    if (windows_.BrowseForm->Edit(caption, path)) Accept(p, S(path));
  } else if (n == "LocalIP") {
    QStringList items{"All", "127.0.0.1"};
    items << localAddresses_;
    QStringList checked = Q(p.Value).split(", "), result;
    if (!windows_.PickForm->Pick(caption, items, checked, result)) return;
    if (result.isEmpty())
      ErrorBox("You must check at least one box");
    else
      Accept(p, result.contains("All") ? "All" : S(result.join(", ")));
  }
}

// --- Service buttons ---------------------------------------------------------

bool TManagerForm::EndsAWait() {
  // A service button pressed during a wait only ends it.
  if (!ServiceWaiting) return false;
  // The wait itself sits further down the call stack and ends once this click has returned to it.
  // The caller must then return without doing its own work, or one press would do two things.
  ServiceWaiting = false;
  return true;
}

// Reports why the service cannot be started or stopped, so callers show no message of their own
// when this is false.
bool TManagerForm::ServiceReachable() {
  const int state = GetServiceState();
  if (state == scUnknown)
    ErrorBox("Error opening service manager");
  else if (state == scNotRegistered)
    ErrorBox("Service not found: Dorvik7");
  return state != scUnknown && state != scNotRegistered;
}

// True means refused, with the message already shown. Callers test EndsAWait first, so a press
// that merely ends a wait brings up no rights message.
bool TManagerForm::RefusedWithoutRights() {
  if (Administrator()) return false;
  ErrorBox("This function requires Windows Administrator rights");
  return true;
}

void TManagerForm::RegisterClick() {
  if (EndsAWait() || RefusedWithoutRights()) return;
  const std::string image = ServiceProgramPath();
  std::string error;
  if (!TServiceBackend::RunInstaller(image, true, error)) {
    ErrorBox(Q("Error registering service: " + image));
  } else {
    // The result is not looked at: a service without its description is registered all the same.
    service_->SetDescription(kDescription, error);
    WaitWhile([](int s) { return s == scNotRegistered; });
  }
  UpdateServiceStatus();
}

// The ports are compared before the service is touched, using the values in PropList. After the
// request, the wait lasts until "running" is read or another handler ends it.
void TManagerForm::StartClick() {
  if (EndsAWait()) return;
  if (!PortsUnique(PropList)) {
    ErrorBox("All 4 ports must have unique values");
    return;
  }
  std::string error;
  if (ServiceReachable()) {
    if (!service_->Start({"ManualStart"}, error))
      ErrorBox("Error starting service");
    else
      WaitWhile([](int s) { return s != scRunning; });
  }
  UpdateServiceStatus();
}

void TManagerForm::StopClick() {
  if (EndsAWait()) return;
  std::string error;
  if (ServiceReachable()) {
    if (!service_->Stop(error)) {
      ErrorBox("Error stopping service");
    } else {
      // Starts the grace period that UpdateServiceStatus measures. It is set only after the
      // request was accepted, so a refused stop never leads to an offer of Force Close.
      stopAsked_ = true;
      stopAskedAt_ = std::chrono::steady_clock::now();
      WaitWhile([](int s) { return s != scStopped; });
    }
  }
  UpdateServiceStatus();
}

// Unlike the start and stop buttons, this one does not stop at ending a wait, since it is needed
// just while a stop or start hangs. Its own wait then runs inside the earlier one.
void TManagerForm::ForceCloseClick() {
  const pid_t pid = GetServiceProcessId();
  if (!KillServiceProcess(pid)) return;
  // Until the process is gone: a service that ignored its stop never read
  // "stopping".
  WaitWhile([this, pid](int s) { return s == scStopping || (pid > 0 && GetServiceProcessId() == pid); });
}

void TManagerForm::UnregisterClick() {
  if (EndsAWait() || RefusedWithoutRights()) return;
  // Without its record nothing here could stop the process any more.
  if (const pid_t pid = GetServiceProcessId(); pid > 0) {
    ErrorBox(QString("The service is still running (DVService pid %1): stop it before unregistering it.").arg(pid));
    UpdateServiceStatus();
    return;
  }
  std::string error;
  // The flag false asks for removal, where RegisterClick passes true. The state stays "not
  // running" until the record is gone, which is what the wait looks for.
  if (!TServiceBackend::RunInstaller(ServiceProgramPath(), false, error))
    ErrorBox("Error unregistering service");
  else
    WaitWhile([](int s) { return s == scStopped; });
  UpdateServiceStatus();
}

// Clearing the flag also ends a wait in progress, which makes this the way out of one that will
// not finish by itself.
void TManagerForm::RefreshClick() {
  ServiceWaiting = false;
  UpdateServiceStatus();
}

// --- Other buttons -----------------------------------------------------------

void TManagerForm::LaunchClick() {
  const QString url = Q(AdminConsoleAddress(PropList));
  OpenWithDesktop(url, "Error launching default web browser for URL: " + url);
}

void TManagerForm::HelpClick() {
  // Resolved against the program's folder, not the working directory, and passed on as a file URL.
  const fs::path help = fs::path(ProgramFilePath()).parent_path() / kHelpFile;
  OpenWithDesktop(QUrl::fromLocalFile(Q(help.string())).toString(), "Error loading default web browser");
}

void TManagerForm::FirewallClick() {
  windows_.FirewallForm->ProgramPath = Q(ServiceProgramPath());
  // The window lives on between openings; without clearing, the second one would hand over eight
  // ports instead of four.
  windows_.FirewallForm->Ports.clear();
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    windows_.FirewallForm->Ports << Q(PropValue(PropList, name));
  windows_.FirewallForm->exec();
}

void TManagerForm::RouterClick() {
  windows_.RouterForm->SetValues(Q(PropValue(PropList, "HTTPPort")), Q(PropValue(PropList, "WSPort")),
                                 Q(PropValue(PropList, "HTTPSPort")), Q(PropValue(PropList, "WSSPort")),
                                 Q(PropValue(PropList, "SSL")));
  windows_.RouterForm->exec();
}

// Answers the error text of the write, empty on success, which is how ShortcutClick tells the two
// apart.
std::string TManagerForm::CreateUrlShortcut(const std::string& Path, const std::string& URL) const {
  return WriteDesktopFile(Path, "[Desktop Entry]\nType=Link\nName=DV7 Admin\nURL=" + URL + "\n");
}

void TManagerForm::ShortcutClick() {
  if (QMessageBox::question(this, kCaption,
                            "This will create a shortcut icon on your desktop to launch the Admin Console in your "
                            "default browser. Run it again after making any changes to the Admin Path or the HTTP "
                            "Port setting to update the link.",
                            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  // The desktop of the user who started the manager, not root's.
  std::string desktop = SpecialFolderPath(sfDesktop);
  TInvokingUser user;
  // A desktop folder named in the environment wins. Only when the variable is unset or empty is
  // the folder of the invoking user looked up, and if there is no such user the default stays.
  const char* xdgDesktop = std::getenv("XDG_DESKTOP_DIR");
  if ((!xdgDesktop || !*xdgDesktop) && InvokingUser(user)) desktop = UserDesktopFolder(user.Home);
  const std::string file = desktop + "/DV7 Admin.desktop";
  // Asked before the write, since afterwards the file would exist either way and the message could
  // not tell created from updated.
  const bool existed = fs::exists(file);
  const std::string error = CreateUrlShortcut(file, AdminConsoleAddress(PropList));
  if (!error.empty())
    InfoBox(Q("Error creating shortcut: " + error));
  else
    InfoBox(existed ? "DV7 Admin shortcut updated" : "DV7 Admin shortcut created");
}

void TManagerForm::DataFolderClick() { OpenWithDesktop(Q(DataFolder), "Error opening data folder: " + Q(DataFolder)); }

void TManagerForm::ErrorLogClick() {
  const QString date = QDate::currentDate().toString("yyyy-MM-dd");
  // DataFolder already ends in a slash. The date is part of the name, so after midnight a new file
  // is looked for.
  QFile file(Q(DataFolder) + "Logs/ErrorLog" + date + ".txt");
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
    InfoBox("No error log found for today. Use the Data Folder button to check the Logs folder for older files.");
    return;
  }
  windows_.ErrorLogForm->ShowLog(date, QString::fromUtf8(file.readAll()));
}

void TManagerForm::ExportClick() {
  // A dialog object rather than the static save call, because only the object can be given a
  // default suffix.
  QFileDialog dialog(this, "Export", QString(), "Manager settings (*.json);;All files (*)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name without an extension gets the one Import's filter shows.
  dialog.setDefaultSuffix("json");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString name = dialog.selectedFiles().first();
  // The file holds SSLPassword and the AdminHash: only its owner reads it
  // (mode 0600); in a folder of the user who ran sudo, that user.
  const std::string error = WriteExportFile(S(name), ManagerSettingsFileText(PropList));
  if (!error.empty()) {
    ErrorBox(Q(error));
    return;
  }
  InfoBox("Manager settings exported to " + name);
}

void TManagerForm::ImportClick() {
  // Tests the list as last refreshed, not the service itself; the list is disabled while the
  // service runs.
  if (!PropertyListView->isEnabled()) {
    InfoBox("Poker service must be stopped before importing settings");
    return;
  }
  QString name = QFileDialog::getOpenFileName(this, "Import", QString(), "Manager settings (*.json);;All files (*)");
  if (name.isEmpty()) return;
  QFile file(name);
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!file.open(QIODevice::ReadOnly) || !ReadManagerSettingsFile(file.readAll().toStdString(), pairs)) {
    ErrorBox(name + " is not a valid Manager Settings file");
    return;
  }
  int taken = 0;
  QStringList refused;
  // Each pair is judged and written alone, so a bad value does not hold back the good ones. A key
  // that matches no setting is passed over silently, and of two accepted values for one key the
  // later stays.
  for (auto& [key, value] : pairs) {
    for (auto& p : PropList) {
      if (p.Name != key) continue;
      if (!CheckImportedValue(key, value).empty()) {
        refused << Q(key);
      } else {
        try {
          // The store is written before PropList, as in Accept, so a failed write leaves the old
          // value on show and the key among the refused.
          WriteSetting(p.Name, value);
          p.Value = value;
          ++taken;
        } catch (const std::exception&) {
          refused << Q(key);
        }
      }
    }
  }
  RepaintList();
  // Called once for the whole import, so the user is asked about a restart one time and not for
  // every setting.
  if (taken > 0) SettingsChanged();
  if (taken == 0 && refused.isEmpty()) {
    InfoBox("No settings found");
    return;
  }
  // With three values taken and one refused the text reads "imported" followed by the refused key.
  // With none taken and one refused it reads "No settings found" and still names that key.
  QString text = taken > 0 ? "Manager settings imported" : "No settings found";
  if (!refused.isEmpty()) text += "\nNot imported (invalid): " + refused.join(", ");
  InfoBox(text);
}

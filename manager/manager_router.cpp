/*
 * Shows the port mappings a router reports over UPnP and lets the user remove entries or add new
 * ones, either by hand or from the four ports given through SetValues. TRouterForm owns the list;
 * the two add dialogs only collect and check input, and the main form reads their widgets after
 * exec returns Accepted. Calls to the router go through Busy, which runs them on a second thread
 * while the window keeps painting. After a removal or an addition the list is read again from the
 * router, so the rows show what it holds rather than what was asked for. EntryList and the rows on
 * screen are filled together in the same order, and removal depends on that match.
 */
#include "manager/manager_router.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <future>

#include "manager/manager_windows.h"
#include "platform/host/local_addresses.h"

namespace {

// Both add dialogs use these two texts, so the same mistake reads the same in either one.
constexpr const char* kBlankDescription = "Description cannot be blank";
constexpr const char* kBlankAddress = "Internal IP cannot be blank";

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

QComboBox* NewCombo(QWidget* parent, const QString& name, const QStringList& items, bool editable) {
  auto* cb = new QComboBox(parent);
  cb->setObjectName(name);
  cb->setEditable(editable);
  cb->addItems(items);
  return cb;
}

// The dialog's default button and Cancel, right-aligned under its controls.
QPushButton* AddButtonRow(QDialog* dlg, QVBoxLayout* layout, const char* name, const QString& text,
                          QPushButton*& cancel) {
  // Only Cancel is connected here. The default button is left to the caller, because its click has
  // to check the input before the dialog may close.
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* b = NewButton(dlg, name, text);
  cancel = NewButton(dlg, "CancelBtn", "Cancel");
  row->addWidget(b);
  row->addWidget(cancel);
  layout->addLayout(row);
  b->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  return b;
}

// With no addresses the index is -1, which leaves an editable box blank for typing; otherwise the
// first address is preselected.
void FillAddresses(QComboBox* cb, const QStringList& addresses) {
  cb->clear();
  cb->addItems(addresses);
  cb->setCurrentIndex(addresses.isEmpty() ? -1 : 0);
}

// A port text read as a number; what is not one counts as 0.
int PortOf(const QString& text) { return text.toInt(); }

// Port 0 is outside the range, so text that PortOf could not read fails here too: "abc" and ""
// become 0 and are refused, as is "70000".
bool IsPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

QStringList RouterClientAddresses() {
  QStringList list;
  for (const auto& a : LocalIPv4Addresses())
    if (a.rfind("127.", 0) != 0) list << QString::fromStdString(a);
  return list;
}

TAddEntryForm::TAddEntryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AddEntryForm");
  setWindowTitle("Add Entry");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  DescEdit = new QLineEdit(this);
  DescEdit->setObjectName("DescEdit");
  ExtPortEdit = new QLineEdit(this);
  ExtPortEdit->setObjectName("ExtPortEdit");
  IntPortEdit = new QLineEdit(this);
  IntPortEdit->setObjectName("IntPortEdit");
  ProtocolCB = NewCombo(this, "ProtocolCB", {"TCP", "UDP"}, false);
  IntIPCB = NewCombo(this, "IntIPCB", {}, true);
  IntIPCB->setMinimumWidth(150);
  EnabledCB = NewCombo(this, "EnabledCB", {"Yes", "No"}, false);
  // Label and editor pairs in the order they appear; the loop below counts to 6, so a new row
  // needs both places changed.
  const std::pair<const char*, QWidget*> rows[] = {{"Description", DescEdit}, {"Ext Port", ExtPortEdit},
                                                   {"Int Port", IntPortEdit}, {"Protocol", ProtocolCB},
                                                   {"Internal IP", IntIPCB},  {"Enabled", EnabledCB}};
  for (int i = 0; i < 6; ++i) {
    grid->addWidget(new QLabel(rows[i].first, this), i, 0);
    grid->addWidget(rows[i].second, i, 1);
  }
  layout->addLayout(grid);
  AddBtn = AddButtonRow(this, layout, "AddBtn", "Add", CancelBtn);
  connect(AddBtn, &QPushButton::clicked, this, &TAddEntryForm::AddClick);
}

// The dialog object is reused between openings, so this must run before each exec: it wipes the
// previous entry and is the only place the address box is filled.
void TAddEntryForm::Prepare(const QStringList& Addresses) {
  DescEdit->clear();
  ExtPortEdit->clear();
  IntPortEdit->clear();
  ProtocolCB->setCurrentIndex(0);
  FillAddresses(IntIPCB, Addresses);
  EnabledCB->setCurrentIndex(0);
}

void TAddEntryForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  DescEdit->setFocus();
}

// The first failed check wins and leaves the dialog open with its input intact; only accept closes
// it. Ext Port "80" with Int Port "0" gives the port message even when the address is blank too.
// Trimming serves the blank test only, and the caller reads the text as typed.
void TAddEntryForm::AddClick() {
  const char* failure = nullptr;
  if (DescEdit->text().trimmed().isEmpty())
    failure = kBlankDescription;
  else if (!IsPort(PortOf(ExtPortEdit->text())) || !IsPort(PortOf(IntPortEdit->text())))
    failure = "Port values must range from 1 to 65535";
  else if (IntIPCB->currentText().trimmed().isEmpty())
    failure = kBlankAddress;
  if (failure)
    QMessageBox::critical(this, windowTitle(), failure);
  else
    accept();
}

TAddDVEntryForm::TAddDVEntryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AddDVEntryForm");
  setWindowTitle("Add Dorvik Entries");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* headings[] = {"Description", "Port", "Internal IP", "Select"};
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(headings[c], this), 0, c);
  for (int i = 0; i < 4; ++i) {
    // Object names count from 1 while the arrays count from 0: i = 0 makes "Desc1Edit". The grid
    // row is also i + 1, since row 0 holds the headings.
    const QString n = QString::number(i + 1);
    DescEdits[i] = new QLineEdit(this);
    DescEdits[i]->setObjectName("Desc" + n + "Edit");
    PortLabels[i] = new QLabel(this);
    PortLabels[i]->setObjectName("Port" + n + "Label");
    IntIPCBs[i] = NewCombo(this, "IntIP" + n + "CB", {}, true);
    IntIPCBs[i]->setMinimumWidth(150);
    SelectCBs[i] = new QCheckBox(this);
    SelectCBs[i]->setObjectName("Select" + n + "CB");
    QWidget* row[] = {DescEdits[i], PortLabels[i], IntIPCBs[i], SelectCBs[i]};
    for (int c = 0; c < 4; ++c) grid->addWidget(row[c], i + 1, c);
    connect(SelectCBs[i], &QCheckBox::toggled, this, [this, i] { EnableRow(i); });
  }
  layout->addLayout(grid);
  AddSelectedBtn = AddButtonRow(this, layout, "AddSelectedBtn", "Add Selected", CancelBtn);
  connect(AddSelectedBtn, &QPushButton::clicked, this, &TAddDVEntryForm::AddSelectedClick);
}

// Ports must come in the order of the names here: HTTP, WS, HTTPS, WSS. A missing port leaves its
// label empty. The first two rows start ticked, the last two only when SSL is exactly "Yes".
void TAddDVEntryForm::Prepare(const QStringList& Ports, const QString& SSL, const QStringList& Addresses) {
  const char* names[] = {"Dorvik HTTP", "Dorvik WS", "Dorvik HTTPS", "Dorvik WSS"};
  for (int i = 0; i < 4; ++i) {
    DescEdits[i]->setText(names[i]);
    PortLabels[i]->setText(i < Ports.size() ? Ports[i] : QString());
    FillAddresses(IntIPCBs[i], Addresses);
    SelectCBs[i]->setChecked(i < 2 || SSL == "Yes");
    // The toggled signal fires only on a change. On first use with SSL "No", rows 2 and 3 are
    // already unticked, so without this call their fields would stay enabled.
    EnableRow(i);
  }
}

void TAddDVEntryForm::EnableRow(int Row) {
  const bool on = SelectCBs[Row]->isChecked();
  DescEdits[Row]->setEnabled(on);
  PortLabels[Row]->setEnabled(on);
  IntIPCBs[Row]->setEnabled(on);
}

// Rows left unticked are not checked at all. The flags gather over the whole loop, so a blank
// description in row 3 is reported ahead of a blank address in row 0.
void TAddDVEntryForm::AddSelectedClick() {
  bool any = false, blankDesc = false, blankAddress = false;
  for (int i = 0; i < 4; ++i) {
    if (!SelectCBs[i]->isChecked()) continue;
    any = true;
    blankDesc = blankDesc || DescEdits[i]->text().trimmed().isEmpty();
    blankAddress = blankAddress || IntIPCBs[i]->currentText().trimmed().isEmpty();
  }
  const char* failure = !any ? "No items selected" : blankDesc ? kBlankDescription : blankAddress ? kBlankAddress : nullptr;
  if (failure)
    QMessageBox::critical(this, windowTitle(), failure);
  else
    accept();
}

TRouterForm::TRouterForm(TManagerWindows& Windows, QWidget* parent) : QDialog(parent), windows_(Windows) {
  setObjectName("RouterForm");
  setWindowTitle("Router Port Forwarding - Universal Plug and Play (UPnP)");
  auto* layout = new QVBoxLayout(this);
  UPnPList = new QTreeWidget(this);
  UPnPList->setObjectName("UPnPList");
  UPnPList->setHeaderLabels({"Description", "Ext Port", "Int Port", "Protocol", "Ext IP", "Int IP", "Status"});
  UPnPList->setRootIsDecorated(false);
  UPnPList->setSelectionMode(QAbstractItemView::SingleSelection);
  UPnPList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Six widths for seven columns: the last one, Status, takes whatever room is left.
  const int widths[] = {190, 70, 70, 70, 120, 120};
  for (int c = 0; c < 6; ++c) UPnPList->setColumnWidth(c, widths[c]);
  layout->addWidget(UPnPList);
  auto* buttons = new QHBoxLayout;
  RefreshBtn = NewButton(this, "RefreshBtn", "Refresh List");
  AddDVBtn = NewButton(this, "AddDVBtn", "Add Dorvik Ports");
  RemoveBtn = NewButton(this, "RemoveBtn", "Remove Selected Entry");
  AddManualBtn = NewButton(this, "AddManualBtn", "Add Manual Entry");
  OkBtn = NewButton(this, "OkBtn", "Ok");
  for (QPushButton* b : {RefreshBtn, AddDVBtn, RemoveBtn, AddManualBtn}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  layout->addLayout(buttons);
  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(StatusPanel);
  resize(760, 360);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshMappings(); });
  connect(RemoveBtn, &QPushButton::clicked, this, &TRouterForm::RemoveClick);
  connect(AddManualBtn, &QPushButton::clicked, this, &TRouterForm::AddManualClick);
  connect(AddDVBtn, &QPushButton::clicked, this, &TRouterForm::AddDVClick);
}

// Kept as text and used only when the Dorvik entries dialog is prepared, so a later call affects
// the next time that dialog opens.
void TRouterForm::SetValues(const QString& HTTP, const QString& WS, const QString& HTTPS, const QString& WSS,
                            const QString& SSLValue) {
  HTTPPort = HTTP;
  WSPort = WS;
  HTTPSPort = HTTPS;
  WSSPort = WSS;
  SSL = SSLValue;
}

// The listing waits until the window is on screen, so that it shows while
// the router is asked. A window brought back from the task bar is not opened
// again.
void TRouterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) QTimer::singleShot(0, this, &TRouterForm::Opened);
}

// A failed listing raises this box only on opening; the buttons that reload the list do not look
// at the result.
void TRouterForm::Opened() {
  if (!RefreshMappings())
    ErrorBox(
        "Error accessing Universal Plug and Play interface. Please check to see if your router supports UPnP and has "
        "it enabled and your PC has network discovery enabled in the Windows Control Panel.");
}

bool TRouterForm::Busy(const std::function<bool()>& Call) {
  // The router may take seconds to answer: the call runs on a thread of its
  // own while the window keeps painting under a busy cursor (clicks wait).
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The async policy is required: a deferred call would never report ready, and the loop below
  // would not end. Callers may capture locals by reference because Busy does not return before the
  // call has finished.
  auto done = std::async(std::launch::async, Call);
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QApplication::restoreOverrideCursor();
  // If Call threw, get throws it again here, so the busy cursor is restored first.
  return done.get();
}

// The worker fills a local vector, and EntryList and the widgets are touched only back on the
// window's own thread. The list is replaced even when the call fails, with whatever was found.
bool TRouterForm::RefreshMappings() {
  StatusPanel->setText("Loading...");
  StatusPanel->repaint();
  std::vector<TEntry> found;
  // The leading :: picks the free function; without it the name would mean this method.
  const bool ok = Busy([&found] { return ::RefreshMappings(found); });
  EntryList = std::move(found);
  UPnPList->clear();
  for (const TEntry& e : EntryList) {
    // Constructing the item with the tree as parent appends it and hands over ownership, so clear
    // above deletes the old ones.
    new QTreeWidgetItem(UPnPList, {QString::fromStdString(e.Desc), QString::number(e.ExtPort),
                                   QString::number(e.IntPort), QString::fromStdString(e.Protocol),
                                   QString::fromStdString(e.ExtIP), QString::fromStdString(e.IntIP),
                                   e.Enabled ? "Enabled" : "Disabled"});
  }
  StatusPanel->setText("UPnP entries found in your router: " + QString::number(EntryList.size()));
  return ok;
}

void TRouterForm::RemoveClick() {
  const auto selected = UPnPList->selectedItems();
  // The row's position in the tree is also its index in EntryList; sorting the tree would break
  // this.
  const int row = selected.isEmpty() ? -1 : UPnPList->indexOfTopLevelItem(selected.front());
  if (row < 0 || row >= static_cast<int>(EntryList.size())) {
    ErrorBox("No entry selected");
    return;
  }
  // A copy, since Busy handles events while the worker reads it and a reload would replace
  // EntryList. External port and protocol together name the mapping to remove.
  const TEntry entry = EntryList[row];
  if (!Busy([&entry] { return RemoveMapping(entry.ExtPort, entry.Protocol); }))
    ErrorBox("Error accessing UPnP interface");
  RefreshMappings();
}

void TRouterForm::AddManualClick() {
  TAddEntryForm& dlg = *windows_.AddEntryForm;
  dlg.Prepare(RouterClientAddresses());
  if (dlg.exec() != QDialog::Accepted) return;
  // The widgets are read into locals before Busy starts, because they must not be touched from the
  // worker thread. AddClick has already checked both ports.
  const int ext = PortOf(dlg.ExtPortEdit->text()), in = PortOf(dlg.IntPortEdit->text());
  const bool enabled = dlg.EnabledCB->currentText() == "Yes";
  const std::string client = dlg.IntIPCB->currentText().toStdString(),
                    protocol = dlg.ProtocolCB->currentText().toStdString(), desc = dlg.DescEdit->text().toStdString();
  if (!Busy([&] { return AddMapping(ext, in, enabled, client, protocol, desc); }))
    ErrorBox("Error adding new entry");
  RefreshMappings();
}

// Each ticked row becomes an enabled TCP mapping with the same port outside and inside: label
// "8080" maps 8080 to 8080. The calls run one after another, and the list is reloaded once at the
// end.
void TRouterForm::AddDVClick() {
  TAddDVEntryForm& dlg = *windows_.AddDVEntryForm;
  dlg.Prepare({HTTPPort, WSPort, HTTPSPort, WSSPort}, SSL, RouterClientAddresses());
  if (dlg.exec() != QDialog::Accepted) return;
  for (int i = 0; i < 4; ++i) {
    // A row whose port is not one (an imported setting is not checked) is
    // left out rather than mapped as port 0.
    const int port = PortOf(dlg.PortLabels[i]->text());
    if (!dlg.SelectCBs[i]->isChecked() || !IsPort(port)) continue;
    const std::string client = dlg.IntIPCBs[i]->currentText().toStdString(), desc = dlg.DescEdits[i]->text().toStdString();
    Busy([&] { return AddMapping(port, port, true, client, "TCP", desc); });
  }
  RefreshMappings();
}

void TRouterForm::ErrorBox(const QString& Text) { QMessageBox::critical(this, windowTitle(), Text); }

/*
 * Builds the modal windows in which the manager edits one setting value, shows a log or works on
 * the firewall rule. The editors share one course: the call sets the title, fills the controls,
 * runs exec() and writes the answer to the caller's variable only after OK, so Cancel leaves that
 * variable untouched. They fill or empty their controls again on each call, since a window may be
 * reused. Judging the value and storing it are left to the caller. The firewall window acts
 * through its own buttons instead, and needs ProgramPath and Ports set before it is shown.
 */
#include "manager/manager_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/firewall/firewall.h"

namespace {

// Adding, removing and checking pass this one name, so a rule added here is the one later found
// and removed. A rule added under another name would not be matched.
constexpr const char* kRuleName = "Dorvik 7";

// OK and Cancel under a dialog's controls, wired to accept and reject.
QDialogButtonBox* AddOkCancel(QDialog* dlg, QVBoxLayout* layout) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  box->setObjectName("Buttons");
  box->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  layout->addWidget(box);
  // Handed back for callers that need more: TBoolForm keeps its OK button, TPasswordForm rewires
  // its accepted signal.
  return box;
}

// The parent is passed apart from the layout because the layout may not belong to the dialog yet,
// as with the row in TBrowseForm. Connecting the click is left to the caller.
QPushButton* AddButton(QWidget* parent, QLayout* layout, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  layout->addWidget(b);
  return b;
}

}  // namespace

TBrowseForm::TBrowseForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BrowseForm");
  setWindowTitle("Browse");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  PathEdit = new QLineEdit(this);
  PathEdit->setObjectName("PathEdit");
  PathEdit->setMinimumWidth(380);
  row->addWidget(PathEdit);
  BrowseBtn = AddButton(this, row, "BrowseBtn", "Browse");
  layout->addLayout(row);
  AddOkCancel(this, layout);
  connect(BrowseBtn, &QPushButton::clicked, this, &TBrowseForm::Browse);
}

// Starts from the path now in the box, under the caption Edit set. Cancel gives an empty name,
// which must not wipe the box.
void TBrowseForm::Browse() {
  QString file = QFileDialog::getOpenFileName(this, windowTitle(), PathEdit->text(), "All files (*)");
  if (!file.isEmpty()) PathEdit->setText(file);
}

// Path comes back as the box holds it at OK, typed or chosen. It may be empty, and nothing here
// checks that the file exists.
bool TBrowseForm::Edit(const QString& Caption, QString& Path) {
  setWindowTitle(Caption);
  PathEdit->setText(Path);
  if (exec() != QDialog::Accepted) return false;
  Path = PathEdit->text();
  return true;
}

TPickForm::TPickForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PickForm");
  setWindowTitle("Pick");
  auto* layout = new QVBoxLayout(this);
  CheckList = new QListWidget(this);
  CheckList->setObjectName("CheckList");
  layout->addWidget(CheckList);
  AddOkCancel(this, layout);
}

bool TPickForm::Pick(const QString& Caption, const QStringList& Items, const QStringList& Checked,
                     QStringList& Result) {
  setWindowTitle(Caption);
  // Without this the rows of the previous call would stay above the new ones.
  CheckList->clear();
  for (const auto& item : Items) {
    auto* row = new QListWidgetItem(item, CheckList);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Checked.contains(item) ? Qt::Checked : Qt::Unchecked);
  }
  if (exec() != QDialog::Accepted) return false;
  // Emptied only after OK, so Cancel keeps the caller's list. With no row ticked Result stays
  // empty, and the caller has to deal with that.
  Result.clear();
  for (int i = 0; i < CheckList->count(); ++i)
    if (CheckList->item(i)->checkState() == Qt::Checked) Result << CheckList->item(i)->text();
  return true;
}

TBoolForm::TBoolForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BoolForm");
  setWindowTitle("Boolean");
  auto* layout = new QVBoxLayout(this);
  YesBtn = new QRadioButton("Yes", this);
  YesBtn->setObjectName("YesBtn");
  NoBtn = new QRadioButton("No", this);
  NoBtn->setObjectName("NoBtn");
  layout->addWidget(YesBtn);
  layout->addWidget(NoBtn);
  OkBtn = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);
}

// The two radio buttons share a parent, so Qt keeps them exclusive: checking one clears the choice
// left by the last call, and reading YesBtn alone gives the answer.
bool TBoolForm::Ask(const QString& Caption, bool& Value) {
  setWindowTitle(Caption);
  (Value ? YesBtn : NoBtn)->setChecked(true);
  OkBtn->setDefault(true);
  // Set on each call, because the reused window would otherwise keep the focus where it last was.
  OkBtn->setFocus();
  if (exec() != QDialog::Accepted) return false;
  Value = YesBtn->isChecked();
  return true;
}

TListForm::TListForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ListForm");
  setWindowTitle("List");
  auto* layout = new QVBoxLayout(this);
  ListMemo = new QPlainTextEdit(this);
  ListMemo->setObjectName("ListMemo");
  layout->addWidget(ListMemo);
  AddOkCancel(this, layout);
}

// Text holds one entry per line, parted by "\n". Blank lines and outer spaces come back as typed;
// trimming is the caller's part.
bool TListForm::Edit(const QString& Caption, QString& Text) {
  setWindowTitle(Caption);
  ListMemo->setPlainText(Text);
  if (exec() != QDialog::Accepted) return false;
  Text = ListMemo->toPlainText();
  return true;
}

TPasswordForm::TPasswordForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PasswordForm");
  auto* layout = new QVBoxLayout(this);
  auto addBox = [&](const char* name, const char* label) {
    layout->addWidget(new QLabel(label, this));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(280);
    layout->addWidget(edit);
    return edit;
  };
  PasswordEdit = addBox("PasswordEdit", "Value:");
  ConfirmEdit = addBox("ConfirmEdit", "Confirm:");
  MismatchLabel = new QLabel(this);
  MismatchLabel->setObjectName("MismatchLabel");
  MismatchLabel->setStyleSheet("color: #c00000;");
  layout->addWidget(MismatchLabel);
  auto* box = AddOkCancel(this, layout);
  // OK checks the two boxes first: the box's accepted signal goes to TryAccept.
  disconnect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::accepted, this, &TPasswordForm::TryAccept);
}

// Closes the dialog only when both boxes agree. After "abc" and "abd" it stays open with the
// second entry selected, so typing replaces it. Two empty boxes agree as well, and Edit then
// answers an empty string.
void TPasswordForm::TryAccept() {
  if (PasswordEdit->text() != ConfirmEdit->text()) {
    MismatchLabel->setText("The two entries do not match");
    ConfirmEdit->selectAll();
    ConfirmEdit->setFocus();
    return;
  }
  accept();
}

// Password is output only: what it holds on entry is not shown. The boxes and the mismatch message
// are cleared first, so nothing of an earlier attempt remains.
bool TPasswordForm::Edit(const QString& Caption, QString& Password) {
  setWindowTitle(Caption);
  PasswordEdit->clear();
  ConfirmEdit->clear();
  MismatchLabel->clear();
  PasswordEdit->setFocus();
  if (exec() != QDialog::Accepted) return false;
  Password = PasswordEdit->text();
  return true;
}

TErrorLogForm::TErrorLogForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ErrorLogForm");
  setWindowTitle("Error Log");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  LogMemo = new QPlainTextEdit(this);
  LogMemo->setObjectName("LogMemo");
  LogMemo->setReadOnly(true);
  // Keeps a log line on one row, however long; the horizontal scroll bar reaches the rest.
  LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(LogMemo);
  resize(640, 420);
}

void TErrorLogForm::ShowLog(const QString& Date, const QString& Text) {
  setWindowTitle("Error Log for " + Date);
  LogMemo->setPlainText(Text);
  exec();
}

TFirewallForm::TFirewallForm(QWidget* parent) : QDialog(parent) {
  setObjectName("FirewallForm");
  setWindowTitle("Windows Firewall");
  auto* layout = new QVBoxLayout(this);
  AddBtn = AddButton(this, layout, "AddBtn", "Add Dorvik to firewall exception list");
  RemoveBtn = AddButton(this, layout, "RemoveBtn", "Remove Dorvik from firewall exception list");
  StatusBtn = AddButton(this, layout, "StatusBtn", "Check for Dorvik rule in firewall");
  OkBtn = AddButton(this, layout, "OkBtn", "Ok");
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(AddBtn, &QPushButton::clicked, this, [this] {
    Report([this] {
      // Ports and ProgramPath are read at the click, not when the window is built, so the values
      // handed over last are the ones used.
      std::vector<std::string> ports;
      for (const auto& p : Ports) ports.push_back(p.toStdString());
      QString answer = QString::fromStdString(AddFirewallRule(kRuleName, ProgramPath.toStdString(), ports));
      // An empty answer means success; other text is shown in place of the success message. A
      // thrown EFirewallError takes the other way, through the error box in Report.
      return answer.isEmpty() ? "Firewall rule added for Dorvik 7: " + ProgramPath : answer;
    });
  });
  connect(RemoveBtn, &QPushButton::clicked, this, [this] {
    Report([] {
      QString answer = QString::fromStdString(RemoveFirewallRule(kRuleName));
      return answer.isEmpty() ? QString("Firewall rule removed for Dorvik 7") : answer;
    });
  });
  connect(StatusBtn, &QPushButton::clicked, this, [this] {
    Report([] {
      // The lookup answers the program path the rule was made for, or an empty string when there
      // is no rule.
      QString path = QString::fromStdString(FindFirewallRule(kRuleName));
      return path.isEmpty() ? QString("No firewall rule found for Dorvik 7")
                            : "Dorvik 7 firewall rule found for " + path;
    });
  });
}

// Call runs at once, inside the click, so the lambdas may capture this. The exception is caught
// here because Qt does not support exceptions leaving a slot.
void TFirewallForm::Report(const std::function<QString()>& Call) {
  QString text;
  try {
    text = Call();
  } catch (const EFirewallError& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    return;
  }
  QMessageBox::information(this, windowTitle(), text);
}

// The manager's small windows: the editors of the settings list (file path,
// address picker, Yes/No, multi-line list), the error log viewer, and the
// firewall window opened from the main window's bottom row (the router's
// windows are in manager_router.h, included here).
//
// Each is created once at program start (TManagerWindows) and shown modal
// when needed; none deletes itself on close. Every control's objectName is
// the name the main window's code and the tests look it up by.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "manager/manager_router.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// File path editor: a text box, "Browse", OK and Cancel.
class TBrowseForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBrowseForm(QWidget* parent = nullptr);
  // Shows the editor with Caption and Path; false on Cancel.
  bool Edit(const QString& Caption, QString& Path);

  QLineEdit* PathEdit;
  QPushButton* BrowseBtn;

 private:
  void Browse();
};

// Address picker: a check list with OK and Cancel.
class TPickForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPickForm(QWidget* parent = nullptr);
  // Lists Items, checking those in Checked; on OK answers the checked items
  // in list order. False on Cancel.
  bool Pick(const QString& Caption, const QStringList& Items, const QStringList& Checked, QStringList& Result);

  QListWidget* CheckList;
};

// Yes/No dialog: two option buttons, OK (focused when it opens) and Cancel.
class TBoolForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBoolForm(QWidget* parent = nullptr);
  bool Ask(const QString& Caption, bool& Value);

  QRadioButton* YesBtn;
  QRadioButton* NoBtn;
  QPushButton* OkBtn;
};

// List editor: a multi-line text box with OK and Cancel.
class TListForm : public QDialog {
  Q_OBJECT
 public:
  explicit TListForm(QWidget* parent = nullptr);
  bool Edit(const QString& Caption, QString& Text);

  QPlainTextEdit* ListMemo;
};

// A secret's editor: two password boxes ("Value:" and "Confirm:") that never
// show what they hold, nor what is stored; OK only when both are the same.
// Made for each edit (it is not one of the program's ten windows).
class TPasswordForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPasswordForm(QWidget* parent = nullptr);
  // Shows the editor with Caption, both boxes empty; false on Cancel.
  bool Edit(const QString& Caption, QString& Password);

  QLineEdit* PasswordEdit;
  QLineEdit* ConfirmEdit;
  QLabel* MismatchLabel;

 private:
  void TryAccept();
};

// The day's error log, read-only, both scroll bars, maximisable.
class TErrorLogForm : public QDialog {
  Q_OBJECT
 public:
  explicit TErrorLogForm(QWidget* parent = nullptr);
  void ShowLog(const QString& Date, const QString& Text);

  QPlainTextEdit* LogMemo;
};

// The firewall rule's window: adds, removes and checks the rule that lets
// ProgramPath accept connections on Ports (the main window hands both over).
class TFirewallForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFirewallForm(QWidget* parent = nullptr);

  QString ProgramPath;
  QStringList Ports;

  QPushButton* AddBtn;
  QPushButton* RemoveBtn;
  QPushButton* StatusBtn;
  QPushButton* OkBtn;

 private:
  // Runs one firewall call; nft's own failure becomes an error box.
  void Report(const std::function<QString()>& Call);
};

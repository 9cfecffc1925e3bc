// The router window and its two dialogs: the local router's port mappings
// over UPnP, listed, added (by hand, or DVService's own ports) and removed.
//
// Every change goes to the router at once and is followed by a fresh
// listing. Each router call discovers the router anew (about 2 s) on a
// thread of its own while the window keeps painting under a busy cursor and
// takes no clicks; nothing else runs off the window's thread.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/upnp/upnp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct TManagerWindows;

// One mapping as the router reports it.
using TEntry = TPortMapping;

// The machine's IPv4 addresses a router can forward to (loopback left out).
QStringList RouterClientAddresses();

// The manual entry dialog: a mapping typed by hand.
class TAddEntryForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAddEntryForm(QWidget* parent = nullptr);
  // Empties the fields and fills the address list (first selected).
  void Prepare(const QStringList& Addresses);

  QLineEdit* DescEdit;
  QLineEdit* ExtPortEdit;
  QLineEdit* IntPortEdit;
  QComboBox* ProtocolCB;
  QComboBox* IntIPCB;
  QComboBox* EnabledCB;
  QPushButton* AddBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AddClick();
};

// The server ports dialog: DVService's four ports, one row each.
class TAddDVEntryForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAddDVEntryForm(QWidget* parent = nullptr);
  // Ports in the order HTTP, WS, HTTPS, WSS; the secure two are checked
  // only when SSL is exactly "Yes".
  void Prepare(const QStringList& Ports, const QString& SSL, const QStringList& Addresses);

  QLineEdit* DescEdits[4] = {};
  QLabel* PortLabels[4] = {};
  QComboBox* IntIPCBs[4] = {};
  QCheckBox* SelectCBs[4] = {};
  QPushButton* AddSelectedBtn;
  QPushButton* CancelBtn;

 private:
  void EnableRow(int Row);
  void AddSelectedClick();
};

// The router window.
class TRouterForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRouterForm(TManagerWindows& Windows, QWidget* parent = nullptr);
  // The server's ports and SSL setting, handed over before the window shows.
  void SetValues(const QString& HTTP, const QString& WS, const QString& HTTPS, const QString& WSS,
                 const QString& SSL);
  // Lists the router's mappings into EntryList and the window; false when
  // the router cannot be reached or fails before the end of its list.
  bool RefreshMappings();

  QString HTTPPort, WSPort, HTTPSPort, WSSPort, SSL;
  // The mappings the list shows, refilled by every refresh.
  std::vector<TEntry> EntryList;

  QTreeWidget* UPnPList;
  QPushButton* RefreshBtn;
  QPushButton* AddDVBtn;
  QPushButton* RemoveBtn;
  QPushButton* AddManualBtn;
  QPushButton* OkBtn;
  QLabel* StatusPanel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Opened();
  void RemoveClick();
  void AddManualClick();
  void AddDVClick();
  void ErrorBox(const QString& Text);
  // Runs one router call off the window's thread (busy cursor, no clicks
  // taken meanwhile); answers its result.
  bool Busy(const std::function<bool()>& Call);

  TManagerWindows& windows_;
};

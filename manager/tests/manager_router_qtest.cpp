// The router window against a real router (miniupnpd on nftables) in network
// namespaces of the test's own, the window's thread being the LAN client
// (tests/support/upnp_lab.h); the host's ruleset reads the same before and
// after. The server ports are mapped and a connection from the WAN reaches
// the real DVService; manual entries are checked, added and removed; with no
// router the window says so at once. A recording gateway shows what the
// router cannot: the NewEnabled sent, no call for a removal without a
// selection, and no mapping of a port that is not one.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <iterator>

#include "manager/manager_dialogs.h"
#include "support/manager_harness.h"
#include "tests/support/upnp_lab.h"

using dvtest::TUPnPLab;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

QString Found(int n) { return "UPnP entries found in your router: " + QString::number(n); }

void Click(QPushButton* b) { QTimer::singleShot(0, b, &QPushButton::click); }

// The rows of the list, each its seven columns joined by "|".
QStringList Rows(TRouterForm* f) {
  QStringList rows;
  for (int i = 0; i < f->UPnPList->topLevelItemCount(); ++i) {
    QStringList cols;
    for (int c = 0; c < 7; ++c) cols << f->UPnPList->topLevelItem(i)->text(c);
    rows << cols.join('|');
  }
  return rows;
}

void SelectRow(TRouterForm* f, const QString& desc) {
  for (int i = 0; i < f->UPnPList->topLevelItemCount(); ++i)
    if (f->UPnPList->topLevelItem(i)->text(0) == desc) f->UPnPList->setCurrentItem(f->UPnPList->topLevelItem(i));
}

// Records a label's text at each of its paints.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QStringList& Texts) : texts_(Texts) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) texts_ << static_cast<QLabel*>(o)->text();
    return false;
  }

 private:
  QStringList& texts_;
};

struct TManualEntry {
  const char *desc, *ext, *in, *protocol, *address, *enabled;
};

void Fill(TAddEntryForm* d, const TManualEntry& e) {
  d->DescEdit->setText(e.desc);
  d->ExtPortEdit->setText(e.ext);
  d->IntPortEdit->setText(e.in);
  d->ProtocolCB->setCurrentText(e.protocol);
  if (e.address) d->IntIPCB->setCurrentText(e.address);
  d->EnabledCB->setCurrentText(e.enabled);
}

class RouterTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    lab_ = std::make_unique<TUPnPLab>();
    ASSERT_TRUE(lab_->Ready()) << "cannot make the namespaces";
  }
  void TearDown() override {
    CloseWindows();
    if (lab_) {
      EXPECT_TRUE(lab_->Leave()) << "the host's ruleset changed";
    }
    ManagerTest::TearDown();
  }
  // A step for the router window once its status line reads Status and
  // Boxes message boxes have been answered. (A step runs inside the dialog
  // driver, so what it clicks runs after it: a box opened inside would wait
  // for a driver that is busy.)
  void ThenRouter(const QString& Status, size_t Boxes, std::function<void(TRouterForm*)> Do) {
    Then([this, Status, Boxes, Do](QWidget* w) {
      auto* f = qobject_cast<TRouterForm*>(w);
      if (!f || f->StatusPanel->text() != Status || boxes_.size() != Boxes) return false;
      Do(f);
      return true;
    });
  }
  std::unique_ptr<TUPnPLab> lab_;
};

}  // namespace

TEST_F(RouterTest, ServerPortsAndManualEntriesOnARealRouter) {
  ASSERT_TRUE(lab_->StartRouter());
  SetReg("SSL", "No");
  SetReg("LocalIP", "All");
  const QString http = QString::number(ports_[0]), ws = QString::number(ports_[1]);
  const QString https = QString::number(ports_[2]), wss = QString::number(ports_[3]);
  // The real service, listening in the client's namespace.
  QProcess service;
  service.setStandardOutputFile(QProcess::nullDevice());
  service.setStandardErrorFile(QString::fromStdString(tmp_ + "/service.err"));
  service.start(QApplication::applicationDirPath() + "/DVService", {});
  ASSERT_TRUE(service.waitForStarted());
  ASSERT_TRUE(WaitUntil(
      [&] { return Has(dvtest::Shell("ss -Hltn sport = :" + http.toStdString()), "LISTEN"); }, 120))
      << ReadFile(tmp_ + "/service.err");
  TManagerForm& main = Open();

  std::string listed, rules, fromWan;
  QStringList rowsAfterAdd, rowsAfterManual;
  ThenRouter(Found(0), 0, [&](TRouterForm* f) {
    Shot(f, "router-empty");
    Click(f->AddDVBtn);
  });
  Then([&](QWidget* w) {
    auto* d = qobject_cast<TAddDVEntryForm*>(w);
    if (!d) return false;
    Shot(d, "server-ports");
    const QString ports[] = {http, ws, https, wss};
    const char* names[] = {"Dorvik HTTP", "Dorvik WS", "Dorvik HTTPS", "Dorvik WSS"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d->DescEdits[i]->text(), names[i]);
      EXPECT_EQ(d->PortLabels[i]->text(), ports[i]);
      EXPECT_EQ(d->IntIPCBs[i]->currentText(), TUPnPLab::kClientIP);
      EXPECT_EQ(d->SelectCBs[i]->isChecked(), i < 2) << i;  // SSL "No"
      for (QWidget* c : {static_cast<QWidget*>(d->DescEdits[i]), static_cast<QWidget*>(d->PortLabels[i]),
                         static_cast<QWidget*>(d->IntIPCBs[i])})
        EXPECT_EQ(c->isEnabled(), i < 2) << i;
    }
    d->SelectCBs[2]->click();
    EXPECT_TRUE(d->IntIPCBs[2]->isEnabled());
    d->SelectCBs[2]->click();
    EXPECT_FALSE(d->IntIPCBs[2]->isEnabled());
    Click(d->AddSelectedBtn);
    return true;
  });
  ThenRouter(Found(2), 0, [&](TRouterForm* f) {
    rowsAfterAdd = Rows(f);
    listed = TUPnPLab::Listed();
    rules = lab_->RouterRules();
    fromWan = lab_->Wan.Run("curl -s -o /dev/null -m 5 -w %{http_code} http://81.48.0.1:" + http.toStdString() + "/");
    Shot(f, "router-mapped");
    f->UPnPList->clearSelection();
    Click(f->RemoveBtn);  // "No entry selected"
  });
  ThenRouter(Found(2), 1, [&](TRouterForm* f) {
    EXPECT_TRUE(Has(TUPnPLab::Listed(), "Dorvik WS"));
    SelectRow(f, "Dorvik WS");
    Click(f->RemoveBtn);
  });
  ThenRouter(Found(1), 1, [&](TRouterForm* f) {
    EXPECT_EQ(Rows(f).size(), 1);
    EXPECT_FALSE(Has(TUPnPLab::Listed(), "Dorvik WS"));
    EXPECT_FALSE(Has(lab_->RouterRules(), "dport " + ws.toStdString() + " "));
    Click(f->AddManualBtn);
  });
  Then([&](QWidget* w) {
    auto* d = qobject_cast<TAddEntryForm*>(w);
    if (!d) return false;
    EXPECT_EQ(d->DescEdit->text(), "");
    EXPECT_EQ(d->ProtocolCB->currentText(), "TCP");
    EXPECT_EQ(d->IntIPCB->currentText(), TUPnPLab::kClientIP);
    EXPECT_EQ(d->EnabledCB->currentText(), "Yes");
    EXPECT_EQ(d->focusWidget(), d->DescEdit);
    return true;
  });
  // Each refused entry leaves the dialog open with its box; then a good one.
  const TManualEntry entries[] = {{"Voice", "0", "9001", "UDP", nullptr, "Yes"},
                                  {"Voice", "70000", "9001", "UDP", nullptr, "Yes"},
                                  {"Voice", "9000", "x", "UDP", nullptr, "Yes"},
                                  {"  ", "0", "9001", "UDP", nullptr, "Yes"},
                                  {"Voice", "9000", "9001", "UDP", " ", "Yes"},
                                  {"Voice", "9000", "9001", "UDP", TUPnPLab::kClientIP, "Yes"}};
  for (size_t i = 0; i < std::size(entries); ++i) {
    Then([&, i](QWidget* w) {
      auto* d = qobject_cast<TAddEntryForm*>(w);
      if (!d || boxes_.size() != 1 + i) return false;
      Fill(d, entries[i]);
      Click(d->AddBtn);
      return true;
    });
  }
  ThenRouter(Found(2), 6, [&](TRouterForm* f) {
    rowsAfterManual = Rows(f);
    Click(f->OkBtn);
  });
  QTest::mouseClick(Child<QPushButton>(&main, "RouterBtn"), Qt::LeftButton);
  service.kill();
  service.waitForFinished();

  rowsAfterAdd.sort();
  EXPECT_EQ(rowsAfterAdd, QStringList({"Dorvik HTTP|" + http + "|" + http + "|TCP|81.48.0.1|10.48.0.2|Enabled",
                                       "Dorvik WS|" + ws + "|" + ws + "|TCP|81.48.0.1|10.48.0.2|Enabled"}));
  for (const QString& p : {http, ws}) {
    EXPECT_TRUE(Has(rules, "th dport " + p.toStdString() + " dnat ip to 10.48.0.2:" + p.toStdString())) << rules;
    EXPECT_TRUE(Has(listed, "TCP " + p.toStdString() + "->10.48.0.2:" + p.toStdString())) << listed;
  }
  EXPECT_FALSE(Has(listed, "HTTPS") || Has(listed, "WSS")) << listed;
  // Any HTTP answer is the service's own: nothing else listens there.
  EXPECT_TRUE(fromWan.size() == 3 && fromWan != "000") << "the WAN did not reach the service: " << fromWan;
  EXPECT_TRUE(rowsAfterManual.contains("Voice|9000|9001|UDP|81.48.0.1|10.48.0.2|Enabled")) << rowsAfterManual.join('\n').toStdString();
  std::vector<std::string> texts;
  for (const auto& b : boxes_) texts.push_back(b.Kind + ": " + b.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "error: No entry selected", "error: Port values must range from 1 to 65535",
                       "error: Port values must range from 1 to 65535", "error: Port values must range from 1 to 65535",
                       "error: Description cannot be blank", "error: Internal IP cannot be blank"}));
}

TEST_F(RouterTest, WithoutARouterTheWindowSaysSoAtOnce) {
  ASSERT_TRUE(lab_->StartRouter());
  lab_->StopRouter();
  TManagerForm& main = Open();
  // Every text the status line was painted with.
  QStringList painted;
  PaintRecorder recorder(painted);
  windows_->RouterForm->StatusPanel->installEventFilter(&recorder);
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration took{};
  QString status;
  int rows = -1;
  ThenRouter(Found(0), 1, [&](TRouterForm* f) {
    took = std::chrono::steady_clock::now() - start;
    status = f->StatusPanel->text();
    rows = f->UPnPList->topLevelItemCount();
    Shot(f, "no-router");
    Click(f->OkBtn);
  });
  QTest::mouseClick(Child<QPushButton>(&main, "RouterBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "error");
  EXPECT_EQ(boxes_[0].Text,
            "Error accessing Universal Plug and Play interface. Please check to see if your router supports UPnP and "
            "has it enabled and your PC has network discovery enabled in the Windows Control Panel.");
  EXPECT_EQ(rows, 0);
  // A generous bound (the machine may be busy): the call gives up after
  // discovery instead of hanging on the absent router.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(painted.contains("Loading...")) << painted.join('|').toStdString();  // shown while the router is asked
  EXPECT_EQ(painted.back(), Found(0));
}

TEST_F(RouterTest, WhatTheRouterIsSentOnARecordingGateway) {
  ASSERT_TRUE(lab_->StartRouter(/*Recording=*/true));
  SetReg("HTTPPort", "abc");  // as an import may leave it
  SetReg("SSL", "Yes");
  TManagerForm& main = Open();
  std::string logBefore, logAfter;
  ThenRouter(Found(0), 0, [&](TRouterForm* f) {
    logBefore = lab_->SoapLog();
    Click(f->RemoveBtn);  // "No entry selected", and no call
  });
  ThenRouter(Found(0), 1, [&](TRouterForm* f) {
    logAfter = lab_->SoapLog();
    Click(f->AddManualBtn);
  });
  Then([&](QWidget* w) {
    auto* d = qobject_cast<TAddEntryForm*>(w);
    if (!d) return false;
    Fill(d, {"Off", "8090", "8091", "TCP", TUPnPLab::kClientIP, "No"});
    Click(d->AddBtn);
    return true;
  });
  ThenRouter(Found(1), 1, [&](TRouterForm* f) {
    EXPECT_EQ(Rows(f), QStringList({"Off|8090|8091|TCP|81.48.0.1|10.48.0.2|Disabled"}));
    Click(f->AddDVBtn);
  });
  Then([&](QWidget* w) {
    auto* d = qobject_cast<TAddDVEntryForm*>(w);
    if (!d) return false;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(d->SelectCBs[i]->isChecked()) << i;  // SSL "Yes"
    EXPECT_EQ(d->PortLabels[0]->text(), "abc");
    Click(d->AddSelectedBtn);
    return true;
  });
  ThenRouter(Found(4), 1, [&](TRouterForm* f) { Click(f->OkBtn); });
  // The router's calls run under a busy cursor while the window goes on.
  bool sawBusy = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    sawBusy = sawBusy || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
  });
  probe.start(5);
  QTest::mouseClick(Child<QPushButton>(&main, "RouterBtn"), Qt::LeftButton);
  probe.stop();
  EXPECT_TRUE(sawBusy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "No entry selected");
  EXPECT_FALSE(logBefore.empty());
  EXPECT_EQ(logAfter, logBefore);
  const std::string log = lab_->SoapLog();
  EXPECT_TRUE(Has(log, "<NewExternalPort>8090</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>8091"
                       "</NewInternalPort><NewInternalClient>10.48.0.2</NewInternalClient><NewEnabled>0</NewEnabled>"))
      << log;
  // The three good server ports went out; "abc" went out as nothing at all.
  int adds = 0;
  for (size_t at = 0; (at = log.find("AddPortMapping\t", at)) != std::string::npos; ++at) ++adds;
  EXPECT_EQ(adds, 4) << log;
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(Has(log, "<NewExternalPort>" + std::to_string(ports_[i]) + "</NewExternalPort>")) << log;
  EXPECT_FALSE(Has(log, "<NewExternalPort>0</NewExternalPort>")) << log;
}

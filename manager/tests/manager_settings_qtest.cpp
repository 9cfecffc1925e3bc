// The settings list: first-run defaults and masking, each editor's rule in
// one table of cases, the administrator hash (recomputed by Python), and the
// ManagerSettings export and import (bytes, mode, validation, refusals).
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <regex>

#include "manager/manager_dialogs.h"
#include "platform/host/local_addresses.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "shared/instance_keys.h"
#include "support/manager_harness.h"

namespace fs = std::filesystem;

TEST_F(ManagerTest, FirstRunWritesTheDataFolderAndShowsEveryDefault) {
  // With the registry folder gone, the values the window shows have to come from kInstanceKeys,
  // not from anything stored earlier.
  fs::remove_all(reg_);
  ::setenv("HOME", tmp_.c_str(), 1);
  TManagerForm& f = Open();
  EXPECT_EQ(Reg("DataFolder"), "/var/lib/Quennel/Dorvik 7/");  // root's shared documents
  // This stops the test on a wrong row count, because the loop below dereferences topLevelItem(i),
  // which is null past the last row.
  ASSERT_EQ(f.PropertyListView->topLevelItemCount(), 15);
  std::string local = "All (127.0.0.1";
  for (const auto& a : LocalIPv4Addresses())
    if (a != "127.0.0.1") local += ", " + a;
  local += ")";
  for (size_t i = 0; i < kInstanceKeyCount; ++i) {
    const std::string shown = f.PropertyListView->topLevelItem(static_cast<int>(i))->text(1).toStdString();
    const std::string name = kInstanceKeys[i].Name;
    EXPECT_EQ(shown, name == "LocalIP" ? local : kInstanceKeys[i].Default) << name;  // empty secrets unmasked
  }
  EXPECT_EQ(f.PropertyListView->topLevelItem(0)->text(0), "Administrator password");
  // The first row is current as soon as the window opens, so its help text is there without a
  // click.
  EXPECT_EQ(f.PropertyListView->currentItem(), f.PropertyListView->topLevelItem(0));
  EXPECT_TRUE(f.PropertyHelp->toPlainText().startsWith("Administrator password - Enter a password for user"));
  Shot(&f, "first-run");
  CloseWindows();
  // Secrets are masked once set.
  SetReg("SSLPassword", "pw");
  // The list is read when a window opens, so the new SSLPassword needs a second window to show up.
  Open();
  // The mask is ten asterisks for a two-character password, so it does not give away the length.
  EXPECT_EQ(ShownValue("SSLPassword"), "**********");
  EXPECT_EQ(ShownValue("AdminHash"), "");
}

// All cases run in order on one window, and each starts from the value the one before it left. A
// refused case therefore expects the earlier value: AdminTimeout stores 7 from "007", and the
// refused "10001" must leave that 7.
TEST_F(ManagerTest, EditorsFollowTheirRules) {
  std::string picked = tmp_ + "/key.pem";
  std::ofstream(picked) << "k";
  // Written in lower case to show that the Yes/No editor still preselects Yes from it, and that
  // saving writes its own spelling, "No".
  SetReg("SSL", "yes");
  SetReg("AdminPath", "admin");
  const QString portText = "Port must be a number from 1 to 65535";
  // A step answers one dialog. It returns false for a widget that is not the dialog it handles,
  // and true once it has answered.
  struct TCase {
    std::string name;
    std::function<bool(QWidget*)> step;
    std::string stored;  // the value after the edit
    std::string error;   // the refusal's text, "" when accepted
  };
  // The returned step keeps only the pointer, which holds because the texts passed in are string
  // literals.
  auto input = [](const char* text) {
    return [text](QWidget* w) {
      auto* d = qobject_cast<QInputDialog*>(w);
      if (!d) return false;
      EXPECT_EQ(d->labelText(), "Value:");
      d->setTextValue(text);
      d->accept();
      return true;
    };
  };
  // Answers the address picker by label. An empty list leaves nothing checked, which is the case
  // that must be refused.
  auto pick = [](QStringList check) {
    return [check](QWidget* w) {
      auto* d = qobject_cast<TPickForm*>(w);
      if (!d) return false;
      EXPECT_EQ(d->CheckList->item(0)->text(), "All");
      EXPECT_EQ(d->CheckList->item(1)->text(), "127.0.0.1");
      // Each item is set explicitly, checked or not, so the result does not depend on what the
      // dialog had preselected from the stored value.
      for (int i = 0; i < d->CheckList->count(); ++i)
        d->CheckList->item(i)->setCheckState(check.contains(d->CheckList->item(i)->text()) ? Qt::Checked
                                                                                           : Qt::Unchecked);
      d->accept();
      return true;
    };
  };
  const std::string reserved =
      "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)";
  // The rules differ by setting. "AdminImage" is refused although the reserved word is lower case,
  // so case is ignored. Three spaces count as blank, yet " admin2 " keeps its spaces. A timeout is
  // normalised, "007" to "7", while a port stays as typed, "080".
  std::vector<TCase> cases = {
      {"AdminPath", input("AdminImage"), "admin", reserved},
      {"AdminPath", input("   "), "admin", reserved},
      {"AdminPath", input(" admin2 "), " admin2 ", ""},
      {"AdminTimeout", input("007"), "7", ""},
      {"AdminTimeout", input("10001"), "7", "Timeout must be a number from 0 to 10000"},
      {"HTTPPort", input("0"), std::to_string(ports_[0]), portText.toStdString()},
      {"HTTPPort", input("70000"), std::to_string(ports_[0]), portText.toStdString()},
      {"HTTPPort", input("x"), std::to_string(ports_[0]), portText.toStdString()},
      {"HTTPPort", input("080"), "080", ""},
      {"SSLPassword",
       [](QWidget* w) {
         auto* d = qobject_cast<TPasswordForm*>(w);
         if (!d) return false;
         d->PasswordEdit->setText("p w");
         d->ConfirmEdit->setText("p w");
         d->accept();
         return true;
       },
       "p w", ""},
      {"LocalIP", pick({"All", "127.0.0.1"}), "All", ""},
      {"LocalIP", pick({}), "All", "You must check at least one box"},
      {"LocalIP", pick({"127.0.0.1"}), "127.0.0.1", ""},
      {"AdminWhitelist",
       [](QWidget* w) {
         auto* d = qobject_cast<TListForm*>(w);
         if (!d) return false;
         // The trailing newline must not become an empty entry: two lines go in, and two entries
         // joined by ", " are stored.
         d->ListMemo->setPlainText("10.0.0.1\n192.168.1.*\n");
         d->accept();
         return true;
       },
       "10.0.0.1, 192.168.1.*", ""},
      {"AdminWhitelist",
       [](QWidget* w) {
         auto* d = qobject_cast<TListForm*>(w);
         if (!d) return false;
         EXPECT_EQ(d->ListMemo->toPlainText(), "10.0.0.1\n192.168.1.*");  // shown one per line
         // Cancel after the list was shown must leave the stored value as the previous case wrote
         // it.
         d->reject();
         return true;
       },
       "10.0.0.1, 192.168.1.*", ""},
      {"SSL",
       [](QWidget* w) {
         auto* d = qobject_cast<TBoolForm*>(w);
         if (!d) return false;
         EXPECT_TRUE(d->YesBtn->isChecked());  // preselected from "yes"
         EXPECT_EQ(d->focusWidget(), d->OkBtn);  // focused when it opens
         d->NoBtn->setChecked(true);
         d->accept();
         return true;
       },
       "No", ""},
      {"SSLRedirect",
       [](QWidget* w) {
         auto* d = qobject_cast<TBoolForm*>(w);
         if (!d) return false;
         EXPECT_TRUE(d->NoBtn->isChecked());
         d->YesBtn->setChecked(true);
         d->accept();
         return true;
       },
       "Yes", ""},
  };
  // Opened after the values above are stored, because the window takes them when it opens.
  TManagerForm& f = Open();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.stored);
    // Boxes are collected across cases, so they are cleared for the checks below to count this
    // case alone.
    boxes_.clear();
    // The answer has to be queued before the double click: the editor opens and closes inside
    // DoubleClickRow, and the checks read the result as soon as that returns.
    Then(c.step);
    DoubleClickRow(c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(boxes_.empty());
    } else {
      // An assertion, since boxes_[0] is read next.
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].Kind, "error");
      EXPECT_EQ(boxes_[0].Text, c.error);
    }
    // The registry and the window's own PropList must agree after an accepted edit and after a
    // refused one.
    EXPECT_EQ(Reg(c.name), c.stored);
    EXPECT_EQ(form_->PropList[RowOf(c.name)].Value, c.stored);
  }
  // The file editor's Browse goes through the file dialog.
  Then([](QWidget* w) {
    auto* d = qobject_cast<TBrowseForm*>(w);
    if (!d) return false;
    EXPECT_EQ(d->windowTitle(), "SSL key file");
    // The click is posted so that this step can return first. A direct click would open the file
    // dialog while this step was still running, with its answer still queued behind it.
    QTimer::singleShot(0, d->BrowseBtn, &QPushButton::click);
    return true;
  });
  ThenFileDialog(QString::fromStdString(picked));
  Then([](QWidget* w) {
    auto* d = qobject_cast<TBrowseForm*>(w);
    // The same form is waited for twice. While its path is still empty the file dialog has not
    // delivered the pick, so the step declines until the text arrives.
    if (!d || d->PathEdit->text().isEmpty()) return false;
    d->accept();
    return true;
  });
  DoubleClickRow("SSLKey");
  EXPECT_EQ(Reg("SSLKey"), picked);
  Shot(&f, "edited");
}

TEST_F(ManagerTest, AdministratorPasswordIsStoredAsASaltedHash) {
  TManagerForm& f = Open();
  std::vector<std::string> hashes;
  // The same password is entered twice, so that any difference between the two stored texts comes
  // from the salt.
  for (int i = 0; i < 2; ++i) {
    ThenPassword("secret");
    DoubleClickRow("AdminHash");
    hashes.push_back(Reg("AdminHash"));
    // The whole text must match: eight upper-case hex digits of salt, a dash, and 64 hex digits,
    // which is one SHA-256 digest at four bits a digit.
    EXPECT_TRUE(std::regex_match(hashes.back(), std::regex("[0-9A-F]{8}-[0-9A-F]{64}"))) << hashes.back();
    EXPECT_EQ(ShownValue("AdminHash"), "**********");
  }
  EXPECT_NE(hashes[0], hashes[1]);  // a new salt each time
  // An independent recomputation: SHA256(upper hex SHA256(password + salt)).
  const std::string script =
      "import hashlib,sys\n"
      "salt,h=sys.argv[1].split('-')\n"
      "inner=hashlib.sha256(('secret'+salt).encode()).hexdigest().upper()\n"
      "sys.exit(0 if hashlib.sha256(inner.encode()).hexdigest().upper()==h else 1)\n";
  // The script gets the stored text as its one argument, splits it at the dash and hashes the salt
  // as text, not as decoded bytes. It exits 0 only on a match. Hex digits and a dash need no
  // quoting in the shell command.
  const std::string scriptFile = tmp_ + "/check_hash.py";
  std::ofstream(scriptFile) << script;
  for (const auto& h : hashes)
    EXPECT_EQ(std::system((std::string(DV_PYTHON) + " " + scriptFile + " " + h).c_str()), 0) << h;
  // An empty password clears the setting: the stored text becomes empty, not a salted hash of
  // nothing, and the row loses its mask.
  ThenPassword("");
  DoubleClickRow("AdminHash");
  EXPECT_EQ(Reg("AdminHash"), "");
  EXPECT_EQ(ShownValue("AdminHash"), "");
  (void)f;
}

TEST_F(ManagerTest, ExportWritesTheFileAndImportValidates) {
  // A slash in the value brings out the export's escaping, which writes a/b as a\/b.
  SetReg("AdminPath", "a/b");
  TManagerForm& f = Open();
  const std::string out = tmp_ + "/settings.json";
  ThenFileDialog(QString::fromStdString(out));
  QTest::mouseClick(Child<QPushButton>(&f, "ExportBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Manager settings exported to " + out);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // Owner access only, because the file carries the registry values themselves and not the masks
  // shown in the list.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = ReadFile(out);
  // The layout is a byte order mark, a header object, CR LF, one object with the settings in
  // kInstanceKeys order, and CR LF.
  std::string expect = "\xEF\xBB\xBF{\"FileType\":\"ManagerSettings\",\"Version\":\"7.19\"}\r\n{";
  for (size_t i = 0; i < kInstanceKeyCount; ++i) {
    // A key with no stored value is expected in the file with its default, so the export is
    // complete even for settings that were not edited.
    std::string v = Reg(kInstanceKeys[i].Name, kInstanceKeys[i].Default);
    if (v == "a/b") v = "a\\/b";
    expect += std::string(i ? "," : "") + "\"" + kInstanceKeys[i].Name + "\":\"" + v + "\"";
  }
  expect += "}\r\n";
  EXPECT_EQ(bytes, expect);
  // The bytes as xxd shows them: the BOM first, CR LF after each line.
  EXPECT_EQ(std::system(("xxd -p -l 3 '" + out + "' | grep -qx efbbbf").c_str()), 0);

  // Runs one import through the real button and returns the last box's text, or an empty string
  // when no box appeared.
  auto import = [&](const std::string& text) {
    const std::string in = tmp_ + "/in.json";
    // Binary mode keeps the CR LF as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before the dialog picks it.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << text;
    boxes_.clear();
    ThenFileDialog(QString::fromStdString(in));
    QTest::mouseClick(Child<QPushButton>(&f, "ImportBtn"), Qt::LeftButton);
    return boxes_.empty() ? std::string() : boxes_.back().Text;
  };
  const std::string head = "{\"FileType\":\"ManagerSettings\",\"Version\":\"7.19\"}\r\n";
  const std::string before = Reg("WSPort");
  // A file may name just some settings. HTTPPort changes and WSPort, which is absent, keeps its
  // value.
  EXPECT_EQ(import(head + "{\"HTTPPort\":\"81\"}\r\n"), "Manager settings imported");
  EXPECT_EQ(Reg("HTTPPort"), "81");
  EXPECT_EQ(Reg("WSPort"), before);
  EXPECT_EQ(ShownValue("HTTPPort"), "81");
  // Three outcomes in one file: WSPort 0 is out of range and named in the message, "05" is
  // accepted and stored as "5", and "httpport" is passed over without being reported.
  EXPECT_EQ(import(head + "{\"WSPort\":\"0\",\"AdminTimeout\":\"05\",\"httpport\":\"82\"}\r\n"),
            "Manager settings imported\nNot imported (invalid): WSPort");
  EXPECT_EQ(Reg("WSPort"), before);
  EXPECT_EQ(Reg("AdminTimeout"), "5");
  EXPECT_EQ(Reg("HTTPPort"), "81");  // names match with case
  // Yes and No stored as their editor stores them.
  EXPECT_EQ(import(head + "{\"SSL\":\"yes\",\"SSLRedirect\":\"NO\"}\r\n"), "Manager settings imported");
  EXPECT_EQ(Reg("SSL"), "Yes");
  EXPECT_EQ(Reg("SSLRedirect"), "No");
  // A well-formed file whose names are all unknown gets a message of its own, distinct from the
  // one for an invalid file.
  EXPECT_EQ(import(head + "{\"Other\":\"1\"}\r\n"), "No settings found");
  EXPECT_EQ(import("{\"FileType\":\"ManagerSettings\"}"), tmp_ + "/in.json is not a valid Manager Settings file");
  EXPECT_EQ(boxes_.back().Kind, "error");
  // What the export wrote comes back unchanged.
  EXPECT_EQ(import(bytes), "Manager settings imported");
  EXPECT_EQ(Reg("AdminPath"), "a/b");
  EXPECT_EQ(Reg("WSPort"), before);
  EXPECT_EQ(ManagerSettingsFileText(f.PropList), bytes);

  // While the service runs, the refusal comes before any dialog.
  RegisterFake();
  // The window was opened before the service was registered, so it must refresh before its Start
  // button is enabled.
  QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
  QTest::mouseClick(f.ServiceStartBtn, Qt::LeftButton);
  ASSERT_EQ(f.GetServiceState(), 4);
  boxes_.clear();
  QTest::mouseClick(Child<QPushButton>(&f, "ImportBtn"), Qt::LeftButton);
  // No file dialog answer is queued here, and the one box is the refusal itself.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "info");
  EXPECT_EQ(boxes_[0].Text, "Poker service must be stopped before importing settings");
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, SecretsAreTypedTwiceAndNeverShownInClear) {
  SetReg("SSLPassword", "stored-secret");
  TManagerForm& f = Open();
  struct TCase {
    const char* name;
    const char* first;
    const char* second;
    bool stored;  // false: the two differ, Cancel after the refusal
  };
  // For each secret the mismatch comes first and the matching pair second, so the refused entry is
  // compared with an untouched value. "new 0ne" differs from "new one" by a single character, a
  // zero for the letter o.
  for (const TCase c : {TCase{"SSLPassword", "new one", "new 0ne", false}, TCase{"SSLPassword", "new one", "new one", true},
                        TCase{"AdminHash", "pw", "wp", false}, TCase{"AdminHash", "pw", "pw", true}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.first + "/" + c.second);
    const std::string before = Reg(c.name);
    QString mismatch;
    bool stayedOpen = false;
    Then([&](QWidget* w) {
      auto* d = qobject_cast<TPasswordForm*>(w);
      if (!d) return false;
      EXPECT_EQ(d->windowTitle(), QString::fromStdString(f.PropList[RowOf(c.name)].PropName));
      // Both boxes hide what is typed, and the stored secret is not in them.
      EXPECT_EQ(d->PasswordEdit->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d->ConfirmEdit->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d->PasswordEdit->text(), "");
      EXPECT_EQ(d->ConfirmEdit->text(), "");
      Shot(d, std::string("secret-") + c.name);
      d->PasswordEdit->setText(c.first);
      d->ConfirmEdit->setText(c.second);
      // The button is clicked instead of calling accept(), because what is tested is whether the
      // button lets the dialog close.
      d->findChild<QPushButton*>("OkBtn")->click();
      stayedOpen = d->isVisible();
      mismatch = d->MismatchLabel->text();
      // A refused dialog stays open, and DoubleClickRow would not return until something closed
      // it.
      if (stayedOpen) d->reject();
      return true;
    });
    DoubleClickRow(c.name);
    EXPECT_EQ(stayedOpen, !c.stored);
    EXPECT_EQ(mismatch, c.stored ? "" : "The two entries do not match");
    // One check for both directions: the value must change when the entries match and stay the
    // same when they differ.
    EXPECT_EQ(Reg(c.name) == before, !c.stored);
    EXPECT_EQ(ShownValue(c.name), Reg(c.name, "").empty() ? "" : "**********");
  }
  EXPECT_EQ(Reg("SSLPassword"), "new one");
  // A mismatch is reported in the dialog's own label, so no message box may have appeared.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ManagerTest, AChangedSettingTellsItIsReadAtTheNextStart) {
  // A DVService started outside the manager holds the data folder's lock.
  QProcess holder;
  holder.start(DV_PYTHON, {"-c", kHoldLock, QString::fromStdString(data_ + "DVService.lock")});
  ASSERT_TRUE(holder.waitForStarted());
  TManagerForm& f = Open();
  EXPECT_FALSE(f.SettingsNote->isVisible());
  // waitForStarted only says that the Python process exists. Taking the lock comes a little later,
  // so the window is polled until it sees the holder.
  ASSERT_TRUE(WaitUntil([&] { return f.OutsideServiceProcessId() > 0; }, 10));
  ThenInput("8123");
  DoubleClickRow("HTTPPort");
  EXPECT_EQ(Reg("HTTPPort"), "8123");
  EXPECT_TRUE(f.SettingsNote->isVisible());
  EXPECT_EQ(f.SettingsNote->text(), "The service reads the settings at its next start.");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "info");
  EXPECT_NE(boxes_[0].Text.find("started outside the manager, reads this setting at its next start: restart it"),
            std::string::npos)
      << boxes_[0].Text;
  holder.kill();
  holder.waitForFinished();
  // Nothing runs: the note alone, no box.
  ASSERT_TRUE(WaitUntil([&] { return f.OutsideServiceProcessId() == 0; }, 10));
  boxes_.clear();
  ThenInput("8124");
  DoubleClickRow("HTTPPort");
  EXPECT_EQ(Reg("HTTPPort"), "8124");
  EXPECT_TRUE(boxes_.empty());
  Shot(&f, "note");
}

TEST_F(ManagerTest, AChangeWhileOurServiceRunsOffersARestart) {
  RegisterFake();
  TManagerForm& f = Open();
  std::string error;
  TServiceControl ctl;
  // Started past the window, whose own Start button would have left it knowing that the service
  // runs.
  ASSERT_TRUE(ctl.Start({}, error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return ctl.Status() == svRunning; }, 30));
  const pid_t before = ctl.ProcessId();
  // Still coming up as far as the window knows: the list is open to edits.
  TRegistry().WriteString(kDVServiceKey, "Status", "StartPending");
  QTest::mouseClick(f.StatusRefreshBtn, Qt::LeftButton);
  ASSERT_TRUE(f.PropertyListView->isEnabled());
  ThenInput("8125");
  DoubleClickRow("HTTPPort");  // the question is answered Yes
  // The question must be the first box; others may follow it.
  ASSERT_GE(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Kind, "confirm");
  EXPECT_EQ(boxes_[0].Text, "The poker service reads this setting at its next start. Restart the service now?");
  // Signal 0 delivers nothing and only asks whether the process exists, so a failure means that
  // the old service has ended.
  EXPECT_TRUE(WaitUntil([&] { return ::kill(before, 0) != 0; }, 30));
  // A running state alone could still be the old process, so the process id must differ as well.
  EXPECT_TRUE(WaitUntil([&] { return ctl.Status() == svRunning && ctl.ProcessId() != before; }, 30));
  EXPECT_EQ(f.GetServiceState(), 4);
  QTest::mouseClick(f.ServiceStopBtn, Qt::LeftButton);
}

TEST_F(ManagerTest, ExportNeverWritesThroughALinkPlantedBesideIt) {
  TManagerForm& f = Open();
  const std::string out = tmp_ + "/planted.json", victim = tmp_ + "/victim";
  std::ofstream(victim) << "untouched";
  // Every name a fixed temporary file could have had.
  fs::create_symlink(victim, out + ".tmp");
  ThenFileDialog(QString::fromStdString(out));
  QTest::mouseClick(Child<QPushButton>(&f, "ExportBtn"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Manager settings exported to " + out);
  EXPECT_EQ(ReadFile(victim), "untouched");
  EXPECT_EQ(ReadFile(out), ManagerSettingsFileText(f.PropList));
  EXPECT_TRUE(fs::is_symlink(out + ".tmp"));
  // No temporary file is left behind.
  int files = 0;
  // Counts names that begin with "planted.json.", leaving out the planted link. The final dot
  // keeps the export itself, planted.json, out of the count.
  for (const auto& e : fs::directory_iterator(tmp_))
    files += e.path().filename().string().rfind("planted.json.", 0) == 0 && e.path() != out + ".tmp";
  EXPECT_EQ(files, 0);
}

TEST_F(DesktopUserTest, AnExportGetsItsExtensionAndInTheUsersFolderIsTheUsers) {
  TManagerForm& f = Open();
  struct TCase {
    std::string typed, written;
    uid_t owner;
  };
  // A name without an extension gets .json, while one with an extension is kept. Files in the
  // user's home belong to the user, and those elsewhere to root, uid 0.
  const TCase cases[] = {
      {home_ + "/settings", home_ + "/settings.json", uid_},
      {home_ + "/named.txt", home_ + "/named.txt", uid_},
      {tmp_ + "/roots", tmp_ + "/roots.json", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.clear();
    ThenFileDialog(QString::fromStdString(c.typed));
    QTest::mouseClick(Child<QPushButton>(&f, "ExportBtn"), Qt::LeftButton);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, "Manager settings exported to " + c.written);
    struct stat st {};
    ASSERT_EQ(::stat(c.written.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(c.written), ManagerSettingsFileText(f.PropList));
  }
}

// The firewall window against the real nft, in a network namespace of the
// test's own (the window thread's namespace is swapped for a new one and back,
// and the host's ruleset reads the same before and after): every button's
// text, the rule with the manager's four ports, and nft missing from PATH.
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "manager/manager_dialogs.h"
#include "platform/process/run_program.h"
#include "support/manager_harness.h"
#include "tests/support/netns.h"

namespace fs = std::filesystem;

TEST_F(ManagerTest, FirewallWindowInANamespaceOfItsOwn) {
  const auto sh = [](const std::string& cmd) { return RunProgram({"sh", "-c", cmd}).Output; };
  if (::geteuid() != 0) GTEST_SKIP() << "nft and network namespaces need root";
  dvtest::TThreadNetns ns;
  ASSERT_TRUE(ns.Entered()) << "cannot make a network namespace";
  SetReg("HTTPPort", "8080");
  SetReg("WSPort", "8081");
  SetReg("HTTPSPort", "abc");  // an invalid port is left out of the rule
  SetReg("WSSPort", "8443");
  TManagerForm& f = Open();
  const std::string program =
      (fs::path(QApplication::applicationFilePath().toStdString()).parent_path() / "DVService").string();
  struct TClick {
    const char* button;
    const char* kind;
    std::string text;
  };
  const std::vector<TClick> clicks = {
      {"AddBtn", "info", "Firewall rule added for Dorvik 7: " + program},
      {"AddBtn", "info", "Firewall rule already exists for Dorvik 7"},
      {"StatusBtn", "info", "Dorvik 7 firewall rule found for " + program},
      {"RemoveBtn", "info", "Firewall rule removed for Dorvik 7"},
      {"RemoveBtn", "info", "No firewall rule found for Dorvik 7"},
      {"StatusBtn", "error", "Cannot run nft: No such file or directory"},  // nft gone from PATH
  };
  std::string ruleAfterAdd;
  const std::string path = std::getenv("PATH");
  for (size_t i = 0; i <= clicks.size(); ++i) {
    Then([&, i](QWidget* w) {
      auto* form = qobject_cast<TFirewallForm*>(w);
      if (!form || boxes_.size() != i) return false;
      if (i == 1) ruleAfterAdd = sh("nft list table inet dorvik7");
      if (i == 5) ::setenv("PATH", bin_.c_str(), 1);
      if (i == 0) Shot(form, "firewall");
      QPushButton* b = i < clicks.size() ? Child<QPushButton>(form, clicks[i].button) : form->OkBtn;
      QTimer::singleShot(0, b, &QPushButton::click);
      return true;
    });
  }
  QTest::mouseClick(Child<QPushButton>(&f, "FirewallBtn"), Qt::LeftButton);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(boxes_.size(), clicks.size());
  for (size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_EQ(boxes_[i].Kind, clicks[i].kind) << i;
    EXPECT_EQ(boxes_[i].Text, clicks[i].text) << i;
  }
  EXPECT_NE(ruleAfterAdd.find("tcp dport { 8080, 8081, 8443 } accept comment \"Dorvik 7: " + program + "\""),
            std::string::npos)
      << ruleAfterAdd;
  EXPECT_EQ(sh("nft list ruleset"), "");  // the table went with its last rule
  EXPECT_TRUE(ns.Leave()) << "the host's ruleset changed";
}

// Proves the firewall rule against the real nft inside a network namespace
// of the test's own (the thread's namespace is swapped for a new one, so the
// host's ruleset is never touched: it reads the same before and after):
// add, add again, find, remove and remove again on an empty ruleset; the
// rule's placement ahead of a premade drop policy, reject rule or jump to a
// rejecting chain, where it lets a TCP connect from a second namespace
// through; a hand-made rule of another program; and nft
// missing from PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/firewall/firewall.h"
#include "platform/process/run_program.h"
#include "tests/support/netns.h"

namespace {

std::string Sh(const std::string& cmd) { return RunProgram({"sh", "-c", cmd}).Output; }

class Firewall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "nft and network namespaces need root";
    ns_ = std::make_unique<dvtest::TThreadNetns>();
    ASSERT_TRUE(ns_->Entered()) << "cannot make a network namespace";
  }
  void TearDown() override {
    if (ns_ && ns_->Entered()) {
      EXPECT_TRUE(ns_->Leave()) << "the host's ruleset changed";
    }
  }
  static int RuleCount() {
    return std::atoi(Sh("nft -a list ruleset | grep -c 'comment \"Dorvik 7: '").c_str());
  }
  std::unique_ptr<dvtest::TThreadNetns> ns_;
  const std::vector<std::string> ports_{"8080", "8081", "8443", "08443", "0", "x"};
};

}  // namespace

TEST_F(Firewall, AddFindRemoveOnAnEmptyRuleset) {
  EXPECT_EQ(FindFirewallRule("Dorvik 7"), "");
  EXPECT_EQ(AddFirewallRule("Dorvik 7", "/opt/dv/DVService", ports_), "");
  const std::string rules = Sh("nft list table inet dorvik7");
  EXPECT_NE(rules.find("type filter hook input priority filter; policy accept;"), std::string::npos) << rules;
  EXPECT_NE(rules.find("tcp dport { 8080, 8081, 8443 } accept comment \"Dorvik 7: /opt/dv/DVService\""),
            std::string::npos)
      << rules;
  EXPECT_EQ(AddFirewallRule("Dorvik 7", "/opt/dv/DVService", ports_), "Firewall rule already exists for Dorvik 7");
  EXPECT_EQ(RuleCount(), 1);
  EXPECT_EQ(FindFirewallRule("Dorvik 7"), "/opt/dv/DVService");
  EXPECT_EQ(RemoveFirewallRule("Dorvik 7"), "");
  EXPECT_EQ(Sh("nft list ruleset"), "");
  EXPECT_EQ(RemoveFirewallRule("Dorvik 7"), "No firewall rule found for Dorvik 7");
}

TEST_F(Firewall, GoesAheadOfEveryRejectAndLetsAConnectThrough) {
  // A second namespace joined by a veth pair, the listener in ours.
  Sh("ip link add dv0 type veth peer name dv1 && ip addr add 10.47.0.1/24 dev dv0 && ip link set dv0 up");
  dvtest::TNetns peer;
  ASSERT_FALSE(peer.Pid().empty());
  Sh("ip link set dv1 netns " + peer.Pid());
  const std::string in = peer.In();
  peer.Run("ip addr add 10.47.0.2/24 dev dv1 && ip link set dv1 up");
  // The listener lives until the test ends (however long a busy machine
  // makes it), and the test goes on once a connect from the peer reaches
  // it, before any ruleset.
  TProgramRun listener = RunProgram(
      {"sh", "-c", "python3 -c 'import socket,time;s=socket.socket();s.bind((\"10.47.0.1\",8080));s.listen(1024);"
                   "time.sleep(86400)' >/dev/null 2>&1 & echo $!"});
  struct TStop {
    std::string pid;
    ~TStop() { Sh("kill " + pid); }
  } stop{listener.Output};
  // A blocked connect may give up after 2 s (a dropped SYN gets no answer,
  // however fast the machine); one let through has a generous deadline.
  auto connect = [&](int Seconds) {
    return RunProgram({"sh", "-c", in + "python3 -c 'import socket;socket.create_connection((\"10.47.0.1\",8080)," +
                                       std::to_string(Seconds) + ")'"})
        .ExitCode;
  };
  bool ready = false;
  for (int i = 0; i < 60 && !ready; ++i) {
    ready = connect(1) == 0;
    if (!ready) Sh("sleep 0.5");
  }
  ASSERT_TRUE(ready) << "the listener never took a connect from the peer";
  // The layouts that block: a drop policy; a reject rule at the end of an
  // accepting chain (the zone firewall's layout); a reject in a chain that
  // the input chain jumps to.
  struct TLayout {
    const char* name;
    const char* setup;
  };
  const TLayout layouts[] = {
      {"drop policy",
       "nft add chain inet filter input '{ type filter hook input priority 0; policy drop; }' && "
       "nft add rule inet filter input iif lo accept"},
      {"reject rule",
       "nft add chain inet filter input '{ type filter hook input priority 0; policy accept; }' && "
       "nft add rule inet filter input iif lo accept && "
       "nft add rule inet filter input ct state established,related accept && "
       "nft add rule inet filter input reject with icmpx type admin-prohibited"},
      {"reject behind a jump",
       "nft add chain inet filter zones && nft add rule inet filter zones reject && "
       "nft add chain inet filter input '{ type filter hook input priority 10; policy accept; }' && "
       "nft add rule inet filter input iif lo accept && nft add rule inet filter input jump zones"},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    Sh(std::string("nft add table inet filter && ") + l.setup);
    EXPECT_NE(connect(2), 0);  // blocked
    EXPECT_EQ(AddFirewallRule("Dorvik 7", "/opt/dv/DVService", ports_), "");
    EXPECT_EQ(connect(30), 0);
    const std::string chain = Sh("nft list chain inet filter input");
    EXPECT_NE(chain.find("comment \"Dorvik 7: /opt/dv/DVService\""), std::string::npos) << chain;
    EXPECT_LT(chain.find("Dorvik 7"), chain.find("iif \"lo\""));  // at the top
    EXPECT_EQ(Sh("nft list tables | grep -c dorvik7"), "0\n");
    EXPECT_EQ(RemoveFirewallRule("Dorvik 7"), "");
    EXPECT_EQ(Sh("nft list chain inet filter input | grep -c Dorvik"), "0\n");
    Sh("nft flush ruleset");
  }
}

TEST_F(Firewall, AHandMadeRuleOfAnotherProgramCounts) {
  Sh("nft add table inet filter && nft add chain inet filter input "
     "'{ type filter hook input priority 0; policy accept; }' && "
     "nft add rule inet filter input tcp dport 9 accept comment '\"Dorvik 7: /other/prog\"'");
  EXPECT_EQ(FindFirewallRule("Dorvik 7"), "/other/prog");
  EXPECT_EQ(AddFirewallRule("Dorvik 7", "/opt/dv/DVService", ports_), "Firewall rule already exists for Dorvik 7");
  EXPECT_EQ(RuleCount(), 1);
  Sh("nft flush ruleset");
}

TEST_F(Firewall, NftMissingThrowsItsText) {
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  try {
    FindFirewallRule("Dorvik 7");
    ADD_FAILURE() << "no error";
  } catch (const EFirewallError& e) {
    EXPECT_NE(std::string(e.what()).find("nft"), std::string::npos) << e.what();
  }
  ::setenv("PATH", path.c_str(), 1);
}

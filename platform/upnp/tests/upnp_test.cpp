// The UPnP layer against a real router (miniupnpd on nftables) in network
// namespaces of the test's own, the test's thread being the LAN client; the
// host's ruleset reads the same before and after. A recording gateway shows
// what the router cannot: the NewEnabled and lease sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "platform/upnp/upnp.h"
#include "tests/support/upnp_lab.h"

using dvtest::TUPnPLab;

namespace {

// Each test gets a lab of its own. gtest runs TearDown even after SetUp skips, and lab_ is still
// null then, hence the check before Leave.
class UPnP : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    lab_ = std::make_unique<TUPnPLab>();
    ASSERT_TRUE(lab_->Ready()) << "cannot make the namespaces";
  }
  void TearDown() override {
    if (lab_) {
      EXPECT_TRUE(lab_->Leave()) << "the host's ruleset changed";
    }
  }
  std::unique_ptr<TUPnPLab> lab_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(UPnP, AddsListsAndRemovesOnTheRouter) {
  ASSERT_TRUE(lab_->StartRouter());
  // The list starts with one stale element, so finding it empty proves that RefreshMappings
  // cleared it. The call still returns true: a router without mappings is a success, unlike no
  // router.
  std::vector<TPortMapping> list(1);
  EXPECT_TRUE(RefreshMappings(list));
  EXPECT_TRUE(list.empty());

  ASSERT_TRUE(AddMapping(8080, 8080, true, TUPnPLab::kClientIP, "TCP", "Dorvik HTTP"));
  // The external and internal ports differ here, so swapping them anywhere on the way would show.
  ASSERT_TRUE(AddMapping(9000, 9001, true, TUPnPLab::kClientIP, "UDP", "Voice"));
  ASSERT_TRUE(RefreshMappings(list));
  // Fatal on a mismatch, because the loop below indexes two entries.
  ASSERT_EQ(list.size(), 2u);
  // In the router's own order, which is not the order of adding.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ExtPort < b.ExtPort; });
  const struct {
    const char* desc;
    int ext, in;
    const char* protocol;
  } want[] = {{"Dorvik HTTP", 8080, 8080, "TCP"}, {"Voice", 9000, 9001, "UDP"}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list[i].Desc, want[i].desc);
    EXPECT_EQ(list[i].ExtPort, want[i].ext);
    EXPECT_EQ(list[i].IntPort, want[i].in);
    EXPECT_EQ(list[i].Protocol, want[i].protocol);
    EXPECT_EQ(list[i].ExtIP, TUPnPLab::kExternalIP);
    EXPECT_EQ(list[i].IntIP, TUPnPLab::kClientIP);
    EXPECT_TRUE(list[i].Enabled);
  }
  const std::string listed = TUPnPLab::Listed();
  EXPECT_TRUE(Has(listed, "TCP  8080->10.48.0.2:8080  'Dorvik HTTP'")) << listed;
  EXPECT_TRUE(Has(listed, "UDP  9000->10.48.0.2:9001  'Voice'")) << listed;
  // Looks past the UPnP answers at the router's own packet rules, so a mapping that is merely
  // listed does not pass.
  EXPECT_TRUE(Has(lab_->RouterRules(), "th dport 8080 dnat ip to 10.48.0.2:8080")) << lab_->RouterRules();

  // The mapping carries a connection from the WAN to a listener on the LAN.
  // (the listener says when it listens: a loaded machine starts it late)
  const std::string ready = ::testing::TempDir() + "upnp_listening_" + std::to_string(getpid());
  // A file left by an earlier process with the same ID would end the wait below before the
  // listener is up.
  std::filesystem::remove(ready);
  // The shell puts Python in the background and echoes its process ID, which the kill below needs.
  // The ready file is created only after listen(), so its existence means that connections are
  // taken. The sleep ends the listener by itself after 600 s if an assertion leaves the test
  // before the kill.
  const std::string listener = dvtest::Shell(
      std::string(DV_PYTHON) +
      " -c 'import socket,time;s=socket.socket();s.bind((\"10.48.0.2\",8080));s.listen();open(\"" + ready +
      "\",\"w\").close();time.sleep(600)'"
      " >/dev/null 2>&1 & echo $!");
  // Waits at most 6000 x 50 ms = 300 s, well within the listener's 600 s.
  for (int i = 0; i < 6000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "the LAN listener never listened";
  std::filesystem::remove(ready);
  int st = -1;
  // Connecting from the WAN side to the external address makes the packet cross the mapping. The
  // listener never calls accept(); the kernel completes the handshake from the backlog. A refusal
  // or the 3 s timeout raises in Python, which then exits with a nonzero status.
  lab_->Wan.Run(std::string(DV_PYTHON) + " -c 'import socket;socket.create_connection((\"81.48.0.1\",8080),3)'",
                &st);
  EXPECT_EQ(st, 0) << "no connection from the WAN through the mapping";
  dvtest::Shell("kill " + listener);

  // Removal goes by external port and protocol, so the UDP mapping on 9000 must survive it, as the
  // last checks confirm.
  EXPECT_TRUE(RemoveMapping(8080, "TCP"));
  EXPECT_FALSE(Has(TUPnPLab::Listed(), "Dorvik HTTP"));
  EXPECT_FALSE(Has(lab_->RouterRules(), "dport 8080"));
  ASSERT_TRUE(RefreshMappings(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Desc, "Voice");
}

TEST_F(UPnP, ADisabledEntryGoesOutAsNewEnabled0) {
  ASSERT_TRUE(lab_->StartRouter(/*Recording=*/true));
  // Add sends a disabled mapping through a request it builds itself and an enabled one through the
  // library's call, so one of each covers both paths.
  ASSERT_TRUE(AddMapping(8081, 8082, false, TUPnPLab::kClientIP, "TCP", "Off"));
  ASSERT_TRUE(AddMapping(8083, 8083, true, TUPnPLab::kClientIP, "UDP", "On"));
  const std::string log = lab_->SoapLog();
  // Each fragment must appear in the log unbroken, which fixes the order of the arguments as well
  // as their values. The first also tells external port 8081 from internal 8082.
  for (const char* call : {"<NewExternalPort>8081</NewExternalPort><NewProtocol>TCP</NewProtocol>"
                           "<NewInternalPort>8082</NewInternalPort><NewInternalClient>10.48.0.2</NewInternalClient>"
                           "<NewEnabled>0</NewEnabled><NewPortMappingDescription>Off</NewPortMappingDescription>"
                           "<NewLeaseDuration>0</NewLeaseDuration>",
                           "<NewEnabled>1</NewEnabled><NewPortMappingDescription>On</NewPortMappingDescription>"
                           "<NewLeaseDuration>0</NewLeaseDuration>"})
    EXPECT_TRUE(Has(log, call)) << log;
  std::vector<TPortMapping> list;
  ASSERT_TRUE(RefreshMappings(list));
  ASSERT_EQ(list.size(), 2u);
  // The entries are not sorted first: the TCP one is expected at index 0, having been added first
  // and being asked for first when the list is read by pages.
  EXPECT_FALSE(list[0].Enabled);
  EXPECT_TRUE(list[1].Enabled);
  EXPECT_EQ(list[1].Protocol, "UDP");
}

TEST_F(UPnP, WithoutARouterEveryCallFailsAfterDiscovery) {
  const auto start = std::chrono::steady_clock::now();
  // No router was started in this test. The stale element shows that the list is emptied even when
  // discovery fails, since clearing comes before the search.
  std::vector<TPortMapping> list(1);
  EXPECT_FALSE(RefreshMappings(list));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // gives up, a generous bound
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(AddMapping(8080, 8080, true, TUPnPLab::kClientIP, "TCP", "x"));
}

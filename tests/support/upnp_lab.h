// Test and benchmark helper (header-only): a home network in namespaces of
// the test's own, with a real UPnP router (miniupnpd on nftables).
//
//   LAN client (the calling thread's namespace, 10.48.0.2)
//     -- veth -- router (10.48.0.1 | 81.48.0.1, forwarding, miniupnpd)
//     -- veth -- WAN peer (81.48.0.2)
//
// The external address looks public because the router refuses private and
// reserved ones; it exists only on the router's interface. The client routes
// 239.0.0.0/8 (SSDP) on its link. The router's nftables chains are made
// here, the hooks jumping to the chains the router fills. Instead of the
// router, a small recording gateway (recording_igd.py) can answer, which
// logs every SOAP call it gets.
//
// Making the lab moves the calling thread into the client's namespace;
// Leave (or the end of the lab) moves it back. Needs root.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/netns.h"

namespace dvtest {

class TUPnPLab {
 public:
  static constexpr const char* kClientIP = "10.48.0.2";
  static constexpr const char* kRouterIP = "10.48.0.1";
  static constexpr const char* kExternalIP = "81.48.0.1";
  static constexpr const char* kWanIP = "81.48.0.2";

  TUPnPLab() {
    char tmpl[] = "/tmp/dvupnp-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    if (!client_.Entered() || Router.Pid().empty() || Wan.Pid().empty()) return;
    ready_ = ShellOk("ip link add lan0 type veth peer name lan1 netns " + Router.Pid()) &&
             ShellOk("ip addr add 10.48.0.2/24 dev lan0 && ip link set lan0 up && "
                     "ip route add default via 10.48.0.1 && ip route add 239.0.0.0/8 dev lan0") &&
             Ok(Router, "ip link add wan0 type veth peer name wan1 netns " + Wan.Pid()) &&
             Ok(Router, "ip addr add 10.48.0.1/24 dev lan1 && ip link set lan1 up && "
                        "ip addr add 81.48.0.1/24 dev wan0 && ip link set wan0 up && "
                        "sysctl -qw net.ipv4.ip_forward=1") &&
             Ok(Wan, "ip addr add 81.48.0.2/24 dev wan1 && ip link set wan1 up") &&
             Ok(Router, "nft -f - <<EOF\n"
                        "table inet filter {\n"
                        " chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }\n"
                        " chain miniupnpd { }\n"
                        " chain prerouting { type nat hook prerouting priority -100; policy accept;"
                        " jump prerouting_miniupnpd; }\n"
                        " chain postrouting { type nat hook postrouting priority 100; policy accept;"
                        " jump postrouting_miniupnpd; }\n"
                        " chain prerouting_miniupnpd { }\n"
                        " chain postrouting_miniupnpd { }\n"
                        "}\nEOF");
    std::ofstream(dir_ + "/miniupnpd.conf") << "ext_ifname=wan0\nlistening_ip=lan1\nport=5000\n"
                                               "enable_natpmp=no\nenable_upnp=yes\nsecure_mode=no\n"
                                               "system_uptime=yes\nuuid=3d3cec3a-8cf0-11e0-98ee-00163e480001\n"
                                               "allow 1-65535 10.48.0.0/24 1-65535\n"
                                               "deny 0-65535 0.0.0.0/0 0-65535\n";
  }
  ~TUPnPLab() {
    Leave();
    std::filesystem::remove_all(dir_);
  }
  TUPnPLab(const TUPnPLab&) = delete;
  TUPnPLab& operator=(const TUPnPLab&) = delete;

  // False when the namespaces or their links could not be made.
  bool Ready() const { return ready_; }

  // Stops the router and moves the thread back to the host's namespace
  // (once); answers whether the host's ruleset reads as it did before.
  bool Leave() {
    StopRouter();
    return client_.Leave();
  }

  // Starts miniupnpd, or with Recording the recording gateway, and waits
  // until it takes HTTP requests.
  bool StartRouter(bool Recording = false) {
    StopRouter();
    const std::string pidFile = dir_ + "/router.pid";
    if (Recording) {
      Router.Run(std::string(DV_PYTHON) + " " + DV_SOURCE_DIR + "/tests/support/recording_igd.py " + kRouterIP +
                 " " + SoapLogPath() + " >" + dir_ + "/router.log 2>&1 & echo $! >" + pidFile);
    } else {
      Router.Run("miniupnpd -f " + dir_ + "/miniupnpd.conf -d -P " + pidFile + " >" + dir_ + "/router.log 2>&1 &");
    }
    for (int i = 0; i < 500; ++i) {
      if (Router.Run("ss -Hltn sport = :5000").find("LISTEN") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Stops the router through its pid file (the pid of nsenter is not the
  // daemon's) and waits until it is gone.
  void StopRouter() {
    const std::string pidFile = dir_ + "/router.pid";
    std::string pid;
    std::ifstream(pidFile) >> pid;
    if (pid.empty()) return;
    ::kill(std::stoi(pid), SIGTERM);
    for (int i = 0; i < 300 && ::kill(std::stoi(pid), 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(std::stoi(pid), SIGKILL);
    std::filesystem::remove(pidFile);
  }

  // The router's nftables ruleset, and the mappings as upnpc lists them
  // from the client.
  std::string RouterRules() const { return Router.Run("nft list ruleset"); }
  static std::string Listed() { return Shell("upnpc -l 2>&1"); }

  // The recording gateway's log: one line per SOAP call, the action and then
  // the request body.
  std::string SoapLogPath() const { return dir_ + "/soap.log"; }
  std::string SoapLog() const { return Shell("cat " + SoapLogPath() + " 2>/dev/null"); }

 private:
  TThreadNetns client_;  // first: the links are made from inside it

 public:
  TNetns Router, Wan;

 private:
  static bool Ok(const TNetns& ns, const std::string& command) {
    int st = -1;
    ns.Run(command, &st);
    return st == 0;
  }

  std::string dir_;
  bool ready_ = false;
};

}  // namespace dvtest

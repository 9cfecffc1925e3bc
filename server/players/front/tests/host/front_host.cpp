// A small host for end-to-end tests of the network front: starts the four
// listeners with the settings given as Key=Value arguments and takes commands
// on standard input, one per line:
//   run | stop        mark the game server running or stopped
//   set Key=Value     change a setting
//   counts            print the counted HTTP and WebSocket connections
//   report            run the per-minute admission report (sweeps, rejections)
//   events | errors   print the event or error lines logged so far, then "."
//   threads           print the names of this process's threads, then "."
//   quit              stop the listeners and exit
// Prints "READY" once the listeners are started. Arguments "DataFolder=..." and
// "Running=Yes" set the run-time state rather than a setting.
#include <dirent.h>

#include <iostream>
#include <map>
#include <string>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "platform/threads/threads.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/listeners.h"

namespace {

std::map<std::string, TSysVar*> SettingsByKey() {
  using namespace Setting;
  return {{"SiteName", &SiteName},
          {"SitePassword", &SitePassword},
          {"SitePasswordPOST", &SitePasswordPOST},
          {"AdminPath", &AdminPath},
          {"HTTPPort", &HTTPPort},
          {"WSPort", &WSPort},
          {"SSL", &SSL},
          {"SSLKey", &SSLKey},
          {"SSLPassword", &SSLPassword},
          {"SSLCert", &SSLCert},
          {"SSLRoot", &SSLRoot},
          {"SSLRedirect", &SSLRedirect},
          {"HTTPSPort", &HTTPSPort},
          {"WSSPort", &WSSPort},
          {"LocalIP", &LocalIP},
          {"KeepAlive", &KeepAlive},
          {"ConnectionSweep", &ConnectionSweep},
          {"MaxHTTPConnections", &MaxHTTPConnections},
          {"MaxHTTPConnectionsIP", &MaxHTTPConnectionsIP},
          {"MaxWSConnections", &MaxWSConnections},
          {"MaxWSConnectionsIP", &MaxWSConnectionsIP},
          {"MaxWhitelist", &MaxWhitelist},
          {"BadPasswordMax", &BadPasswordMax},
          {"ProxyIPHeader", &ProxyIPHeader},
          {"ProxyWSS", &ProxyWSS},
          {"SameOriginPolicy", &SameOriginPolicy},
          {"APIPath", &APIPath},
          {"LogRogue", &LogRogue}};
}

bool Apply(const std::string& pair) {
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return false;
  std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
  if (key == "DataFolder") {
    GlobalVar.SetDataFolder(value);
    return true;
  }
  if (key == "Running") {
    GlobalVar.SetRunning(value == "Yes");
    return true;
  }
  static const auto settings = SettingsByKey();
  auto it = settings.find(key);
  if (it == settings.end()) return false;
  it->second->SetsValue(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  NameThread("DV_Service");
  for (int i = 1; i < argc; ++i)
    if (!Apply(argv[i])) {
      std::cerr << "unknown argument " << argv[i] << "\n";
      return 2;
    }
  CreateSSLHandlers();
  CreateHTTPServers();
  CreateWSServers();
  StartListeners();
  NameListenerThreads();
  ServerHooks().SweepConnections = [] { return ConnectData.Sweep(); };
  std::cout << "READY" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line == "run") GlobalVar.SetRunning(true);
    else if (line == "stop") GlobalVar.SetRunning(false);
    else if (line.rfind("set ", 0) == 0) Apply(line.substr(4));
    else if (line == "report") SweepConnections();  // the timer's per-minute job
    else if (line == "counts") std::cout << "http " << ConnectData.HTTPCount() << " ws " << ConnectData.TCPCount() << "\n";
    else if (line == "events") {
      for (int i = 0; i < LogData.EventCount(); ++i) std::cout << LogData.GetEvent(i) << "\n";
    } else if (line == "errors") {
      for (int i = 0; i < LogData.ErrorCount(); ++i) std::cout << LogData.GetError(i) << "\n";
    } else if (line == "threads") {
      if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
          if (e->d_name[0] != '.') std::cout << ThreadNameById(static_cast<pid_t>(std::stoi(e->d_name))) << "\n";
        closedir(d);
      }
    }
    std::cout << "." << std::endl;
  }
  StopListeners();
  FreeSSLHandlers();
  return 0;
}

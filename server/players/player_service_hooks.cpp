#include "server/players/player_service_hooks.h"

#include <string>

#include "server/core/server_hooks.h"
#include "server/players/connection_admission.h"
#include "server/players/listeners.h"
#include "server/players/served_files.h"

void RegisterPlayerServiceHooks() {
  TServerHooks& h = ServerHooks();
  h.CreateSSLHandlers = [] { CreateSSLHandlers(); };
  h.CreateHTTPServers = [] { CreateHTTPServers(); };
  h.CreateWSServers = [] { CreateWSServers(); };
  // The listeners log their own activation failure.
  h.StartListeners = [] {
    StartListeners();
    return std::string();
  };
  h.NameListenerThreads = [] { NameListenerThreads(); };
  h.StopListeners = [] {
    StopListeners();
    FreeSSLHandlers();
  };
  h.LoadClientFiles = [] { StartServedFiles(); };
  h.FreeClientFiles = [] { StopServedFiles(); };
  h.SweepConnections = [] {
    TConnectionSweep s;
    s.HTTPSweeps = ConnectData.KillIdleHTTP();
    s.WSSweeps = ConnectData.KillIdleTCP();
    s.HTTPRejections = ConnectData.ClearHTTPRejects();
    s.WSRejections = ConnectData.ClearTCPRejects();
    return s;
  };
}

// DVService: the service shell. It hands control to the service framework,
// which runs the start-up on this thread, waits for the stop request
// (SIGTERM or SIGINT) and runs the shutdown once. "/INSTALL /SILENT" and
// "/UNINSTALL /SILENT" register and unregister the service; "ManualStart" as
// the first start argument keeps the game server from starting by itself.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/service/service.h"
#include "server/admin/admin_hooks.h"
#include "server/core/event_log.h"
#include "server/core/service_startup.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/player_service_hooks.h"
#include "server/ring/ring_games_db.h"
#include "server/tournaments/tournament_hooks.h"

int main(int argc, char** argv) {
  // Every file and folder the server makes is its own alone (stores, logs,
  // keys, crash files), whatever umask it was started under.
  ::umask(077);
  // DVService always runs in the foreground of its process; when it was
  // spawned detached its stderr is /dev/null.
  LogData.SetEchoToStderr(true);
  RegisterPlayerServiceHooks();
  RegisterAccountsHooks();
  // Ring before tournaments: the tournament side wraps the ring side's
  // WaitGamesClosed.
  RegisterRingHooks();
  RegisterTournamentHooks();
  RegisterAdminHooks();
  TService service("Dorvik7", "Dorvik 7");
  service.OnStart = [](const std::vector<std::string>& args) { ServiceStartup(AutoStartAllowedBy(args)); };
  service.OnStop = [] { ServiceTerminate(); };
  return service.Run(argc, argv);
}

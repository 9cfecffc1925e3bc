// Start-up and shutdown of the service.
//
// ServiceStartup runs on the service thread before the service counts as
// running: it names the thread "DV_Service", reads the instance settings from
// the registry and makes the data folder (then locks it: one server per data
// folder), marks the game server stopped and unlisted, starts the event log,
// opens System.db and builds every setting, copies the fifteen registry
// values into the settings, starts the GUI and admin-timer threads, opens the
// other stores in their order (Language, RingGames, Tournaments, EMailLists,
// Blacklist, Accounts, PlayerData, AdminData), loads the admin-rights keys,
// runs crash recovery when enabled, brings the listeners up, and starts the
// game server unless told not to or AutoStart is off.
//
// ServiceTerminate runs once, on the service thread, at the stop request: it
// stops the game server (forced) when it runs, waits (bounded) for every
// table and tournament thread to finish closing, queues the changed accounts,
// stops the listeners, the admin-timer and GUI threads, the listing threads
// and the two writer threads, and stops the event log last.
//
// A start-up that fails throws EStartupError after writing its line to the
// error log and to stderr; the process then exits non-zero.
//
// Thread safety: both run on the service thread only.
#pragma once

#include <cstdint>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class EStartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the start arguments (those after the program name) allow the auto
// start: not when the first one is exactly "ManualStart".
bool AutoStartAllowedBy(const std::vector<std::string>& Args);

void ServiceStartup(bool AutoStartAllowed);
void ServiceTerminate();

// Bound of the wait for closing tables at service stop.
inline constexpr int kGamesCloseTimeoutMs = 30000;

// Raises the soft limit of open descriptors to the hard limit; answers the
// limit in force afterwards (-1 when unlimited or unknown). The start-up
// calls it and logs "Open file limit: " + the number.
int64_t RaiseOpenFileLimit();

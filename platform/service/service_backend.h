// Service control as the manager sees it: one interface over two backends.
//
// The state is a code: 0 unknown (the store or the service manager cannot be
// read, or a state we do not know), 1 not registered, 2 stopped, 3 starting,
// 4 running, 5 stopping.
//
// Backends:
// - direct: the registration record in the registry store and the status and
//   PID the running service keeps there (TServiceControl);
// - systemd: the unit Dorvik7.service, driven through `systemctl`. DVService's
//   /INSTALL writes the unit and enables it; the service tells systemd it is
//   ready ("READY=1") once its listeners are up, so "starting" lasts until
//   then. A manual start hands its arguments over through an environment file
//   that the service removes once it runs, so a boot start follows AutoStart.
//
// UseSystemdBackend() picks one for DVService's /INSTALL and for the manager
// alike: systemd when /run/systemd/system exists and DV_SERVICE_BACKEND is not
// "direct" ("systemd" there forces it, for tests). DV_SYSTEMD_UNIT_DIR (default /etc/systemd/system) and
// DV_SYSTEMD_RUN_DIR (default /run/dorvik7) move the unit and the
// environment file for tests.
//
// Every call blocks while it runs its helper program; none throws. A backend
// object keeps no state, so it may be used from any thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

enum TServiceStateCode : int {
  scUnknown = 0,
  scNotRegistered = 1,
  scStopped = 2,
  scStarting = 3,
  scRunning = 4,
  scStopping = 5,
};

class TServiceBackend {
 public:
  virtual ~TServiceBackend() = default;

  virtual TServiceStateCode State() const = 0;
  // Process ID of the running service, 0 when none or unknown.
  virtual pid_t ProcessId() const = 0;
  // Asks for a start with Args; the call does not wait for the service.
  virtual bool Start(const std::vector<std::string>& Args, std::string& Error) const = 0;
  // Asks for a stop; the call does not wait for it.
  virtual bool Stop(std::string& Error) const = 0;
  // Ends the service's process at once (SIGKILL).
  bool Kill(std::string& Error) const;
  // Description into the registration record (both backends), and under
  // systemd as the unit's drop-in description.conf.
  virtual bool SetDescription(const std::string& Text, std::string& Error) const;

  // Runs Image with "/INSTALL" "/SILENT" (Install) or "/UNINSTALL" "/SILENT"
  // to its exit; true when it exits with 0.
  static bool RunInstaller(const std::string& Image, bool Install, std::string& Error);
};

// Whether the systemd backend is the one in use (see above).
bool UseSystemdBackend();
std::unique_ptr<TServiceBackend> MakeServiceBackend();

// Where the systemd backend keeps its files.
std::string SystemdUnitDir();
std::string SystemdStartEnvFile();

// DVService's side of the systemd backend, called by TService.
// The unit file's text for the program at ImagePath.
std::string SystemdUnitText(const std::string& ImagePath);
// Writes the unit, then `systemctl daemon-reload` and `enable`.
bool SystemdInstall(const std::string& ImagePath, std::string& Error);
// `systemctl disable`, removes the unit and its drop-ins, `daemon-reload`.
bool SystemdUninstall(std::string& Error);
// Sends "READY=1" to $NOTIFY_SOCKET (nothing when it is not set) and removes
// the start arguments' environment file. Answers whether a datagram was sent.
bool SystemdNotifyReady();

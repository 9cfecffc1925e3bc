// The service framework and the service control layer.
//
// Service side (`TService`): DVService without a switch runs in the
// foreground: OnStart runs on the calling ("service") thread, then the thread
// waits for SIGTERM or SIGINT (the stop request; a system shutdown arrives the
// same way) and runs OnStop exactly once. "/INSTALL" and "/UNINSTALL" (with
// "/SILENT" to print nothing) write and remove the registration record under
// SYSTEM/CurrentControlSet/Services/<name> in the registry store.
//
// While the service runs it keeps, in its registration key, the values "PID"
// (its process ID) and "Status" ("StartPending", "Running", "StopPending",
// "Stopped"), and a start that fails leaves its reason in "StartError" (gone
// after a start that succeeds); the control side reads them. A stale PID (no
// such process, or a process that runs another program) reads as stopped; a
// program file replaced by rename while it runs (an upgrade) is still this
// program. A second run while the record's process lives leaves the record
// alone, and /UNINSTALL refuses while that process lives.
//
// Control side (`TServiceControl`): what the manager needs of the Service
// Control Manager: status, start with arguments (DVService spawned detached with
// setsid), stop (SIGTERM), end the process (SIGKILL) and the process ID.
//
// Under systemd (service_backend.h) "/INSTALL" also writes and enables the
// unit, and the start-up ends with "READY=1" to $NOTIFY_SOCKET.
//
// Thread safety: TService::Run is called once, from main. The stop request is
// taken by a signal handler that only writes to a self-pipe.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

enum TServiceState { svNotInstalled, svStopped, svStartPending, svRunning, svStopPending };

// Text stored in the "Status" value for a state, and back.
const char* ServiceStateText(TServiceState s);

class TService {
 public:
  // Name: "Dorvik7"; DisplayName: "Dorvik 7".
  TService(std::string name, std::string displayName);
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // OnStart gets the start arguments (argv[1..]); it throws to refuse the
  // start. OnStop runs once at the stop request.
  std::function<void(const std::vector<std::string>& args)> OnStart;
  std::function<void()> OnStop;

  // Handles /INSTALL, /UNINSTALL and /SILENT, else runs the service in the
  // foreground. Answers the process exit code: 0 on a clean stop; 1 when the
  // start failed (its message already printed to stderr), 2 for a bad switch.
  int Run(int argc, char** argv);

  // Registration record (also used by the manager's tests).
  static bool Install(const std::string& name, const std::string& displayName, const std::string& imagePath,
                      std::string& error);
  static bool Uninstall(const std::string& name, std::string& error);

  // Asks a running Run() loop of this process to stop (as SIGTERM would).
  static void RequestStop();

 private:
  void SetStatus(TServiceState s, const std::string& startError = {});
  std::string name_, displayName_;
  bool ownsRecord_ = true;
};

// A live process other than this one that runs the program Image (by its
// program file, else by the path it was started with: all that can be read
// of another user's process); 0 when none.
pid_t FindProgramProcess(const std::string& Image);

class TServiceControl {
 public:
  explicit TServiceControl(std::string name = "Dorvik7");

  bool Installed() const;
  TServiceState Status() const;
  // Process ID of the running service, 0 when none.
  pid_t ProcessId() const;
  // Why the last start failed ("" after a start that succeeded).
  std::string StartError() const;
  // Spawns the registered image detached with the arguments. False with a
  // message when not installed, already running, or the spawn failed.
  bool Start(const std::vector<std::string>& args, std::string& error) const;
  // Sends the stop request (SIGTERM).
  bool Stop(std::string& error) const;
  // Ends the process at once (SIGKILL).
  bool Kill(std::string& error) const;

 private:
  std::string key_;
};

// The restart of the host computer, which the service requests only when its
// environment allows it: the build and test machines run as root, where a
// restart request succeeds, so a service started by hand or by a test must
// never restart its host by default.
//
//   DV_REBOOT_RECORD=<file>   the request appends one line to the file and
//                             restarts nothing (tests);
//   DV_ALLOW_HOST_REBOOT=1    the request flushes the file systems and
//                             restarts the host at once;
//   neither                   the request is refused.
#pragma once

#include <functional>
#include <string>

// Answers false with Error set ("host restart is not enabled
// (DV_ALLOW_HOST_REBOOT)", or the system's reason) when the request failed at
// once; true when recorded or requested (the host may be going down).
bool RequestHostReboot(std::string& Error);

// The system call behind the request (sync and reboot), replaced by tests:
// returns 0 or an errno value. An empty function restores the real call.
void SetHostRebootCall(std::function<int()> Call);

// Opening a URL or a folder with the desktop's opener (`xdg-open`).
//
// A program run through sudo or pkexec is root, and a browser refuses to run
// as root: the opener then runs as the desktop user who started it (SUDO_USER,
// else PKEXEC_UID), with that user's HOME, USER, LOGNAME, runtime folder and
// session bus, so the browser opens on the user's own desktop.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The user who started this program through sudo or pkexec; false when
// there is none (or it is unknown).
struct TInvokingUser {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::string Name, Home;
};
bool InvokingUser(TInvokingUser& User);

// Starts the opener for Target (as the invoking user when we are root and one
// is known); its standard streams go to /dev/null and it keeps none of our
// other descriptors. Answers its pid, or 0 with Error set.
pid_t StartDesktopOpener(const std::string& Target, std::string& Error);

// The opener's end: 1 while it still runs, else 0 when it exited with 0 and
// -1 (Error set) when it failed. Poll it; after the caller's deadline,
// ForgetDesktopOpener hands a still running opener to a reaper.
int PollDesktopOpener(pid_t Pid, std::string& Error);
void ForgetDesktopOpener(pid_t Pid);

/*
 * Opens a target with xdg-open, as the user behind sudo or pkexec when the program runs as root.
 * StartDesktopOpener returns without waiting for the opener, so its caller must see to the process
 * ID afterwards: either call PollDesktopOpener until it stops answering 1, or hand the ID to
 * ForgetDesktopOpener.
 */
#include "platform/shell/desktop_opener.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process/run_program.h"

extern char** environ;

// PKEXEC_UID is consulted only when SUDO_USER is unset or empty. Without a matching account the
// answer is false and User stays untouched.
bool InvokingUser(TInvokingUser& User) {
  const passwd* pw = nullptr;
  if (const char* u = std::getenv("SUDO_USER"); u && *u)
    pw = ::getpwnam(u);
  else if (const char* id = std::getenv("PKEXEC_UID"); id && *id)
    pw = ::getpwuid(static_cast<uid_t>(std::atol(id)));
  if (!pw) return false;
  User.Uid = pw->pw_uid;
  User.Gid = pw->pw_gid;
  User.Name = pw->pw_name ? pw->pw_name : "";
  User.Home = pw->pw_dir ? pw->pw_dir : "";
  return true;
}

namespace {

// Our environment with the user's identity in place of root's.
std::vector<std::string> UserEnvironment(const TInvokingUser& u) {
  const std::string runtime = "/run/user/" + std::to_string(u.Uid);
  struct stat st {};
  const bool hasRuntime = ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    // Left out here so that the values added below are not duplicates, and so that root's session
    // bus and runtime folder do not reach the user's process.
    if (key == "HOME" || key == "USER" || key == "LOGNAME" || key == "XDG_RUNTIME_DIR" ||
        key == "DBUS_SESSION_BUS_ADDRESS" || key == "XAUTHORITY")
      continue;
    env.push_back(kv);
  }
  env.push_back("HOME=" + u.Home);
  env.push_back("USER=" + u.Name);
  env.push_back("LOGNAME=" + u.Name);
  if (const char* xa = std::getenv("XAUTHORITY"); xa && *xa) env.push_back(std::string("XAUTHORITY=") + xa);
  if (hasRuntime) {
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (::stat((runtime + "/bus").c_str(), &st) == 0) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
  }
  return env;
}

}  // namespace

pid_t StartDesktopOpener(const std::string& Target, std::string& Error) {
  std::vector<std::string> args;
  std::vector<std::string> env;
  TInvokingUser user;
  if (::geteuid() == 0 && InvokingUser(user) && user.Uid != 0) {
    // --init-groups replaces root's supplementary groups with the user's own, and "--" ends
    // setpriv's options.
    args = {"setpriv", "--reuid=" + std::to_string(user.Uid), "--regid=" + std::to_string(user.Gid),
            "--init-groups", "--", "xdg-open", Target};
    env = UserEnvironment(user);
  } else {
    args = {"xdg-open", Target};
    for (char** e = environ; e && *e; ++e) env.push_back(*e);
  }
  pid_t pid = 0;
  if (int rc = SpawnDetached(args, env, /*SearchPath=*/true, /*NewSession=*/false, pid); rc != 0) {
    Error = "Cannot run " + args[0] + ": " + std::strerror(rc);
    return 0;
  }
  return pid;
}

// Answers 1 while the opener runs, 0 on success and -1 on failure. An answer of 0 means the
// process has been reaped, so Pid must not be polled again.
int PollDesktopOpener(pid_t Pid, std::string& Error) {
  int status = 0;
  const pid_t r = ::waitpid(Pid, &status, WNOHANG);
  if (r == 0) return 1;
  if (r < 0) {
    Error = std::string("Cannot wait for the opener: ") + std::strerror(errno);
    return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  Error = WIFEXITED(status) ? "The opener failed with exit code " + std::to_string(WEXITSTATUS(status))
                            : "The opener was ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

void ForgetDesktopOpener(pid_t Pid) {
  // Waiting in a detached thread reaps the opener without blocking the caller, so no zombie is
  // left.
  std::thread([Pid] { ::waitpid(Pid, nullptr, 0); }).detach();
}

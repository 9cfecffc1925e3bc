// Test and benchmark helper (header-only): network namespaces of the test's
// own, so that links, addresses, routes and nftables rules never reach the
// host's namespace.
//
// TThreadNetns moves the calling thread (and every program it starts later)
// into a fresh namespace and back; it records the host's ruleset first, so
// a test can show that it reads the same afterwards. TNetns is a further
// namespace held by a sleeping process of its own; commands run inside it
// through nsenter, and it goes away with the process. All need root.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace dvtest {

// Runs Command with sh; answers its standard output (standard error is
// left to the test's own) and, through Status, its exit status.
inline std::string Shell(const std::string& Command, int* Status = nullptr) {
  std::string out;
  FILE* p = ::popen(Command.c_str(), "r");
  if (!p) {
    if (Status) *Status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  if (Status) *Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// Command as one single-quoted shell word.
inline std::string Quoted(const std::string& Command) {
  std::string q = "'";
  for (char c : Command) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool ShellOk(const std::string& Command) {
  int st = -1;
  Shell(Command, &st);
  return st == 0;
}

inline std::string NetnsOf(const std::string& Pid) {
  char buf[64] = {};
  const std::string link = "/proc/" + Pid + "/ns/net";
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : std::string();
}

class TThreadNetns {
 public:
  TThreadNetns() {
    if (::geteuid() != 0) return;
    hostRules_ = Shell("nft list ruleset 2>&1");
    host_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (host_ < 0 || ::unshare(CLONE_NEWNET) != 0) return;
    entered_ = true;
    Shell("ip link set lo up");
  }
  ~TThreadNetns() { Leave(); }
  TThreadNetns(const TThreadNetns&) = delete;
  TThreadNetns& operator=(const TThreadNetns&) = delete;

  // False when the namespace could not be made.
  bool Entered() const { return entered_; }
  // Back to the host's namespace (once); answers whether its ruleset reads
  // as it did before.
  bool Leave() {
    if (host_ < 0) return true;
    const bool back = !entered_ || ::setns(host_, CLONE_NEWNET) == 0;
    ::close(host_);
    host_ = -1;
    entered_ = false;
    return back && Shell("nft list ruleset 2>&1") == hostRules_;
  }

 private:
  int host_ = -1;
  bool entered_ = false;
  std::string hostRules_;
};

class TNetns {
 public:
  // Made from the calling thread's namespace; Pid() is empty on failure.
  TNetns() {
    const std::string mine = NetnsOf("thread-self");
    std::string out = Shell("unshare -n sleep 100000 >/dev/null 2>&1 & echo $!");
    pid_ = out.substr(0, out.find('\n'));
    for (int i = 0; i < 200 && !pid_.empty(); ++i) {
      const std::string ns = NetnsOf(pid_);
      if (!ns.empty() && ns != mine) {
        Run("ip link set lo up");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_.clear();
  }
  ~TNetns() {
    if (!pid_.empty()) ::kill(std::stoi(pid_), SIGKILL);
  }
  TNetns(const TNetns&) = delete;
  TNetns& operator=(const TNetns&) = delete;

  const std::string& Pid() const { return pid_; }
  // The prefix that runs a program inside.
  std::string In() const { return "nsenter -t " + pid_ + " -n "; }
  // Runs a shell command inside; answers its standard output.
  std::string Run(const std::string& Command, int* Status = nullptr) const {
    return Shell(In() + "sh -c " + Quoted(Command), Status);
  }

 private:
  std::string pid_;
};

}  // namespace dvtest

/*
 * Runs other programs through posix_spawn, either waiting for the result or letting them go on
 * alone. RunProgram connects two pipes to the child, drains both in one poll loop until each
 * reaches end of file, and only then reaps it and fills in TProgramRun. SpawnDetached keeps no
 * pipes and returns at once with the PID, which its caller must reap.
 */
#include "platform/process/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

constexpr size_t kOutputLimit = 4u << 20;

// Owns both ends of a pipe, so each return path closes them; -1 marks an end that is not open.
struct TPipe {
  int fd[2] = {-1, -1};
  ~TPipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void CloseEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Falls back to the exit code when the program printed only blanks: a silent one ended by signal 9
// gives "exit code 137".
std::string TProgramRun::FailureText() const {
  if (!Started) return StartError;
  std::string t = Trimmed(Errors);
  if (t.empty()) t = Trimmed(Output);
  if (t.empty()) t = "exit code " + std::to_string(ExitCode);
  return t;
}

TProgramRun RunProgram(const std::vector<std::string>& Argv) {
  TProgramRun run;
  TPipe out, err;
  if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
    run.StartError = std::string("Cannot create a pipe: ") + std::strerror(errno);
    return run;
  }
  std::vector<std::string> copy = Argv;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err.fd[1], 2);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write ends, or the reads below would never reach end of file.
  out.CloseEnd(1);
  err.CloseEnd(1);
  if (rc != 0) {
    run.StartError = "Cannot run " + Argv[0] + ": " + std::strerror(rc);
    return run;
  }
  run.Started = true;

  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.Output, &run.Errors};
  int open_count = 2;
  char buf[8192];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        // Past the limit the data is still read but dropped, so the child never blocks on a full
        // pipe. The size is tested before the append, so the last block may overrun the limit by
        // up to 8191 bytes.
        if (sinks[i]->size() < kOutputLimit) sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips a negative descriptor, so a finished stream no longer wakes the loop while
        // the other goes on.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return run;
}

int SpawnDetached(const std::vector<std::string>& Argv, const std::vector<std::string>& Env, bool SearchPath,
                  bool NewSession, pid_t& Pid) {
  std::vector<std::string> args = Argv, env = Env;
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (NewSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Runs after the three opens, so descriptors 0 to 2 stay and the rest close.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  Pid = 0;
  const int rc = SearchPath ? ::posix_spawnp(&Pid, argv[0], &fa, &attr, argv.data(), envp.data())
                            : ::posix_spawn(&Pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// Test helper (header-only): runs a python3 "sink" script that records what a
// real peer (HTTP server, SMTP server) received. The script binds a loopback
// port, prints it on its first line, and appends tab-separated records to a
// file, with backslash, tab, CR and LF written as \\ \t \r \n. The process is
// ended (SIGTERM) by Stop or the destructor.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace dvtest {

class PythonSink {
 public:
  PythonSink() = default;
  ~PythonSink() { Stop(); }
  PythonSink(const PythonSink&) = delete;
  PythonSink& operator=(const PythonSink&) = delete;

  // Runs `interpreter script args...` and waits for the port line. Throws
  // when the process cannot start or prints no port.
  void Start(const std::string& interpreter, const std::vector<std::string>& scriptAndArgs) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {interpreter};
    argv.insert(argv.end(), scriptAndArgs.begin(), scriptAndArgs.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    int rc = posix_spawnp(&pid_, interpreter.c_str(), &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start " + interpreter);
    }
    std::string first;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') first += c;
    close(fds[0]);
    port_ = first.empty() ? 0 : std::stoi(first);
    if (port_ == 0) {
      Stop();
      throw std::runtime_error(scriptAndArgs.empty() ? "sink" : scriptAndArgs[0] + " did not start");
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

  int Port() const { return port_; }

  // One record line split on tabs, each column unescaped.
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) out.push_back(Unescape(col));
    if (!line.empty() && line.back() == '\t') out.push_back("");
    return out;
  }

  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        char n = s[++i];
        out += n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
      } else {
        out += s[i];
      }
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace dvtest

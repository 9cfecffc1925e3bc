// Test helper (header-only, shared by the mail layer's and the mail sender's
// tests): starts smtp_sink.py (aiosmtpd) on a free loopback port as a child
// process, reads back what it recorded, and stops it in the destructor.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace dvtest {

struct SmtpMessage {
  std::string from, subject, to, cc, bcc, body, raw;
  std::vector<std::string> rcpt;
  int port = 0;
};

struct SmtpConnection {
  int port = 0;
  double opened = 0, closed = 0;
};

struct SmtpRecord {
  std::vector<SmtpMessage> messages;
  std::vector<SmtpConnection> connections;            // in order of opening
  std::vector<std::pair<std::string, bool>> logins;  // login, accepted
};

class SmtpSink {
 public:
  // extraArgs: e.g. {"--tls", cert, key}, {"--user", u, "--password", p},
  // {"--delay", "0.3"}.
  SmtpSink(std::string recordFile, std::vector<std::string> extraArgs = {})
      : record_(std::move(recordFile)), args_(std::move(extraArgs)) {
    Start();
  }
  ~SmtpSink() { Stop(); }
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int Port() const { return port_; }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

  SmtpRecord Read() const {
    SmtpRecord r;
    std::ifstream in(record_);
    std::string line;
    SmtpMessage* m = nullptr;
    while (std::getline(in, line)) {
      auto cols = Split(line);
      if (cols.empty()) continue;
      const std::string& k = cols[0];
      if (k == "M") {
        r.messages.emplace_back();
        m = &r.messages.back();
      } else if (k == "E") {
        m = nullptr;
      } else if (k == "O" && cols.size() >= 3) {
        r.connections.push_back({std::stoi(cols[1]), std::stod(cols[2]), 0});
      } else if (k == "C" && cols.size() >= 3) {
        for (auto& c : r.connections)
          if (c.port == std::stoi(cols[1]) && c.closed == 0) c.closed = std::stod(cols[2]);
      } else if (k == "A" && cols.size() >= 3) {
        r.logins.emplace_back(cols[1], cols[2] == "ok");
      } else if (m && cols.size() >= 2) {
        const std::string& v = cols[1];
        if (k == "from") m->from = v;
        else if (k == "rcpt") m->rcpt.push_back(v);
        else if (k == "subject") m->subject = v;
        else if (k == "to") m->to = v;
        else if (k == "cc") m->cc = v;
        else if (k == "bcc") m->bcc = v;
        else if (k == "body") m->body = v;
        else if (k == "raw") m->raw = v;
        else if (k == "port") m->port = std::stoi(v);
      }
    }
    return r;
  }

  // Waits (bounded) until n messages were recorded and their connections closed.
  SmtpRecord WaitFor(size_t n, int timeoutMs = 20000) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      SmtpRecord r = Read();
      size_t closed = 0;
      for (auto& c : r.connections) closed += c.closed != 0;
      if ((r.messages.size() >= n && closed >= r.connections.size()) || std::chrono::steady_clock::now() > deadline)
        return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  void Start() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // The distribution's interpreter: python3-aiosmtpd is installed for it.
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(DV_SOURCE_DIR) + "/platform/mail/tests/support/smtp_sink.py",
                                     record_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    int rc = posix_spawn(&pid_, "/usr/bin/python3", &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start python3");
    }
    std::string first;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') first += c;
    close(fds[0]);
    port_ = first.empty() ? 0 : std::stoi(first);
    if (port_ == 0) {
      Stop();
      throw std::runtime_error("smtp_sink.py did not start");
    }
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

  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) out.push_back(Unescape(col));
    if (!line.empty() && line.back() == '\t') out.push_back("");
    return out;
  }

  std::string record_;
  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace dvtest

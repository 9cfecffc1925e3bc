// Test helper (header-only, shared by the mail layer's and the mail sender's
// tests): starts smtp_sink.py (aiosmtpd) on a free loopback port as a child
// process, reads back what it recorded, and stops it in the destructor.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/python_sink.h"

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
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int Port() const { return sink_.Port(); }

  void Stop() { sink_.Stop(); }

  SmtpRecord Read() const {
    SmtpRecord r;
    std::ifstream in(record_);
    std::string line;
    SmtpMessage* m = nullptr;
    while (std::getline(in, line)) {
      auto cols = PythonSink::Split(line);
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
    std::vector<std::string> args = {std::string(DV_SOURCE_DIR) + "/platform/mail/tests/support/smtp_sink.py", record_};
    args.insert(args.end(), args_.begin(), args_.end());
    // The one interpreter of the tests (DV_PYTHON), which has aiosmtpd.
    sink_.Start(DV_PYTHON, args);
  }

  std::string record_;
  std::vector<std::string> args_;
  PythonSink sink_;
};

}  // namespace dvtest

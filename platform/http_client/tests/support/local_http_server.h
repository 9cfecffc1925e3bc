// Test helper (header-only, shared by several test binaries): starts
// http_sink.py on a free loopback port as a child process, reads back what it
// recorded, and stops it again in the destructor.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/python_sink.h"

namespace dvtest {

struct RecordedRequest {
  std::string method, path, userAgent;
  std::vector<std::pair<std::string, std::string>> fields;
};

class LocalHttpServer {
 public:
  // extraArgs: e.g. {"--status", "500"} or {"--cert", c, "--key", k}.
  LocalHttpServer(std::string recordFile, std::vector<std::string> extraArgs = {}, int port = 0)
      : record_(std::move(recordFile)), args_(std::move(extraArgs)) {
    Start(port);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& scheme = "http", const std::string& path = "/cb") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Stop() { sink_.Stop(); }

  // Starts again on the same port (after Stop).
  void Restart() { Start(port_); }

  std::vector<RecordedRequest> Requests() const {
    std::vector<RecordedRequest> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      auto cols = PythonSink::Split(line);
      if (cols.empty()) continue;
      if (cols[0] == "R" && cols.size() >= 4) {
        out.push_back({cols[1], cols[2], cols[3], {}});
      } else if (cols[0] == "F" && cols.size() >= 3 && !out.empty()) {
        out.back().fields.emplace_back(cols[1], cols[2]);
      }
    }
    return out;
  }

  // Waits (bounded) until at least n requests were recorded.
  std::vector<RecordedRequest> WaitFor(size_t n, int timeoutMs = 20000) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto r = Requests();
      if (r.size() >= n || std::chrono::steady_clock::now() > deadline) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  void Start(int port) {
    std::vector<std::string> args = {std::string(DV_SOURCE_DIR) + "/platform/http_client/tests/support/http_sink.py",
                                     record_, "--port", std::to_string(port)};
    args.insert(args.end(), args_.begin(), args_.end());
    sink_.Start(DV_PYTHON, args);
    port_ = sink_.Port();
  }

  std::string record_;
  std::vector<std::string> args_;
  PythonSink sink_;
  int port_ = 0;
};

// Makes a throw-away CA and a server certificate for 127.0.0.1 with the
// openssl tool, in `dir`. Answers false when openssl fails.
inline bool MakeTestCertificates(const std::string& dir) {
  std::string cmd =
      "cd '" + dir + "' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj '/CN=Test CA' >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
      "-subj '/CN=127.0.0.1' >/dev/null 2>&1 && "
      "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
      "-out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace dvtest

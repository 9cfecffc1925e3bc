// What the load programs share to drive a real DVService from outside:
// running shell tools, the service's registry folder and data folder, its
// start and stop, the WebSocket frames a client sends and reads, a reader of
// one field of a server packet, and money read back from Accounts.db with
// the sqlite3 tool. Header-only, since the load programs link nothing but
// Threads.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"

namespace dvload {

namespace fs = std::filesystem;

// The standard output of a shell command.
inline std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Upper-case SHA-256 hex of a text without quotes in it.
inline std::string Sha256Hex(const std::string& text) {
  std::string hex = Run("printf '%s' '" + text + "' | sha256sum").substr(0, 64);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// One registry root and data folder on free loopback ports, as the
// end-to-end tests' Instance makes them.
struct TServiceDirs {
  fs::path dir, registry, data;
  int wsPort = 0, httpPort = 0;
};

// A free loopback port below the ephemeral range. The service binds its
// ports only later, and a port the kernel hands out could meanwhile go to
// another program's listener or outgoing connection (the load programs open
// thousands); ports below that range are only ever taken by number.
inline int ServicePort() {
  static std::mt19937 rng(static_cast<uint32_t>(::getpid()) * 2654435761u);
  for (int i = 0; i < 200; ++i) {
    const int port = 20000 + static_cast<int>(rng() % 12000);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
  return dvtest::FreeLoopbackPort();
}

inline TServiceDirs MakeServiceDirs(const std::string& prefix) {
  TServiceDirs d;
  d.dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
  d.registry = d.dir / "registry";
  d.data = d.dir / "data";
  const fs::path key = d.registry / "Software" / "Quennel" / "Dorvik 7";
  d.wsPort = ServicePort();
  d.httpPort = ServicePort();
  WriteFile(key / "DataFolder", d.data.string() + "/");
  WriteFile(key / "WSPort", std::to_string(d.wsPort));
  WriteFile(key / "HTTPPort", std::to_string(d.httpPort));
  WriteFile(key / "HTTPSPort", std::to_string(ServicePort()));
  WriteFile(key / "WSSPort", std::to_string(ServicePort()));
  WriteFile(key / "LocalIP", "127.0.0.1");
  return d;
}

inline pid_t StartService(const std::string& path, const fs::path& registry) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DV_REGISTRY_ROOT", registry.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The deadline of a wait on the service's own events: only a hang reaches
// it (a sanitized service on two busy cores starts late, never this late).
constexpr int kHangSeconds = 300;

// Whether the child has ended. It is left unreaped (a zombie), so its pid
// stays its own until the caller's waitpid: a later kill cannot reach
// another process that took the number.
inline bool Exited(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits for the port to accept; with a pid, gives up at once when that
// process ends.
inline bool WaitPort(int port, int seconds, pid_t pid = 0) {
  for (int i = 0; i < seconds * 20; ++i) {
    int fd = dvtest::ConnectLoopback(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (Exited(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether a thread of the process carries this name (its comm).
inline bool HasThread(pid_t pid, const std::string& name) {
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(t.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    if (comm == name) return true;
  }
  return false;
}

inline bool WaitThread(pid_t pid, const std::string& name, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (HasThread(pid, name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

inline int StopService(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The first run makes System.db, Accounts.db and the other stores: the
// service opens every store before it starts its listeners, so the WS port
// answering is the stores made (a sanitized first run that also draws the
// media takes long). Answers whether it did, having said why not.
inline bool FirstRun(const std::string& service, const TServiceDirs& d) {
  pid_t first = StartService(service, d.registry);
  if (!WaitPort(d.wsPort, kHangSeconds, first)) {
    std::printf("the first run of DVService did not open its WS port (%s)\n",
                Exited(first) ? "it ended" : "a hang");
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    return false;
  }
  const int status = StopService(first);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("the first run of DVService did not stop cleanly (status %d)\n", status);
    return false;
  }
  return fs::exists(d.data / "Accounts.db") && fs::exists(d.data / "System.db") && fs::exists(d.data / "RingGames.db");
}

// Runs a file of SQL on a store of the stopped service.
inline void SqlFile(const fs::path& db, const fs::path& sql) {
  Run("sqlite3 -cmd '.timeout 10000' '" + db.string() + "' < '" + sql.string() + "'");
}

// A query's output, the service's writer waited for.
inline std::string Sql(const fs::path& db, const std::string& query) {
  return Run("sqlite3 -cmd '.timeout 10000' '" + db.string() + "' \"" + query + "\"");
}

// A stored money text ("1000", "-2.5", "0.0125") in ten-thousandths.
inline int64_t MoneyUnits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  int64_t whole = 0, frac = 0;
  int digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) whole = whole * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      if (digits < 4) {
        frac = frac * 10 + (text[i] - '0');
        ++digits;
      }
  for (; digits < 4; ++digits) frac *= 10;
  const int64_t v = whole * 10000 + frac;
  return neg ? -v : v;
}

// The sum of the money texts of a query's rows.
inline int64_t SumMoney(const std::string& rows) {
  int64_t sum = 0;
  size_t at = 0;
  while (at < rows.size()) {
    size_t end = rows.find('\n', at);
    if (end == std::string::npos) end = rows.size();
    sum += MoneyUnits(rows.substr(at, end - at));
    at = end + 1;
  }
  return sum;
}

inline std::string MoneyText(int64_t units) {
  char buf[64];
  const int64_t a = units < 0 ? -units : units;
  std::snprintf(buf, sizeof buf, "%s%lld.%04lld", units < 0 ? "-" : "", static_cast<long long>(a / 10000),
                static_cast<long long>(a % 10000));
  return buf;
}

// One masked client text frame (RFC 6455: clients must mask).
inline std::string Frame(const std::string& text) {
  std::string f;
  f.push_back(static_cast<char>(0x81));
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (text.size() < 126) {
    f.push_back(static_cast<char>(0x80 | text.size()));
  } else {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>((text.size() >> 8) & 0xFF));
    f.push_back(static_cast<char>(text.size() & 0xFF));
  }
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < text.size(); ++i) f.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
  return f;
}

// Whether a whole server frame (unmasked) starts at `used` in buf; if so,
// its header size and payload length.
inline bool WholeFrame(const std::string& buf, size_t used, size_t& at, uint64_t& len) {
  const size_t left = buf.size() - used;
  if (left < 2) return false;
  auto b = [&](size_t i) { return static_cast<unsigned char>(buf[used + i]); };
  len = b(1) & 0x7F;
  at = 2;
  if (len == 126) {
    if (left < 4) return false;
    len = (static_cast<uint64_t>(b(2)) << 8) | b(3);
    at = 4;
  } else if (len == 127) {
    if (left < 10) return false;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | b(2 + static_cast<size_t>(i));
    at = 10;
  }
  return left >= at + len;
}

// Takes whole server frames off the front of buf; answers their texts.
inline std::vector<std::string> Frames(std::string& buf) {
  std::vector<std::string> out;
  size_t used = 0, at = 0;
  uint64_t len = 0;
  while (WholeFrame(buf, used, at, len)) {
    out.push_back(buf.substr(used + at, len));
    used += at + len;
  }
  buf.erase(0, used);
  return out;
}

// The same without copying the texts out; answers how many were taken.
inline int64_t SkipFrames(std::string& buf) {
  int64_t n = 0;
  size_t used = 0, at = 0;
  uint64_t len = 0;
  while (WholeFrame(buf, used, at, len)) {
    used += at + len;
    ++n;
  }
  buf.erase(0, used);
  return n;
}

// A field of a flat server packet: a string's text, or a bare value (number,
// true) as written; empty when absent.
inline std::string Field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  size_t p = json.find(key);
  if (p == std::string::npos) return "";
  p += key.size();
  if (p < json.size() && json[p] == '"') {
    ++p;
    std::string out;
    for (; p < json.size() && json[p] != '"'; ++p) {
      if (json[p] == '\\' && p + 1 < json.size()) ++p;
      out.push_back(json[p]);
    }
    return out;
  }
  size_t end = json.find_first_of(",}", p);
  return json.substr(p, end == std::string::npos ? std::string::npos : end - p);
}

}  // namespace dvload

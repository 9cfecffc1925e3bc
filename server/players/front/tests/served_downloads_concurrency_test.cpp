// Model: the real HTTP listener on loopback serves card sheets, sounds and
// client files to several keep-alive clients while one thread starts and
// stops the game server's served files over and over, in the order the game
// server uses (load, mark running; mark stopped, free). Every answer must be
// whole: 200 with exactly the bytes of the file (its CRC), or 503 while the
// server is stopped, or 404 in the instant between a stop's mark and its free.
// A download that began before a stop keeps its bytes alive to the end, so
// ASan sees no freed memory read and TSan no race on the lists.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/front/listeners.h"
#include "server/players/served/mem_file.h"
#include "server/players/served/served_files.h"
#include "tests/support/loopback.h"

namespace {

// One keep-alive client connection with bounded reads.
class TClient {
 public:
  explicit TClient(int Port) {
    fd_ = dvtest::ConnectLoopback(Port);
    ok_ = fd_ >= 0;
  }
  ~TClient() { ::close(fd_); }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  // Sends one GET and reads its answer; false when the connection failed.
  bool Get(const std::string& Target, int& Status, std::string& Body) {
    if (!ok_) return false;
    std::string req = "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return false;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    std::string head = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    Status = std::atoi(head.c_str() + 9);
    size_t length = 0;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
      size_t at = head.find(name);
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    while (buf_.size() < length)
      if (!Fill()) return false;
    Body = buf_.substr(0, length);
    buf_.erase(0, length);
    return true;
  }

 private:
  bool Fill() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool ok_ = false;
  std::string buf_;
};

}  // namespace

TEST(ServedFilesConcurrency, DownloadsStayWholeThroughStopsAndStarts) {
  Setting::HTTPPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::WSPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::LocalIP.SetsValue("127.0.0.1");
  Setting::SSL.SetsValue("No");
  Setting::KeepAlive.SetsValue("Yes");
  CreateSSLHandlers();
  CreateHTTPServers();
  CreateWSServers();
  StartListeners();
  const int port = Setting::HTTPPort.iValue();

  // The expected CRCs, from the built-in files themselves.
  const struct {
    const char* target;
    const char* resource;
  } files[] = {{"/Image?Name=Cards1", "CARDS1"}, {"/Sound?Name=pot.mp3", "PotMp3"},
               {"/Source?Name=JQueryMinJs", "JQueryMinJs"}, {"/Image?Name=Avatars", "AVATARS"}};
  uint32_t crcs[4];
  for (int i = 0; i < 4; ++i) crcs[i] = TMemFile(files[i].resource, false, "").Crc();

  std::atomic<bool> stop{false};
  std::atomic<long> whole{0}, refused{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      TClient client(port);
      std::unique_ptr<TClient> own;
      TClient* c = &client;
      for (int n = 0; !stop.load() || whole.load() < 40; ++n) {
        int status = 0;
        std::string body;
        const int f = (t + n) % 4;
        if (!c->Get(files[f].target, status, body)) {
          own = std::make_unique<TClient>(port);  // the server may end a connection; open another
          c = own.get();
          continue;
        }
        if (status == 200) {
          EXPECT_EQ(BufferCrc32(body.data(), body.size()), crcs[f]) << files[f].target;
          whole.fetch_add(1);
        } else {
          EXPECT_TRUE(status == 503 || status == 404) << status;
          refused.fetch_add(1);
        }
      }
    });
  }
  for (int round = 0; round < 30; ++round) {
    StartServedFiles();
    GlobalVar.SetRunning(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GlobalVar.SetRunning(false);
    StopServedFiles();
  }
  StartServedFiles();
  GlobalVar.SetRunning(true);
  stop = true;
  for (auto& c : clients) c.join();
  GlobalVar.SetRunning(false);
  StopServedFiles();
  StopListeners();
  FreeSSLHandlers();
  EXPECT_GE(whole.load(), 40);
}

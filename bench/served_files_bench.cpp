// Serving a card sheet from memory: one keep-alive client on loopback asks
// the real HTTP listener for Image?Name=Cards1 again and again. Besides the
// time per request, a process-wide allocation counter (every operator new, on
// the client's and the server's threads alike) gives the heap bytes each
// request costs; it stays far below the sheet's size, which shows the sheet
// goes out from the program's own bytes and is never copied per request.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/front/listeners.h"
#include "server/players/served/media_files.h"
#include "server/players/served/served_files.h"
#include "tests/support/loopback.h"

namespace {
std::atomic<uint64_t> g_allocBytes{0}, g_allocCount{0};
}  // namespace

void* operator new(size_t n) {
  g_allocBytes.fetch_add(n, std::memory_order_relaxed);
  g_allocCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  g_allocBytes.fetch_add(n, std::memory_order_relaxed);
  g_allocCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Reads one answer into a fixed buffer (no heap use on the client side);
// answers the body size, or -1.
long ReadAnswer(int fd, char* buf, size_t cap) {
  size_t have = 0;
  long headEnd = -1, length = -1;
  for (;;) {
    if (headEnd < 0) {
      void* at = memmem(buf, have, "\r\n\r\n", 4);
      if (at) {
        headEnd = static_cast<char*>(at) - buf + 4;
        const char* cl = static_cast<const char*>(memmem(buf, static_cast<size_t>(headEnd), "Content-Length: ", 16));
        if (!cl) return -1;
        length = std::strtol(cl + 16, nullptr, 10);
      }
    }
    if (headEnd >= 0 && have >= static_cast<size_t>(headEnd + length)) return length;
    if (have == cap) return -1;
    ssize_t n = ::recv(fd, buf + have, cap - have, 0);
    if (n <= 0) return -1;
    have += static_cast<size_t>(n);
  }
}

void BM_ServeCardSheetKeepAlive(benchmark::State& state) {
  Setting::HTTPPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::WSPort.SetsValue(std::to_string(dvtest::FreeLoopbackPort()));
  Setting::LocalIP.SetsValue("127.0.0.1");
  Setting::SSL.SetsValue("No");
  Setting::KeepAlive.SetsValue("Yes");
  CreateSSLHandlers();
  CreateHTTPServers();
  CreateWSServers();
  StartListeners();
  StartServedFiles();
  GlobalVar.SetRunning(true);
  const long sheet = static_cast<long>(FindImage("Cards1")->Size());

  int fd = dvtest::ConnectLoopback(Setting::HTTPPort.iValue());
  if (fd < 0) state.SkipWithError("connect");
  static const char kRequest[] = "GET /Image?Name=Cards1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
  static char buf[1 << 20];
  // One warm-up request: the connection's thread and buffers exist after it.
  ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
  ReadAnswer(fd, buf, sizeof buf);

  const uint64_t bytes0 = g_allocBytes.load(), count0 = g_allocCount.load();
  for (auto _ : state) {
    ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
    if (ReadAnswer(fd, buf, sizeof buf) != sheet) {
      state.SkipWithError("short answer");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sheet_bytes"] = static_cast<double>(sheet);
  state.counters["heap_bytes_per_req"] = static_cast<double>(g_allocBytes.load() - bytes0) / n;
  state.counters["allocs_per_req"] = static_cast<double>(g_allocCount.load() - count0) / n;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sheet);
  ::close(fd);
  GlobalVar.SetRunning(false);
  StopServedFiles();
  StopListeners();
  FreeSSLHandlers();
}
BENCHMARK(BM_ServeCardSheetKeepAlive)->UseRealTime();

}  // namespace

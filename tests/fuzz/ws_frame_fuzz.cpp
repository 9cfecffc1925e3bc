// Fuzzes the WebSocket frame reader with the bytes a client may send: the
// input goes through a socket pair into a real connection object, and frames
// are read until the reader reports an error or the end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/connection.h"
#include "server/players/front/ws_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 200000) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  int buf = 1 << 20;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  size_t done = 0;
  while (done < Size) {
    ssize_t n = ::write(fds[0], Data + done, Size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::shutdown(fds[0], SHUT_WR);
  {
    TNetConnection conn(fds[1], "127.0.0.1", 40000, "127.0.0.1", 8080);
    for (int i = 0; i < 1000; ++i) {
      std::string text;
      TWSRead r = WSReadFrame(conn, text);
      if (r == TWSRead::Error || r == TWSRead::Closed) break;
      if (r == TWSRead::None && conn.Buffered().empty()) break;
    }
  }
  ::close(fds[0]);
  return 0;
}

// Fuzzes an HTTP request on its whole path inside the server, with no
// listener: the raw bytes go through a socket pair into a real connection,
// are parsed by the same reader a connection uses, and every request read is
// answered by the router's OnCommandGet (player pages, files, avatars, the
// admin paths), as the connection loop would.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/net/connection.h"
#include "platform/net/http_message.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/http_router.h"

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
    TConnContext ctx(conn, TListenerKind::lkHTTP, 8080);
    for (int i = 0; i < 16; ++i) {
      THTTPRequest request;
      if (ReadHTTPRequest(conn, request) != THTTPRead::Ok) break;
      THTTPResponse response;
      HTTPServerEvents::OnCommandGet(ctx, request, response);
    }
  }
  ::close(fds[0]);
  return 0;
}

// What a loop client in these tests does with its peer's bytes: reads and
// drops whatever is there.
#pragma once

#include "platform/net/connection.h"

// Reads and discards what the peer sent; false once the connection failed.
inline bool DiscardInput(TNetConnection& Conn) {
  while (Conn.MayRead()) {
    const long r = Conn.Fill(0);
    if (r < 0) return false;
    Conn.Consume(Conn.Buffered().size());
    if (r == 0) break;
  }
  return true;
}

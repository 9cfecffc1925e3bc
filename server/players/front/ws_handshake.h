// The WebSocket listeners' events: the upgrade handshake with its refusals,
// the choice between the player and admin protocols, player admission, and
// the loop of execute passes that carries a connection until it ends.
//
// A connection's life, on its own thread (an admitted player's passes on
// the event loops instead, ws_loop.h):
//   handshake ("WebSocket Connect (" + peer + ")"): TLS first on the secure
//   listener; header lines read (at most 51, up to the first empty line,
//   10000 ms read time-out); refusals: no key (Rogue: closed silently, an
//   event when LogRogue is on), game server stopped for a player (Offline:
//   closed without a reply), Origin host differing from Host host under
//   SameOriginPolicy (101, then close frame 4000, 1 s, closed);
//   admission of a player (close frame 4001/4002, 1 s, closed when refused);
//   execute passes: one pass (the side's own: send one queued message, read
//   at most one frame), at least 10 ms apart, and between passes a wait on the
//   socket and the connection's wake-up, so an idle connection costs no CPU;
//   disconnect: the side's disconnect event, then the record leaves the
//   registry and the socket is closed.
#pragma once

#include <cstdint>
#include <string>

struct TConnContext;

namespace WSServerEvents {
void OnConnect(TConnContext& Context);
// One pass; true when another pass is wanted without waiting for input.
bool OnExecute(TConnContext& Context);
void OnDisconnect(TConnContext& Context);
}  // namespace WSServerEvents

void PlayerConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy);

// The whole life of one WebSocket connection (the listener's handler): the
// handshake and admission on the calling thread; an admitted player
// connection is then handed to the event loops (ws_loop.h), any other (an
// admin one, or one refused) is carried on here to its end.
class TNetConnection;
enum class TListenerKind;
void ServeWSConnection(TNetConnection& Connection, TListenerKind Kind, int Port);

// Admitted player WebSocket connections on the event loops
// (platform/net/event_loop.h), instead of a thread each.
//
// The passes are the same as on a connection's own thread (ws_handshake.h):
// the side's pass (send at most one queued text, read at most one frame), at
// most one every 10 ms, the next one when a whole frame is buffered, the
// connection was woken, the last pass wanted more, or the pass's time-out
// (the Ping) fell due. What a thread did by waiting the loop does by timers:
//   - the pacing: a pass is never run before 10 ms after the last one ended;
//   - the pass's time-out: Context.PassTimeoutMs + 10 ms after a pass that
//     wanted nothing more;
//   - the frame deadlines: a frame begun must be whole within the frame
//     deadline (WSFrameDeadlineMs), and no more than the read time-out
//     (kWSReadTimeoutMs) may pass without a byte of it; else the connection
//     ends as a stalled read ends it;
//   - a refusal's pause before the close (Context.CloseAt);
//   - the session deadline: a connection that has bound no session (no
//     Session or Reconnect) within FrontDeadlines().wsSessionMs is closed.
// Output: a pass sends a queued text only while less than kWSOutputCap bytes
// wait in the connection's output buffer, so a client that does not read
// leaves its texts in its session's queue (where its cap holds) and costs no
// passes until its socket drains.
// Admin connections keep their own threads: an admin pass may build and write
// a frame of many megabytes (a grid of every account), which would hold up
// every player served by the same loop.
//
// Thread safety: a loop client is used by its loop thread only.
#pragma once

#include <cstddef>
#include <memory>

class TNetLoopClient;
struct TConnContext;

inline constexpr size_t kWSOutputCap = 64 * 1024;

// The loop client that carries an admitted connection (its context, with the
// admission record) through its passes to its disconnect.
std::unique_ptr<TNetLoopClient> MakeWSLoopClient(std::unique_ptr<TConnContext> Context);

// On a loop-served connection: sets Context.CloseAt `Ms` from now and answers
// true (the loop closes it then); false elsewhere (the caller pauses itself).
bool LingerOnLoop(TConnContext& Context, int Ms);

// Whether the connection's output has room for another queued text.
bool WSOutputRoom(const TConnContext& Context);

// The front's whole-request (HTTP) and whole-frame (WebSocket) deadlines:
// from the first byte of a request or frame, however often bytes come, it
// must be complete within this time, so a client dribbling a byte now and
// then cannot hold a thread and a descriptor for ever. In the same spirit a
// player WebSocket must start (or resume) a session within a short time of
// its handshake: a socket that sends nothing holds nothing for long.
//
// The values are fixed (2 minutes for a request, 20 s for a frame, 10 s for
// the first session message). The environment variable
// DV_FRONT_DEADLINES_MS ("<request ms>,<frame ms>[,<session ms>]", each 100
// or more) shortens them, for the end-to-end replay of slow clients, which
// would otherwise wait minutes; it is read once.
//
// Thread safety: safe from any thread (read once, then constant).
#pragma once

struct TFrontDeadlines {
  int httpRequestMs = 120000;
  int wsFrameMs = 20000;
  int wsSessionMs = 10000;
};

const TFrontDeadlines& FrontDeadlines();

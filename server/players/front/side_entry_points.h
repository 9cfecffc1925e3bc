// The listeners' side of the calls they make upward, to the administration
// subsystem (admin-console and API work, admin WebSocket connections:
// TAdminSide in server/core/admin_side.h) and to the player sessions (player
// WebSocket passes: ServerHooks().PlayerExecute and PlayerDisconnect in
// server/core/server_hooks.h). Both sides sit above this library and
// register there; until a side does, its requests are answered as an unknown
// command is (admin HTTP paths: 404 "Invalid admin command: "; the API path:
// 404 "Invalid command: "), and its WebSocket connections get the default
// pass below.
//
// Thread safety: DefaultExecutePass runs on the connection's own thread.
#pragma once

struct TConnContext;

// The pass used while a side does not serve a connection: reads at most one
// frame; drops a text; on a frame error waits 1000 ms, closes the socket and
// sets Context.Done. Answers true when more input is already buffered.
bool DefaultExecutePass(TConnContext& Context);

/*
 * Reads one WebSocket frame per call, ignores its text, and tells through the return value and
 * Context.Done how the connection goes on.
 */
#include "server/players/front/side_entry_points.h"

#include <thread>

#include "platform/net/connection.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"
#include "server/players/front/ws_loop.h"

bool DefaultExecutePass(TConnContext& Context) {
  std::string text;
  switch (WSReadFrame(Context.Connection, text)) {
    case TWSRead::Error:
      // A true result skips the sleep, the close and Done here; otherwise this thread blocks for
      // the whole second.
      if (LingerOnLoop(Context, 1000)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      Context.Connection.Close();
      Context.Connection.DiscardInput();
      Context.Done = true;
      return false;
    case TWSRead::Closed:
      Context.Done = true;
      return false;
    default:
      return !Context.Connection.Buffered().empty();
  }
}

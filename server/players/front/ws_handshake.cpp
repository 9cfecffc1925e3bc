// WebSocket handshake, admission and the execute loop.
#include "server/players/front/ws_handshake.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/net/connection.h"
#include "platform/threads/threads.h"
#include "server/core/admin_side.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/host_address.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/version.h"
#include "server/players/front/side_entry_points.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"
#include "platform/net/event_loop.h"
#include "server/players/front/ws_loop.h"
#include "shared/text_case.h"

namespace {

constexpr int kMaxHeaderLines = 51;
constexpr size_t kMaxLineBytes = 16 * 1024;

std::string Mid(const std::string& s, size_t from, size_t count) {
  if (from >= s.size()) return "";
  return Trim(std::string_view(s).substr(from, count));
}

// One header line without its line end; "" on a time-out, a close or an
// overlong line (each ends the header block).
std::string ReadHeaderLine(TNetConnection& c) {
  for (;;) {
    std::string_view buf = c.Buffered();
    size_t lf = buf.find('\n');
    if (lf != std::string_view::npos) {
      std::string line(buf.substr(0, lf));
      c.Consume(lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buf.size() > kMaxLineBytes) return "";
    if (c.Fill(kWSReadTimeoutMs) <= 0) return "";
  }
}

void CloseAndDiscard(TConnContext& Context) {
  Context.Connection.Close();
  Context.Connection.DiscardInput();
  Context.Done = true;
}

void Pause1s() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

// Admission at the WebSocket limits, for player and admin connections alike
// (an admin one is anybody's until it logs in); a refusal closes with code
// 4001 (all) or 4002 (this address) after a second.
bool AdmitWS(TConnContext& Context, const std::string& IP, const std::string& Proxy, bool Admin) {
  // A newcomer may make this connection give way (Evicted) as soon as it is
  // listed: the wake-up that tells it must not be lost.
  Context.Connection.EnableWake();
  int r = ConnectData.AddTCP(&Context, "", IP, Proxy, Admin);
  if (r == 0) return true;
  SendCloseFrame(&Context, static_cast<uint16_t>(4000 + r));
  Pause1s();
  CloseAndDiscard(Context);
  return false;
}

void AdminWSConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy) {
  if (!AdmitWS(Context, IP, Proxy, true)) return;
  auto admin = AdminSide();
  // No admin side yet: the connection is carried as an admin one (its
  // admitted record) that knows no command.
  if (!admin || !admin->AdminConnect(Context, IP, Proxy))
    NameThread("WebSocket Admin (" + IPWithProxy(IP, Proxy) + ")");
}

}  // namespace

void PlayerConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy) {
  if (!AdmitWS(Context, IP, Proxy, false)) return;
  NameThread("WebSocket Player (" + IPWithProxy(IP, Proxy) + ")");
}

namespace WSServerEvents {

void OnConnect(TConnContext& Context) {
  TNetConnection& conn = Context.Connection;
  const std::string peer = conn.PeerAddress();
  NameThread("WebSocket Connect (" + peer + ")");
  try {
    if (conn.WantsTLS() && !conn.StartTLS(kWSReadTimeoutMs)) {
      CloseAndDiscard(Context);
      return;
    }
    std::string proxyHeader = AsciiLower(Trim(Setting::ProxyIPHeader.sValue()));
    bool isAdmin = false;
    std::string hostHost, originHost, key, proxyValue;
    for (int lines = 0; lines < kMaxHeaderLines; ++lines) {
      std::string line = ReadHeaderLine(conn);
      if (line.empty()) break;
      std::string lower = AsciiLower(line);
      if (lines == 0) {
        // Admin or player is the request line's choice alone: no later
        // header line can make a connection an admin one (and so exempt).
        isAdmin = lower.rfind("get /admin", 0) == 0;
      } else if (lower.rfind("host:", 0) == 0) {
        hostHost = URLHost("http://" + Mid(line, 5, 255));
      } else if (lower.rfind("origin:", 0) == 0) {
        originHost = URLHost(Mid(line, 7, 255));
      } else if (lower.rfind("sec-websocket-key:", 0) == 0) {
        key = Mid(line, 18, 99);
      } else if (!proxyHeader.empty() && lower.rfind(proxyHeader + ":", 0) == 0) {
        proxyValue = Mid(line, proxyHeader.size() + 1, 99);
      }
    }
    std::string ip = peer, proxy;
    if (!proxyHeader.empty() && !proxyValue.empty()) {
      ip = proxyValue;
      proxy = peer;
    }
    if (key.empty()) {
      NameThread("WebSocket Rogue (" + ip + ")");
      if (Setting::LogRogue.bValue()) {
        std::string text = "Rogue connection on port " + std::to_string(Context.ListenerPort) + " rejected from " + ip;
        if (!proxy.empty()) text += " (proxy " + proxy + ")";
        LogData.AddEvent("Connect", text);
      }
      CloseAndDiscard(Context);
      return;
    }
    if (!isAdmin && !GlobalVar.Running()) {
      NameThread("WebSocket Offline (" + ip + ")");
      CloseAndDiscard(Context);
      return;
    }
    conn.Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               WebSocketAcceptKey(key) + "\r\n\r\n");
    if (Setting::SameOriginPolicy.bValue() && hostHost != originHost) {
      SendCloseFrame(&Context, 4000);
      Pause1s();
      NameThread("WebSocket Origin (" + ip + ")");
      CloseAndDiscard(Context);
      return;
    }
    if (isAdmin) {
      AdminWSConnect(Context, ip, proxy);
    } else {
      PlayerConnect(Context, ip, proxy);
    }
  } catch (const std::exception& e) {
    LogData.AddError(std::string("WSServerConnect error: ") + e.what());
    throw;
  }
}

bool OnExecute(TConnContext& Context) {
  try {
    TConnectRec* rec = Context.Data.get();
    if (rec == nullptr) return false;
    if (rec->Evicted.load(std::memory_order_acquire)) {
      // It gave way to a newcomer at a full door: refused as at admission,
      // at once (its place is already taken).
      Context.Connection.Write(WSEncodeCloseFrame(4001), 1000);
      Context.Connection.Shutdown();
      CloseAndDiscard(Context);
      return false;
    }
    if (rec->isAdmin) {
      if (auto admin = AdminSide())
        if (std::optional<bool> more = admin->AdminExecute(Context)) return *more;
      return DefaultExecutePass(Context);
    }
    const auto& playerExecute = ServerHooks().PlayerExecute;
    const bool more = playerExecute ? playerExecute(Context) : DefaultExecutePass(Context);
    // A bound session (Session, or a proven Reconnect) identifies a player's
    // connection: it never gives way to a newcomer from then on.
    if (Context.Session && Context.Data && !Context.Data->Identified.load(std::memory_order_relaxed))
      Context.Data->Identified.store(true, std::memory_order_release);
    return more;
  } catch (const std::exception& e) {
    LogData.AddError(std::string("WSServerExecute error: ") + e.what());
    LogData.AddError(std::string("WSServerExecute stack trace ") + kDVVersion + ": " + CallStackLine());
    throw;
  }
}

void OnDisconnect(TConnContext& Context) {
  try {
    TConnectRec* rec = Context.Data.get();
    if (rec == nullptr) return;
    if (rec->isAdmin) {
      if (auto admin = AdminSide()) admin->AdminDisconnect(Context);
      return;
    }
    const auto& playerDisconnect = ServerHooks().PlayerDisconnect;
    if (playerDisconnect) playerDisconnect(Context);
  } catch (const std::exception& e) {
    LogData.AddError(std::string("WSServerDisconnect error: ") + e.what());
    throw;
  }
}

}  // namespace WSServerEvents

namespace {

// The passes of a connection on its own thread, then its disconnect.
void RunWSPasses(TConnContext& Context) {
  try {
    // A stopping listener ends the loop at once: the input still queued is
    // discarded, not served a frame a pass (a burst would hold the stop).
    auto ended = [&Context] {
      return Context.Done || Context.Connection.IsClosed() || Context.Connection.Ending();
    };
    while (!ended()) {
      bool again = WSServerEvents::OnExecute(Context);
      if (ended()) break;
      // The pacing between passes: at most one pass every 10 ms. A pass that
      // left nothing to do waits for input, a wake-up or its time-out (counted
      // from the end of the 10 ms, as after a sleep) first, and then sleeps
      // only what is left of the 10 ms: the next pass comes when it would
      // after a sleep and a wait, but a session woken more than 10 ms apart
      // blocks once per message instead of twice.
      const auto paced = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
      TNetWait waited = TNetWait::Timeout;
      if (!again) waited = Context.Connection.WaitEvent(Context.PassTimeoutMs < 0 ? -1 : Context.PassTimeoutMs + 10);
      std::this_thread::sleep_until(paced);
      if (waited == TNetWait::Closed) break;
    }
    if (Context.Connection.Ending()) Context.Connection.DiscardInput();
  } catch (...) {
    // The failure was logged where it arose; it ends this connection only.
  }
  try {
    WSServerEvents::OnDisconnect(Context);
  } catch (...) {
  }
  Context.Data.reset();
}

}  // namespace

void ServeWSConnection(TNetConnection& Connection, TListenerKind Kind, int Port) {
  auto context = std::make_unique<TConnContext>(Connection, Kind, Port);
  try {
    WSServerEvents::OnConnect(*context);
  } catch (...) {
    context->Done = true;  // logged by OnConnect; the disconnect still runs
  }
  const bool player = context->Data && !context->Data->isAdmin && !context->Done && !Connection.IsClosed() &&
                      !Connection.Ending();
  if (player) {
    Connection.HandToLoop(MakeWSLoopClient(std::move(context)));
    return;
  }
  RunWSPasses(*context);
}

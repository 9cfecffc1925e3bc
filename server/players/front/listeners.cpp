// The service's four listeners.
#include "server/players/front/listeners.h"

#include <memory>
#include <string>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "platform/net/listener.h"
#include "platform/net/tls_context.h"
#include "platform/threads/threads.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/front/descriptor_shortage.h"
#include "server/players/front/http_router.h"
#include "server/players/front/ws_handshake.h"

namespace {

// Owned by the service thread.
struct TListeners {
  // A TLS handler: made by CreateSSLHandlers, loaded by StartListeners.
  struct SSLHandler {
    std::unique_ptr<TTLSContext> Context;
  };
  std::unique_ptr<SSLHandler> SSL1, SSL2;
  std::unique_ptr<TNetListener> HTTP, HTTPS, WS, WSS;
};

TListeners& L() {
  static TListeners l;
  return l;
}

void CountIn(int64_t n) { GlobalVar.SumBytesIn(n); }
void CountOut(int64_t n) { GlobalVar.SumBytesOut(n); }

int PortOf(TListenerKind kind) {
  switch (kind) {
    case TListenerKind::lkHTTP: return Setting::HTTPPort.iValue();
    case TListenerKind::lkHTTPS: return Setting::HTTPSPort.iValue();
    case TListenerKind::lkWS: return Setting::WSPort.iValue();
    case TListenerKind::lkWSS: return Setting::WSSPort.iValue();
  }
  return 0;
}

std::unique_ptr<TNetListener> MakeListener(TListenerKind kind) {
  auto l = std::make_unique<TNetListener>([kind](TNetConnection& c) {
    if (kind == TListenerKind::lkHTTP || kind == TListenerKind::lkHTTPS) {
      TConnContext ctx(c, kind, c.LocalPort());
      RunHTTPConnection(ctx);
    } else {
      ServeWSConnection(c, kind, c.LocalPort());
    }
  });
  l->SetByteCounters(CountIn, CountOut);
  // A connection refused for want of descriptors is answered as one over
  // the server-wide limit where that answer needs nothing from the client:
  // the plain HTTP listener's 429. A WebSocket refusal needs the client's
  // handshake and a TLS one a handshake of ours, both too slow to wait for
  // here, so those are closed without a word.
  l->SetRefusal([kind]() -> std::string {
    NoteDescriptorRefusal();
    return kind == TListenerKind::lkHTTP ? HTTPRefusalAnswer(1) : std::string();
  });
  return l;
}

std::vector<TNetBinding> Bindings(int port) {
  std::string local = Setting::LocalIP.sValue();
  if (local == "All") return {{"", port}};
  std::vector<TNetBinding> out;
  size_t start = 0;
  for (;;) {
    size_t sep = local.find(", ", start);
    out.push_back({local.substr(start, sep == std::string::npos ? std::string::npos : sep - start), port});
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  return out;
}

std::unique_ptr<TTLSContext> LoadTLS() {
  return std::make_unique<TTLSContext>(Setting::SSLKey.sValue(), Setting::SSLCert.sValue(),
                                       Setting::SSLRoot.sValue(), [] { return Setting::SSLPassword.sValue(); });
}

TNetListener* ListenerOf(TListenerKind kind) {
  switch (kind) {
    case TListenerKind::lkHTTP: return L().HTTP.get();
    case TListenerKind::lkHTTPS: return L().HTTPS.get();
    case TListenerKind::lkWS: return L().WS.get();
    case TListenerKind::lkWSS: return L().WSS.get();
  }
  return nullptr;
}

}  // namespace

void CreateSSLHandlers() {
  L().SSL1 = std::make_unique<TListeners::SSLHandler>();
  L().SSL2 = std::make_unique<TListeners::SSLHandler>();
}

void CreateHTTPServers() {
  L().HTTP = MakeListener(TListenerKind::lkHTTP);
  L().HTTPS = MakeListener(TListenerKind::lkHTTPS);
}

void CreateWSServers() {
  L().WS = MakeListener(TListenerKind::lkWS);
  L().WSS = MakeListener(TListenerKind::lkWSS);
}

void StartListeners() {
  auto& l = L();
  bool ssl = Setting::SSL.bValue();
  for (auto kind : {TListenerKind::lkHTTP, TListenerKind::lkWS, TListenerKind::lkHTTPS, TListenerKind::lkWSS})
    if (TNetListener* x = ListenerOf(kind)) x->SetBindings(Bindings(PortOf(kind)));
  // The loops that will serve the WebSocket connections start with the
  // service, so their threads and descriptors are there from the start
  // rather than appearing with the first player.
  if (l.WS || l.WSS) TNetLoops::Shared();
  try {
    if (l.HTTP) l.HTTP->Activate();
    if (l.WS) l.WS->Activate();
    if (ssl) {
      if (l.HTTPS && l.SSL1) {
        l.SSL1->Context = LoadTLS();
        l.HTTPS->SetTLS(l.SSL1->Context->Native());
        l.HTTPS->Activate();
      }
      if (l.WSS && l.SSL2) {
        l.SSL2->Context = LoadTLS();
        l.WSS->SetTLS(l.SSL2->Context->Native());
        l.WSS->Activate();
      }
    }
  } catch (const std::exception& e) {
    LogData.AddError(std::string("Error starting game server: ") + e.what());
  }
}

void NameListenerThreads() {
  const std::pair<TListenerKind, const char*> names[] = {{TListenerKind::lkHTTP, "HTTP Listening #"},
                                                         {TListenerKind::lkHTTPS, "HTTPS Listening #"},
                                                         {TListenerKind::lkWS, "WS Listening #"},
                                                         {TListenerKind::lkWSS, "WSS Listening #"}};
  for (const auto& [kind, prefix] : names) {
    TNetListener* x = ListenerOf(kind);
    if (x == nullptr) continue;
    auto tids = x->AcceptThreadIds();
    for (size_t i = 0; i < tids.size(); ++i) NameThreadById(tids[i], prefix + std::to_string(i + 1));
  }
}

void StopListeners() {
  auto& l = L();
  for (auto* p : {&l.HTTP, &l.WS, &l.HTTPS, &l.WSS}) {
    if (*p) (*p)->Deactivate();
    p->reset();
  }
}

void FreeSSLHandlers() {
  L().SSL1.reset();
  L().SSL2.reset();
}

std::vector<int> ListenerPorts(TListenerKind Kind) {
  TNetListener* x = ListenerOf(Kind);
  if (x == nullptr || !x->Active()) return {};
  return x->BoundPorts();
}

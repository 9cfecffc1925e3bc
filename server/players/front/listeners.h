// The four listeners (HTTP, HTTPS, WS, WSS) and their two TLS handlers.
//
// They belong to the service, not to the game server: the service start-up
// creates and starts them (CreateSSLHandlers, CreateHTTPServers,
// CreateWSServers, StartListeners, NameListenerThreads, in this order) and
// the service stop ends them (StopListeners, then FreeSSLHandlers).
// Settings read at start: HTTPPort, HTTPSPort, WSPort, WSSPort, SSL, SSLKey,
// SSLCert, SSLRoot, SSLPassword (asked for when the key is loaded), LocalIP
// ("All": every local address; else addresses separated by ", ", each bound
// by every listener). The HTTPS and WSS listeners run only with SSL on.
// Activation order HTTP, WS, HTTPS, WSS; the first failure is logged as
// "Error starting game server: " + the reason, and the remaining listeners
// stay inactive. Each listener counts its connections' bytes into the
// run-time totals.
//
// Thread safety: every function here is called by the service thread only.
#pragma once

#include <vector>

#include "server/players/front/connection_context.h"

void CreateSSLHandlers();
void CreateHTTPServers();
void CreateWSServers();
void StartListeners();
void NameListenerThreads();
void StopListeners();
void FreeSSLHandlers();

// The ports a listener is bound to (empty when inactive), in binding order.
std::vector<int> ListenerPorts(TListenerKind Kind);

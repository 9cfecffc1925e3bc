// Small texts about hosts and client addresses: what the Host header names,
// the host part of a URL, and the client address text used in logs, thread
// names and the console. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

// The host part of a URL: after "scheme://" and any "user@", up to the port,
// path, query or fragment. An IPv6 literal keeps its brackets ("[::1]").
std::string URLHost(std::string_view URL);

// Whether a Host header (which may carry a port) names a domain: its host part
// holds a "." and its last label is not a number.
bool IsDomainHost(std::string_view Host);

// Whether a Host header names this machine by a loopback name: its host part
// is exactly "localhost", "127.0.0.1", "[0:0:0:0:0:0:0:1]" or "[::1]".
bool IsLoopbackHost(std::string_view Host);

// Whether a client address is the loopback address in one of the forms it
// arrives in: "127.0.0.1", "0:0:0:0:0:0:0:1", "::1" and "::ffff:127.0.0.1"
// (the last ones only through the proxy header; the listener unmaps IPv4).
// Duplicate-address checks exempt these.
bool IsLoopbackIP(std::string_view IP);

// The client address text: IP + " (proxy " + Proxy + ")", or IP alone.
std::string IPWithProxy(std::string_view IP, std::string_view Proxy);

// The Sec-WebSocket-Accept value for a Sec-WebSocket-Key: base64 of the SHA-1
// of Key followed by the WebSocket GUID.
std::string WebSocketAcceptKey(std::string_view Key);

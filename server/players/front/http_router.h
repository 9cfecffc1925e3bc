// The HTTP listeners' events and the player-side router.
//
// A connection's life, on its own thread: named "HTTP (" + peer + ")"; TLS on
// the secure listener; the first line is awaited without consuming it (up to
// 30 s); a request line for the admin paths makes an admin record that no
// limit counts, every other connection asks for admission and a refusal is
// answered with a raw 429 page, 1 s, close. Then requests are read (Beast's
// parser, with size limits, read time-outs and a whole-request deadline) and
// answered one after the other; with KeepAlive off the connection ends after
// one answer. Bodies: a path that takes none refuses one with 413 before
// reading it, the site-password form takes a few KiB, admin and API paths
// their larger limit, and every buffered body counts against one process-wide
// budget (503 beyond it). A Transfer-Encoding not ending in chunked is 400.
//
// A request goes to the HTTPS redirect, the admin side, or the player router:
// 503 while the game server is stopped; the root page (or the site-password
// form); the API; the built-in images, sounds and client files; avatars; and
// files of the data folder's WebRoot, served only when the decoded path has no
// "." or ".." segment and no NUL and its canonical path lies under WebRoot.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TBodyBudget;
class TMemFile;
class TStringList;
struct TConnContext;
struct THTTPRequest;
struct THTTPResponse;

inline constexpr size_t kPlayerFormBytes = 8 * 1024;
inline constexpr size_t kAdminBodyBytes = 16 * 1024 * 1024;
inline constexpr long long kBodyBudgetBytes = 64LL * 1024 * 1024;

namespace HTTPServerEvents {
// False when the connection was refused (and closed) or ended.
bool OnConnect(TConnContext& Context);
void OnCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response);
}  // namespace HTTPServerEvents

// The answer to a connection refused by admission (1: the server-wide limit,
// 2: the per-address one), written before its close.
std::string HTTPRefusalAnswer(int Reason);

void PlayerCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool Loopback);
std::string SitePasswordPage(int Lang);

// The router's path: "/" turned into "\" and the whole lowered.
std::string RouterPath(const std::string& Document);
// Parameters of a request: the query text and a posted form, split at "&",
// each part URL-decoded.
void RequestParams(const THTTPRequest& Request, TStringList& Params);
// The Host header's host without a port, or "" when it is not host syntax.
std::string RedirectHost(const std::string& Host);

// The body limit of a request by its path (0: it takes none).
size_t RequestBodyLimit(const THTTPRequest& Head);
// The process-wide budget of buffered request bodies.
TBodyBudget& BodyBudget();

// Answers 304 (no body) when the request's If-Modified-Since names
// fileDate19 ("YYYY-MM-DD HH:MM:SS", local time) to the second.
bool NotModified(const THTTPRequest& Request, const std::string& fileDate19, THTTPResponse& Response);

// The client address: the ProxyIPHeader setting's header when present (the
// peer is then the proxy), else the peer.
struct TAddresses {
  std::string IP, Proxy;
};
TAddresses ClientAddresses(const TConnContext& Context, const THTTPRequest& Request);

// Sends a memory file from memory (no copy; the response keeps it alive),
// honouring If-Modified-Since; logs the served line once written.
void SendMemoryFile(const std::shared_ptr<const TMemFile>& File, const THTTPRequest& Request,
                    THTTPResponse& Response, const std::string& addr);

// The whole life of one HTTP connection (the listener's handler).
void RunHTTPConnection(TConnContext& Context);

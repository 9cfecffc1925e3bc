// The HTTP listeners' events and the player-side router.
//
// A connection's life, on its own thread: named "HTTP (" + peer + ")"; TLS on
// the secure listener; the first line is awaited without consuming it (up to
// 30 s); a request line for the admin paths makes an admin record that no
// limit counts, every other connection asks for admission and a refusal is
// answered with a raw 429 page, 1 s, close. Then requests are read (Beast's
// parser, with size limits and read time-outs) and answered one after the
// other; with KeepAlive off the connection ends after one answer.
//
// A request goes to the HTTPS redirect, the admin side, or the player router:
// 503 while the game server is stopped; the root page (or the site-password
// form); the API; the built-in images, sounds and client files; avatars; and
// files of the data folder's WebRoot, served only when the decoded path has no
// "." or ".." segment and no NUL and its canonical path lies under WebRoot.
#pragma once

#include <string>

class TStringList;
struct TConnContext;
struct THTTPRequest;
struct THTTPResponse;

namespace HTTPServerEvents {
// False when the connection was refused (and closed) or ended.
bool OnConnect(TConnContext& Context);
void OnCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response);
}  // namespace HTTPServerEvents

void PlayerCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool Loopback);
std::string SitePasswordPage(int Lang);

// The router's path: "/" turned into "\" and the whole lowered.
std::string RouterPath(const std::string& Document);
// Parameters of a request: the query text and a posted form, split at "&",
// each part URL-decoded.
void RequestParams(const THTTPRequest& Request, TStringList& Params);
// The Host header's host without a port, or "" when it is not host syntax.
std::string RedirectHost(const std::string& Host);

// The whole life of one HTTP connection (the listener's handler).
void RunHTTPConnection(TConnContext& Context);

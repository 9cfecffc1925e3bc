// HTTP/1.1 requests read from a connection and responses written to it.
//
// A request is parsed by Boost.Beast's request parser, fed from our own
// connection buffer, with limits on the header and body sizes and a time-out
// on every read; bytes after the request stay buffered for the next one.
// A response's status line and headers are serialised by Beast as well; the
// body follows as given (a string, a view of memory that the caller keeps
// alive, or a file read in pieces).
//
// Thread safety: used by the connection's own thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TNetConnection;

struct THTTPRequest {
  std::string method;    // as sent ("GET", "POST", ...)
  std::string target;    // the request target as sent ("/path?query")
  std::string document;  // the path part, percent-decoded ("/path")
  std::string query;     // the text after "?", not decoded
  std::string body;
  int version = 11;      // 10 or 11
  bool keep_alive = false;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  // First header of that name, without regard to ASCII case; "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

enum class THTTPRead { Ok, Closed, Timeout, TooLarge, Bad };

struct THTTPLimits {
  size_t header_bytes = 64 * 1024;
  size_t body_bytes = 16 * 1024 * 1024;
  int read_timeout_ms = 60000;  // for each wait for more bytes
};

// Reads one request. Closed: the peer closed before a request began.
THTTPRead ReadHTTPRequest(TNetConnection& conn, THTTPRequest& request, const THTTPLimits& limits = {});

struct THTTPResponse {
  int status = 200;
  std::string content_type;  // with its "; charset=..." when wanted; "" sends none
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `body` unless `body_view` or `body_file` is set.
  std::string body;
  std::string_view body_view;   // kept alive by the caller until written
  std::string body_file;        // path of a file sent in pieces
  bool no_body = false;         // 304, HEAD: headers only (with Content-Length for HEAD)
  std::shared_ptr<const void> body_owner;  // keeps what body_view points into alive
  // Called by the connection loop after the response was written (true) or
  // failed (false); WriteHTTPResponse itself never calls it.
  std::function<void(bool written)> on_sent;
  // Called by the connection loop when the body file could not be read (the
  // reason; not for a failure of the connection itself).
  std::function<void(const std::string& reason)> on_file_error;
  void SetHeader(std::string name, std::string value);
};

// Writes the response; "Connection: close" unless `keepAlive`. False when
// writing failed (the connection is then done) or the file could not be read;
// in the second case `fileError` (when given) gets the reason, and stays
// empty for a failure of the connection itself.
bool WriteHTTPResponse(TNetConnection& conn, const THTTPResponse& response, bool keepAlive, bool headRequest = false,
                       std::string* fileError = nullptr);

// Percent-decoding of a request path ("+" stays "+"); invalid escapes stay as written.
std::string PercentDecodePath(std::string_view s);
// Percent-encoding of a path for a Location header ("/" and unreserved kept).
std::string PercentEncodePath(std::string_view s);

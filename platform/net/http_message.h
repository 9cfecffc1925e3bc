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

#include <atomic>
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
  // The share of the process-wide body budget this request's body holds;
  // given back when the request goes.
  std::shared_ptr<void> body_hold;
  // First header of that name, without regard to ASCII case; "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// Bad: malformed, or a Transfer-Encoding whose last coding is not chunked
// (answer 400 and close). TooLarge: header or body past its limit, or a body
// on a request that takes none (413). Busy: the process-wide body budget is
// spent (503).
enum class THTTPRead { Ok, Closed, Timeout, TooLarge, Bad, Busy };

// The bytes of request bodies being read or held by all connections
// together. Safe from any thread.
class TBodyBudget {
 public:
  explicit TBodyBudget(int64_t CapBytes) : cap_(CapBytes) {}
  // Reserves Bytes; false (nothing reserved) beyond the cap.
  bool Take(int64_t Bytes);
  void Give(int64_t Bytes);
  int64_t Used() const { return used_.load(); }

 private:
  const int64_t cap_;
  std::atomic<int64_t> used_{0};
};

struct THTTPLimits {
  size_t header_bytes = 64 * 1024;
  size_t body_bytes = 16 * 1024 * 1024;  // when body_limit_for is not set
  int read_timeout_ms = 60000;           // for each wait for more bytes
  // The whole request (headers and body) from its first byte: a client
  // sending a byte now and then cannot hold the connection for ever.
  int request_timeout_ms = 120000;
  // The body limit of a request, decided from its head (method, target,
  // headers; body empty) before any body byte is read; 0 takes no body.
  std::function<size_t(const THTTPRequest& head)> body_limit_for;
  // Where body bytes are counted (nullptr: not counted).
  TBodyBudget* budget = nullptr;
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
  // Answer to an HTTP/1.0 request kept alive: says "Connection: keep-alive".
  bool keep_alive_header = false;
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

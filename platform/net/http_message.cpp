// Beast-based request parsing and response serialisation over TNetConnection.
#include "platform/net/http_message.h"

#include <cerrno>
#include <cstring>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <fstream>

#include "platform/net/connection.h"
#include "platform/net/http_date.h"

namespace http = boost::beast::http;

namespace {

// Folds only A to Z, by adding 32 ('T' is 84, 't' is 116), so the result doesn't depend on the
// locale and bytes above 127 must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The first match wins when a name occurs more than once. HasHeader tells whether the field is
// there at all.
std::string THTTPRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameAscii(n, name)) return v;
  return "";
}

bool THTTPRequest::HasHeader(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameAscii(n, name)) return true;
  return false;
}

// Replaces the value of the first field with this name in any letter case, keeping the spelling
// already stored; otherwise appends a new field.
void THTTPResponse::SetHeader(std::string name, std::string value) {
  for (auto& [n, v] : headers)
    if (SameAscii(n, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

std::string PercentDecodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3, so 0 + 2 < 3 holds and 4 * 16 + 1
    // gives 'A'. A cut-off or malformed escape is copied unchanged. Decoding is a single pass:
    // "%2541" becomes "%41", not "A".
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string PercentEncodePath(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte is taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. '/' is
  // kept, so path segments stay separate.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool TBodyBudget::Take(int64_t Bytes) {
  // The reservation is all or nothing: with a cap of 100 and 70 used, a request for 40 fails and
  // leaves 70. When another thread changes the count first, the failed exchange reloads `now`, and
  // the cap is checked again against the new value.
  int64_t now = used_.load();
  do {
    if (now + Bytes > cap_) return false;
  } while (!used_.compare_exchange_weak(now, now + Bytes));
  return true;
}

// Must be called once for each successful Take, with the same amount; ReadHTTPRequest ties this to
// the life of body_hold.
void TBodyBudget::Give(int64_t Bytes) { used_.fetch_sub(Bytes); }

namespace {

// The head of a parsed header as a request (no body).
template <class Msg>
void FillHead(const Msg& msg, THTTPRequest& request) {
  request.method = std::string(msg.method_string());
  request.target = std::string(msg.target());
  request.version = msg.version();
  request.headers.clear();
  for (const auto& field : msg) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  std::string_view target = request.target;
  std::string_view path = target.substr(0, target.find('?'));
  if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
    size_t slash = path.find('/', path.find("//") + 2);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  request.document = PercentDecodePath(path);
}

// The last coding of every Transfer-Encoding header together, lower case.
std::string LastTransferCoding(const THTTPRequest& head) {
  // Repeated headers form one list, so they are joined by commas. "gzip" and "Chunked;x=1" make
  // ",gzip,Chunked;x=1"; the text after the last comma, without its parameter, gives "chunked".
  std::string all;
  for (const auto& [n, v] : head.headers)
    if (SameAscii(n, "transfer-encoding")) all += "," + v;
  size_t comma = all.rfind(',');
  std::string last = all.substr(comma == std::string::npos ? 0 : comma + 1);
  size_t semi = last.find(';');
  if (semi != std::string::npos) last.resize(semi);
  std::string out;
  for (char c : last)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Feeds the connection's buffered bytes to the parser, first up to the header's end, then, once
// the body's size has been accepted, through the body. Only bytes the parser used are consumed, so
// a pipelined next request stays buffered for the next call. `request` is written only when the
// answer is Ok.
THTTPRead ReadHTTPRequest(TNetConnection& conn, THTTPRequest& request, const THTTPLimits& limits) {
  using Clock = std::chrono::steady_clock;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
  parser.body_limit(limits.body_bytes);
  parser.eager(false);  // stop after the header: the body limit depends on it
  bool started = false, headDone = false;
  Clock::time_point deadline{};
  std::shared_ptr<void> hold;
  // The wait for more bytes: the per-read time-out, within the whole-request
  // deadline once the request began.
  auto waitMs = [&] {
    if (!started) return limits.read_timeout_ms;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With 300 ms left and a read time-out of 5000 the wait is 300; past the deadline it is 0,
    // never negative.
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left, limits.read_timeout_ms)));
  };
  while (!parser.is_done()) {
    // Leading blank lines between pipelined requests are tolerated.
    if (!started) {
      while (!conn.Buffered().empty() && (conn.Buffered()[0] == '\r' || conn.Buffered()[0] == '\n'))
        conn.Consume(1);
    }
    if (conn.Buffered().empty()) {
      const int wait = waitMs();
      if (started && wait <= 0) return THTTPRead::Timeout;
      long r = conn.Fill(wait);
      if (r < 0) {
        if (!started) return THTTPRead::Closed;
        // A body without a length ends at the close.
        boost::system::error_code ec;
        // put_eof reports an error when the header or a body of declared length is incomplete, so
        // a request cut short ends as Closed.
        parser.put_eof(ec);
        if (ec || !parser.is_done()) return THTTPRead::Closed;
        break;
      }
      if (r == 0) return THTTPRead::Timeout;
      continue;
    }
    if (!started) {
      started = true;
      // Set once, at the first byte, and not moved by later reads: a sender that trickles bytes
      // still has to finish within request_timeout_ms.
      deadline = Clock::now() + std::chrono::milliseconds(limits.request_timeout_ms);
    }
    std::string_view data = conn.Buffered();
    boost::system::error_code ec;
    size_t used = parser.put(boost::asio::buffer(data.data(), data.size()), ec);
    // The parser needs a longer stretch of input to go on, and the unused bytes stay buffered.
    // More must be read here: the loop's own Fill runs only on an empty buffer, so without this
    // the same bytes would be offered again and again.
    if (ec == http::error::need_more) {
      conn.Consume(used);
      const int wait = waitMs();
      if (wait <= 0 || conn.Fill(wait) <= 0) return THTTPRead::Timeout;
      continue;
    }
    if (ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow)
      return THTTPRead::TooLarge;
    if (ec) return THTTPRead::Bad;
    conn.Consume(used);
    // Runs once. As the parser isn't eager yet, it stopped at the header's end, so everything
    // below is decided before any body byte is parsed.
    if (!headDone && parser.is_header_done()) {
      headDone = true;
      THTTPRequest head;
      FillHead(parser.get(), head);
      // A coding we cannot take apart leaves the body's end unknown: refused,
      // so its bytes can never be read as a request of their own.
      if (head.HasHeader("Transfer-Encoding") && LastTransferCoding(head) != "chunked") return THTTPRead::Bad;
      const bool chunked = parser.chunked();
      const uint64_t length = parser.content_length().value_or(0);
      const bool hasBody = chunked || length > 0;
      const size_t limit = limits.body_limit_for ? limits.body_limit_for(head) : limits.body_bytes;
      // A limit of 0 refuses any body. A chunked body announces no length, so here it passes with
      // length 0 and is held to the limit by the parser as it arrives.
      if (hasBody && (limit == 0 || length > limit)) return THTTPRead::TooLarge;
      if (hasBody && limits.budget != nullptr) {
        // A declared length reserves exactly that much; a chunked body, whose size isn't known
        // yet, reserves its whole limit.
        const int64_t reserve = static_cast<int64_t>(chunked ? limit : length);
        if (!limits.budget->Take(reserve)) return THTTPRead::Busy;
        TBodyBudget* budget = limits.budget;
        // A shared_ptr runs its deleter even for a null pointer, so each early return below gives
        // the reservation back. On success it moves into request.body_hold and lasts as long as
        // that is held; the budget must therefore outlive the request.
        hold = std::shared_ptr<void>(nullptr, [budget, reserve](void*) { budget->Give(reserve); });
      }
      parser.body_limit(limit);
      // Sent only after the size and budget checks, so a client whose body is refused isn't told
      // to send it.
      if (hasBody && head.version >= 11 && SameAscii(head.Header("Expect"), "100-continue"))
        conn.Write("HTTP/1.1 100 Continue\r\n\r\n");
      parser.eager(true);
    }
  }
  auto& msg = parser.get();
  request = THTTPRequest{};
  request.method = std::string(msg.method_string());
  request.target = std::string(msg.target());
  request.version = msg.version();
  request.keep_alive = msg.keep_alive();
  for (const auto& field : msg) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = std::move(msg.body());
  request.body_hold = std::move(hold);
  std::string_view target = request.target;
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  // An absolute-form target ("http://host/path") keeps only its path.
  if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
    size_t slash = path.find('/', path.find("//") + 2);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  // Decoded only after the split at '?', so an encoded "%3F" stays part of the path instead of
  // starting a query.
  request.document = PercentDecodePath(path);
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  size_t hash = request.query.find('#');
  if (hash != std::string::npos) request.query.resize(hash);
  return THTTPRead::Ok;
}

// Sends the head, then the body from a file, a view or the response's own string, in that order of
// preference. The file is opened before anything is sent, so a missing one fails with the
// connection untouched; a read failure comes after the head has gone out. Both kinds of failure
// return false, but only file failures set `fileError`.
bool WriteHTTPResponse(TNetConnection& conn, const THTTPResponse& response, bool keepAlive, bool headRequest,
                       std::string* fileError) {
  auto fileFailed = [&](const char* what) {
    if (fileError) *fileError = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  std::string_view body = response.body_view.data() != nullptr ? response.body_view : std::string_view(response.body);
  std::ifstream file;
  uint64_t length = body.size();
  if (!response.body_file.empty()) {
    file.open(response.body_file, std::ios::binary);
    if (!file) return fileFailed("cannot open the file");
    file.seekg(0, std::ios::end);
    length = static_cast<uint64_t>(file.tellg());
    file.seekg(0, std::ios::beg);
  }
  http::response<http::empty_body> head;
  head.version(11);
  head.result(static_cast<unsigned>(response.status));
  head.set(http::field::date, FormatHTTPDate(std::time(nullptr)));
  if (!response.content_type.empty()) head.set(http::field::content_type, response.content_type);
  // set replaces a field of the same name, so these override the date and type above, and of two
  // entries with one name the last remains.
  for (const auto& [n, v] : response.headers) head.set(n, v);
  bool bodiless_status = response.status == 304 || response.status == 204 || response.status < 200;
  // A HEAD answer declares the length a GET would have, though no body follows. For other methods
  // no_body declares 0, so the client doesn't wait for bytes that won't come.
  if (!bodiless_status) head.content_length(response.no_body && !headRequest ? 0 : length);
  head.keep_alive(keepAlive);
  std::ostringstream os;
  os << head.base();
  std::string out = os.str();
  // The serialised head ends with an empty line; inserting two characters before the end puts the
  // field ahead of that closing CRLF. HTTP/1.1 keeps connections open by default, so
  // keep_alive(true) writes no such field itself.
  if (keepAlive && response.keep_alive_header && out.size() >= 2)
    out.insert(out.size() - 2, "Connection: keep-alive\r\n");
  bool send_body = !response.no_body && !headRequest && !bodiless_status;
  if (!send_body) return conn.Write(out);
  if (response.body_file.empty()) {
    // Up to 65536 bytes go out in one write with the head; a larger body is written separately,
    // which saves copying it.
    if (body.size() <= 64 * 1024) {
      out.append(body);
      return conn.Write(out);
    }
    return conn.Write(out) && conn.Write(body);
  }
  if (!conn.Write(out)) return false;
  std::string chunk(64 * 1024, '\0');
  uint64_t left = length;
  // Sends exactly the declared length: 150000 bytes go as 65536, 65536 and 18928. Bytes added to
  // the file meanwhile are left out, and a file that became shorter ends in the read error.
  while (left > 0) {
    file.read(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, chunk.size())));
    std::streamsize got = file.gcount();
    if (got <= 0) return fileFailed("cannot read the file");
    if (!conn.Write(std::string_view(chunk.data(), static_cast<size_t>(got)))) return false;
    left -= static_cast<uint64_t>(got);
  }
  return true;
}

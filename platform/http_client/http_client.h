// The outgoing HTTP(S) client: form posts for event callbacks and the
// directory listing, plain GETs for the public-address look-up.
//
// One THttpClient owns one connection (kept alive between requests to the
// same host). It is not thread-safe: each thread that posts owns its own
// client. https URLs are verified against the system's CA store (or the CA
// file named in the options); only http and https URLs are accepted, redirects
// are not followed, and a reply body is read up to a fixed limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct THttpClientOptions {
  long connectTimeoutMs = 15000;
  // Longest silence while reading the reply before the request fails.
  long readTimeoutMs = 30000;
  std::string userAgent = "Mozilla/5.0 (compatible; DV Server)";
  // PEM file of trusted CAs; empty uses the system store.
  std::string caFile;
  // Largest reply body kept; the rest is read and dropped.
  size_t maxReplyBytes = 64 * 1024;
  // Follow up to five redirects (http and https only); off by default.
  bool followRedirects = false;
};

// The options every new client starts from. Tests point caFile at a CA of
// their own here; set before clients are made.
THttpClientOptions& DefaultHttpClientOptions();

using THttpForm = std::vector<std::pair<std::string, std::string>>;

class THttpClient {
 public:
  explicit THttpClient(THttpClientOptions options = DefaultHttpClientOptions());
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Posts the fields as application/x-www-form-urlencoded, in order. True on
  // a 2xx reply; otherwise false with `error` set (the transport's message, or
  // the reply's status line for an HTTP error status). The body is kept in
  // `reply` when given.
  bool PostForm(const std::string& url, const THttpForm& fields, std::string& error,
                std::string* reply = nullptr);

  // Posts a form body that the caller has encoded already, byte for byte
  // (for a receiver that expects some values unencoded). Otherwise as PostForm.
  bool PostFormText(const std::string& url, const std::string& body, std::string& error,
                    std::string* reply = nullptr);

  // GET; true on a 2xx reply with its body in `reply`.
  bool Get(const std::string& url, std::string& reply, std::string& error);

  // Drops the connection, so the next request opens a fresh one.
  void Disconnect();

 private:
  bool Perform(const std::string& url, const std::string* postBody, std::string* reply,
               std::string& error);

  THttpClientOptions options_;
  void* curl_ = nullptr;  // CURL*, kept opaque to keep curl.h out of callers
};

// Standard form encoding of one name or value (RFC 3986 unreserved kept,
// everything else %XX, a blank as "+").
std::string FormEncode(const std::string& s);

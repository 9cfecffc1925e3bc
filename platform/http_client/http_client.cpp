/*
 * Sends blocking HTTP requests through libcurl. The public calls all end in Perform, which creates
 * the curl handle on first use and keeps it, so that later requests can reuse the open connection.
 * While a transfer runs, curl feeds the two callbacks, which fill a sink on Perform's stack with
 * the body and the latest status line. Success means a completed transfer with a 2xx status. One
 * client owns one handle, so it must not be used by two threads at once.
 */
#include "platform/http_client/http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

// curl's global setup has to happen before handles are made; the once flag lets clients be
// constructed from several threads.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ReplySink {
  std::string* body = nullptr;
  size_t limit = 0;
  std::string statusLine;
};

// Always reports the full length, because curl aborts the transfer on a smaller count. With limit
// 10, 8 bytes held and 5 arriving, 2 are kept and 5 returned: a long reply is cut, not failed.
size_t WriteBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t len = size * n;
  if (sink->body != nullptr && sink->body->size() < sink->limit)
    sink->body->append(data, std::min(len, sink->limit - sink->body->size()));
  return len;
}

size_t WriteHeader(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t len = size * n;
  std::string line(data, len);
  // Each reply (also an interim 100 Continue) starts with its status line.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Later status lines replace earlier ones, so after an interim reply or a redirect the final
    // one remains.
    sink->statusLine = line;
  }
  return len;
}

}  // namespace

THttpClientOptions& DefaultHttpClientOptions() {
  static THttpClientOptions options;
  return options;
}

// Works byte by byte: "a b&c" becomes "a+b%26c". The unsigned char keeps the table index within 0
// to 15 for bytes above 127.
std::string FormEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3 / 2);
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

THttpClient::THttpClient(THttpClientOptions options) : options_(std::move(options)) {
  GlobalInit();
}

THttpClient::~THttpClient() { Disconnect(); }

// Clearing the pointer makes a second call harmless and lets the next Perform start with a new
// handle.
void THttpClient::Disconnect() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_ = nullptr;
}

bool THttpClient::Perform(const std::string& url, const std::string* postBody,
                          std::string* reply, std::string& error) {
  if (curl_ == nullptr) curl_ = curl_easy_init();
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) {
    error = "Could not create the HTTP client";
    return false;
  }
  // The handle still points at the previous call's sink and errbuf, which no longer exist, so
  // every option is set afresh below.
  curl_easy_reset(c);  // keeps the open connection, forgets the last request's options
  ReplySink sink;
  sink.body = reply;
  sink.limit = options_.maxReplyBytes;
  if (reply != nullptr) reply->clear();
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
  // A read time-out: fail when less than one byte a second arrives for that long.
  long silenceSec = (options_.readTimeoutMs + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Rounded up to whole seconds: 1500 ms gives 2. Zero would switch curl's check off, so the least
  // is 1.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, silenceSec < 1 ? 1L : silenceSec);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
  if (options_.followRedirects) {
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.caFile.c_str());
  // Set even when no reply is wanted, since curl would otherwise write the body to standard
  // output.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  if (postBody != nullptr) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy the body, so it must outlive the transfer. The explicit size lets it
    // contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    error = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // A failed transfer leaves the connection in an unknown state.
    Disconnect();
    return false;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The connection is kept here, as the transfer itself succeeded, and reply may already hold the
  // error page. With redirects off, a 302 ends here too.
  if (status < 200 || status > 299) {
    error = sink.statusLine.empty() ? "HTTP status " + std::to_string(status) : sink.statusLine;
    return false;
  }
  error.clear();
  return true;
}

bool THttpClient::PostForm(const std::string& url, const THttpForm& fields, std::string& error,
                           std::string* reply) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(name);
    body += '=';
    body += FormEncode(value);
  }
  return Perform(url, &body, reply, error);
}

// The body goes out exactly as given, so the caller must have encoded it already.
bool THttpClient::PostFormText(const std::string& url, const std::string& body, std::string& error,
                               std::string* reply) {
  return Perform(url, &body, reply, error);
}

bool THttpClient::Get(const std::string& url, std::string& reply, std::string& error) {
  return Perform(url, nullptr, &reply, error);
}

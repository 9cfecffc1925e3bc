// A server-side TLS context: key, certificate, root certificate, key password.
//
// TLS 1.2 and 1.3 only: the older versions are obsolete and unsafe, so a
// client that offers nothing newer is refused at the handshake. The key
// password is asked for through a callback when the key file is loaded.
//
// Thread safety: built once, then only read; any number of connections may
// start TLS from it at the same time.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

class ETLSError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTLSContext {
 public:
  using PasswordSource = std::function<std::string()>;
  // Loads the files; throws ETLSError with the library's reason when a file
  // cannot be read or the key does not fit the certificate. `rootFile` may
  // be empty; otherwise it supplies the issuers that complete the chain.
  TTLSContext(const std::string& keyFile, const std::string& certFile, const std::string& rootFile,
              PasswordSource password);
  ~TTLSContext();
  TTLSContext(const TTLSContext&) = delete;
  TTLSContext& operator=(const TTLSContext&) = delete;

  SSL_CTX* Native() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  PasswordSource password_;
};

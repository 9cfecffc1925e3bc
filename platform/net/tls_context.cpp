/*
 * Builds an OpenSSL server context from PEM files and releases it on destruction. The constructor
 * fixes the protocol range and options, then loads the optional issuers, the certificate chain and
 * the key, in that order, and finally checks that key and certificate match. The password callback
 * is in place only during loading. A failed step frees the context and throws with the reasons
 * OpenSSL queued.
 */
#include "platform/net/tls_context.h"

#include <csignal>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>

namespace {

// Empties the thread's OpenSSL error queue, oldest entry first, giving text such as "what: first;
// second".
std::string TakeErrors(const std::string& what) {
  std::string text = what;
  unsigned long e;
  bool first = true;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    text += first ? ": " : "; ";
    text += buf;
    first = false;
  }
  return text;
}

// OpenSSL calls this when it meets an encrypted key. The result is the password's length, so no
// terminator is written; 0 means there is none.
int PasswordCallback(char* buf, int size, int /*rwflag*/, void* user) {
  auto* source = static_cast<TTLSContext::PasswordSource*>(user);
  if (source == nullptr || !*source || size <= 0) return 0;
  std::string pw = (*source)();
  int n = static_cast<int>(std::min<size_t>(pw.size(), static_cast<size_t>(size)));
  std::memcpy(buf, pw.data(), static_cast<size_t>(n));
  return n;
}

}  // namespace

TTLSContext::TTLSContext(const std::string& keyFile, const std::string& certFile, const std::string& rootFile,
                         PasswordSource password)
    : password_(std::move(password)) {
  // Drops errors left by earlier calls on this thread, so TakeErrors reports only this
  // constructor's.
  ERR_clear_error();
  // OpenSSL writes to the socket with write(), not send(MSG_NOSIGNAL): a TLS
  // write to a peer that is gone must fail, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr) throw ETLSError(TakeErrors("Could not create the TLS context"));
  try {
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx_, TLS1_3_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // A write may finish in part, and a retry may pass the same bytes from another address.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_default_passwd_cb(ctx_, PasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, &password_);
    if (!rootFile.empty() && SSL_CTX_load_verify_locations(ctx_, rootFile.c_str(), nullptr) != 1)
      throw ETLSError(TakeErrors("Could not load root certificate " + rootFile));
    if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1)
      throw ETLSError(TakeErrors("Could not load certificate " + certFile));
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw ETLSError(TakeErrors("Could not load private key " + keyFile));
    if (SSL_CTX_check_private_key(ctx_) != 1)
      throw ETLSError(TakeErrors("Private key does not match certificate " + certFile));
    // The key is loaded; the password is not needed any more.
    SSL_CTX_set_default_passwd_cb(ctx_, nullptr);
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, nullptr);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    throw;
  }
}

TTLSContext::~TTLSContext() {
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

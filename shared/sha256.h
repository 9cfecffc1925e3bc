// SHA-256 and SHA-1 digests and the hexadecimal text form of SHA-256.
//
// SHA-256 is the server's hash of trust: password hashes and their salts, the
// card masks of a session, the site URL's key for the server directory. Its
// text form is always 64 upper-case hexadecimal digits over the UTF-8 bytes of
// the text. SHA-1 exists only for the WebSocket handshake's accept key.
// The digests are OpenSSL's (FIPS 180-4); every function here is pure and safe
// from any thread, and a TSHAObject is private to its user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// The working state of one incremental SHA-256 computation.
//   TSHAObject sha;
//   sha.HashBuffer(p, n); ...; sha.FinalizeHash();   // then read sha.Hash
class TSHAObject {
 public:
  TSHAObject();
  ~TSHAObject();
  TSHAObject(const TSHAObject&) = delete;
  TSHAObject& operator=(const TSHAObject&) = delete;

  // Feeds Size bytes; any number of calls. A Size <= 0 feeds nothing.
  // REQUIRES: FinalizeHash has not been called yet.
  void HashBuffer(const void* Buffer, int Size);

  // Pads, finishes and stores the big-endian digest in Hash. Once only.
  void FinalizeHash();

  // The digest; all zero until FinalizeHash.
  std::array<uint8_t, 32> Hash{};

 private:
  evp_md_ctx_st* ctx_;
  bool finalized_ = false;
};

// SHA-256 of the bytes of Text (UTF-8) as 32 raw bytes.
std::array<uint8_t, 32> SHA256Digest(std::string_view Text);

// SHA-256 of the UTF-8 bytes of Text as 64 upper-case hexadecimal digits; an
// empty text hashes zero bytes.
std::string SHA256Hex(std::string_view Text);

// SHA-1 of the bytes of Text as 20 raw bytes (the WebSocket accept key only).
std::array<uint8_t, 20> SHA1Digest(std::string_view Text);

// Upper-case hexadecimal of Size bytes (two digits each).
std::string BytesToHex(const void* Bytes, size_t Size);

// Splits a stored password hash ("salt-hash") at its first '-': Salt is the
// text before it, Hash at most 64 characters after it. Without a '-' answers
// false and empties both.
bool SplitSaltHash(std::string_view Text, std::string& Salt, std::string& Hash);

// The salted password hash's parts, shared by the server and the manager:
// SHA256Hex(Password + Salt), the inner value a client proves the password
// with, and Salt + "-" + SHA256Hex(inner), the stored form.
std::string PasswordInnerHash(std::string_view Password, std::string_view Salt);
std::string PasswordHashWithSalt(std::string_view Password, std::string_view Salt);

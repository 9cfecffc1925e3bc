#include "server/core/password_hash.h"

#include <openssl/crypto.h>

#include "server/core/random_source.h"
#include "shared/sha256.h"

namespace {

std::string Joined(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  s.append(a);
  s.append(b);
  return s;
}

}  // namespace

std::string PasswordInnerHash(std::string_view Password, std::string_view Salt) {
  return SHA256Hex(Joined(Password, Salt));
}

std::string PasswordHashWithSalt(std::string_view Password, std::string_view Salt) {
  return Joined(Salt, "-") + SHA256Hex(PasswordInnerHash(Password, Salt));
}

std::string MakePasswordHash(std::string_view Password) {
  return PasswordHashWithSalt(Password, RandomHex(4));
}

bool SameDigest(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CRYPTO_memcmp(A.data(), B.data(), A.size()) == 0;
}

bool InnerHashMatches(std::string_view Stored, std::string_view InnerHash) {
  std::string salt, hash;
  if (!SplitSaltHash(Stored, salt, hash)) return false;
  return SameDigest(SHA256Hex(InnerHash), hash);
}

bool PasswordMatches(std::string_view Stored, std::string_view Password) {
  std::string salt, hash;
  if (!SplitSaltHash(Stored, salt, hash)) return false;
  return SameDigest(SHA256Hex(PasswordInnerHash(Password, salt)), hash);
}

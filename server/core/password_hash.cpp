/*
 * Makes and checks salted hash texts. Both checks split the stored text and end in SameDigest;
 * PasswordMatches first derives the inner hash that InnerHashMatches is handed.
 */
#include "server/core/password_hash.h"

#include <openssl/crypto.h>

#include "server/core/random_source.h"
#include "shared/sha256.h"

std::string MakePasswordHash(std::string_view Password) {
  return PasswordHashWithSalt(Password, RandomHex(4));
}

bool SameDigest(std::string_view A, std::string_view B) {
  // CRYPTO_memcmp takes one length for both texts, so unequal sizes must be ruled out first.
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

// SHA-256 and SHA-1 through OpenSSL's EVP digests.
//
// The message digests are fetched once per process (an implicit fetch on every
// call costs a provider look-up) and are read-only afterwards, so every caller
// on every thread shares them.
#include "shared/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

const EVP_MD* Sha256Md() {
  // A function-local static is initialised once even when several threads arrive together. The
  // fetched digest is never freed, because it has to last as long as the process. A failed fetch
  // is remembered too: the null stays in md, so each later call throws again without retrying.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) throw std::runtime_error("SHA-256 digest unavailable");
  return md;
}

const EVP_MD* Sha1Md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  if (md == nullptr) throw std::runtime_error("SHA-1 digest unavailable");
  return md;
}

template <size_t N>
std::array<uint8_t, N> OneShot(const EVP_MD* md, std::string_view text) {
  std::array<uint8_t, N> out{};
  unsigned int len = 0;
  // N has to be the digest length of md, since EVP_Digest is not told how large out is. The length
  // check only confirms the match afterwards.
  if (EVP_Digest(text.data(), text.size(), out.data(), &len, md, nullptr) != 1 || len != N)
    throw std::runtime_error("digest failed");
  return out;
}

}  // namespace

TSHAObject::TSHAObject() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, Sha256Md(), nullptr) != 1) {
    // The destructor does not run for an object whose constructor throws, so the context is
    // released here. EVP_MD_CTX_free accepts null, which covers a failed allocation as well.
    EVP_MD_CTX_free(ctx_);
    throw std::runtime_error("SHA-256 context unavailable");
  }
}

TSHAObject::~TSHAObject() { EVP_MD_CTX_free(ctx_); }

void TSHAObject::HashBuffer(const void* Buffer, int Size) {
  if (finalized_) throw std::logic_error("TSHAObject fed after FinalizeHash");
  // Must come before the cast below, which would turn a negative Size into a huge size_t.
  if (Size <= 0) return;
  if (EVP_DigestUpdate(ctx_, Buffer, static_cast<size_t>(Size)) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

void TSHAObject::FinalizeHash() {
  if (finalized_) throw std::logic_error("TSHAObject finalized twice");
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, Hash.data(), &len) != 1 || len != Hash.size())
    throw std::runtime_error("SHA-256 final failed");
  // Set only after success. From here on both methods throw, as the finished context cannot take
  // more data without a new init.
  finalized_ = true;
}

std::array<uint8_t, 32> SHA256Digest(std::string_view Text) { return OneShot<32>(Sha256Md(), Text); }

std::string SHA256Hex(std::string_view Text) {
  const auto d = SHA256Digest(Text);
  return BytesToHex(d.data(), d.size());
}

std::array<uint8_t, 20> SHA1Digest(std::string_view Text) { return OneShot<20>(Sha1Md(), Text); }

std::string BytesToHex(const void* Bytes, size_t Size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(Bytes);
  std::string out(Size * 2, '0');
  for (size_t i = 0; i < Size; ++i) {
    // High four bits first, so byte 0xA7 gives "A7". Reading through uint8_t keeps both indexes
    // within 0 to 15.
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
  return out;
}

bool SplitSaltHash(std::string_view Text, std::string& Salt, std::string& Hash) {
  const size_t dash = Text.find('-');
  if (dash == std::string_view::npos) {
    Salt.clear();
    Hash.clear();
    return false;
  }
  Salt.assign(Text.substr(0, dash));
  // When the dash is the last character, dash + 1 equals the text size, which substr allows, and
  // Hash becomes empty.
  Hash.assign(Text.substr(dash + 1, 64));
  return true;
}

std::string PasswordInnerHash(std::string_view Password, std::string_view Salt) {
  std::string joined;
  joined.reserve(Password.size() + Salt.size());
  joined.append(Password).append(Salt);
  return SHA256Hex(joined);
}

std::string PasswordHashWithSalt(std::string_view Password, std::string_view Salt) {
  std::string stored(Salt);
  stored += '-';
  // The outer hash runs over the 64 hex characters of the inner one, not its 32 raw bytes.
  // SplitSaltHash recovers the salt only if it holds no '-'.
  stored += SHA256Hex(PasswordInnerHash(Password, Salt));
  return stored;
}

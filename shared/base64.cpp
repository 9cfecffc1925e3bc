// Base64 through OpenSSL's block encoder, which writes no line breaks.
#include "shared/base64.h"

#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

std::string Base64Encode(const void* Bytes, size_t Size) {
  if (Size == 0) return {};
  if (Size > static_cast<size_t>(INT_MAX / 4 * 3)) throw std::length_error("base64 input too large");
  std::string out(4 * ((Size + 2) / 3) + 1, '\0');  // the encoder adds a NUL
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                static_cast<const unsigned char*>(Bytes), static_cast<int>(Size));
  out.resize(static_cast<size_t>(n));
  return out;
}

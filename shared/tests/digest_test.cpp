// Proves that the digests give the values outside tools give: every expected
// value below was produced by `sha256sum`, `sha1sum` and `base64` from
// coreutils, not by this code. Also proves the text forms (upper-case hex,
// UTF-8 bytes) and the split of a stored "salt-hash" text.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shared/base64.h"
#include "shared/sha256.h"

namespace {

struct HashCase {
  std::string text;
  const char* sha256sum;  // lower case, as the tool prints it
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TEST(SHA256Hex, MatchesSha256sum) {
  const HashCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"The quick brown fox jumps over the lazy dog",
       "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
      {"grüße €", "a231ae878bb961320bcb9f2498f444e1d85f28bec302af771c6626bf2c26d634"},  // UTF-8 bytes
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SHA256Hex(c.text), Upper(c.sha256sum)) << c.text.substr(0, 40);
  }
}

TEST(TSHAObject, IncrementalFeedsEqualOneShot) {
  // Split points straddle the 55/56/64-byte padding edges of one block.
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (size_t cut : {size_t{0}, size_t{1}, size_t{55}, size_t{56}}) {
    TSHAObject sha;
    EXPECT_EQ(BytesToHex(sha.Hash.data(), 32), std::string(64, '0'));
    sha.HashBuffer(text.data(), static_cast<int>(cut));
    sha.HashBuffer(text.data() + cut, 0);
    sha.HashBuffer(text.data() + cut, static_cast<int>(text.size() - cut));
    sha.FinalizeHash();
    EXPECT_EQ(BytesToHex(sha.Hash.data(), 32), SHA256Hex(text)) << cut;
  }
  TSHAObject done;
  done.FinalizeHash();
  EXPECT_THROW(done.HashBuffer("x", 1), std::logic_error);
}

TEST(SHA1AndBase64, WebSocketSampleAcceptKey) {
  // The handshake sample: key "dGhlIHNhbXBsZSBub25jZQ==" and the fixed GUID.
  const auto d = SHA1Digest("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  EXPECT_EQ(BytesToHex(d.data(), d.size()), Upper("b37a4f2cc0624f1690f64606cf385945b2bec4ea"));  // sha1sum
  EXPECT_EQ(Base64Encode(d.data(), d.size()), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Base64Encode, PaddingAndEmpty) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
}

TEST(SplitSaltHash, SplitsAtFirstDash) {
  struct Case {
    std::string text;
    bool ok;
    const char* salt;
    std::string hash;
  };
  const Case cases[] = {
      {"no dash here", false, "", ""},
      {"", false, "", ""},
      {"12AB34CD-", true, "12AB34CD", ""},
      {"12AB34CD-ABC-DEF", true, "12AB34CD", "ABC-DEF"},
      {"-X", true, "", "X"},
      {"S-" + std::string(70, 'F'), true, "S", std::string(64, 'F')},  // at most 64 characters
  };
  for (const auto& c : cases) {
    std::string salt = "old", hash = "old";
    EXPECT_EQ(SplitSaltHash(c.text, salt, hash), c.ok) << c.text;
    EXPECT_EQ(salt, c.salt) << c.text;
    EXPECT_EQ(hash, c.hash) << c.text;
  }
}

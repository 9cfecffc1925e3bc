// Proves the stored password-hash form and both checks against a vector made
// with sha256sum: for password "secret" and salt "12AB34CD" the inner value is
// sha256sum("secret12AB34CD") in upper case and the stored digits are
// sha256sum of that 64-digit text. Also proves that a fresh hash has a random
// 8-digit salt and that malformed stored texts never match.
#include <gtest/gtest.h>

#include <string>

#include "server/core/password_hash.h"

namespace {
const char* kInner = "A55A3B937C0A46877E198290ADFD58999B84BF1E6B106056D34E2BB3D7F4DCEE";
const char* kStored = "12AB34CD-119A8AB8F4EA87B1CB01161BBDBC31E50B9ED84217149D365808D357BE7BD6EF";
}  // namespace

TEST(PasswordHash, KnownVector) {
  EXPECT_EQ(PasswordInnerHash("secret", "12AB34CD"), kInner);
  EXPECT_EQ(PasswordHashWithSalt("secret", "12AB34CD"), kStored);
  EXPECT_TRUE(PasswordMatches(kStored, "secret"));
  EXPECT_TRUE(InnerHashMatches(kStored, kInner));
}

TEST(PasswordHash, RejectsWrongProofAndMalformedStore) {
  struct Case {
    std::string stored;
    std::string password;
    std::string inner;
  };
  const std::string digits = std::string(kStored).substr(9);
  const Case cases[] = {
      {kStored, "Secret", std::string(kInner).substr(0, 63) + "F"},  // wrong password / inner hash
      {kStored, "", ""},
      {digits, "secret", kInner},                                  // no salt and no "-"
      {"12AB34CD-", "secret", kInner},                             // empty digits
      {"12AB34CD-" + std::string(64, 'a'), "secret", kInner},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(PasswordMatches(c.stored, c.password)) << c.stored;
    EXPECT_FALSE(InnerHashMatches(c.stored, c.inner)) << c.stored;
  }
  // The stored digits compare with case: lower-case digits are another hash.
  std::string lower = kStored;
  for (size_t i = 9; i < lower.size(); ++i)
    if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
  EXPECT_FALSE(PasswordMatches(lower, "secret"));
}

TEST(PasswordHash, FreshHashHasRandomSaltAndChecks) {
  const std::string a = MakePasswordHash("pässwörd");
  const std::string b = MakePasswordHash("pässwörd");
  ASSERT_EQ(a.size(), 8u + 1u + 64u);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  EXPECT_NE(a, b);  // 2^-32 chance of a shared salt
  EXPECT_TRUE(PasswordMatches(a, "pässwörd"));
  EXPECT_TRUE(InnerHashMatches(a, PasswordInnerHash("pässwörd", a.substr(0, 8))));
  EXPECT_FALSE(PasswordMatches(a, "passwort"));
}

TEST(SameDigest, LengthAndBytes) {
  EXPECT_TRUE(SameDigest("", ""));
  EXPECT_TRUE(SameDigest("ABC", "ABC"));
  EXPECT_FALSE(SameDigest("ABC", "ABD"));
  EXPECT_FALSE(SameDigest("ABC", "ABCD"));
}

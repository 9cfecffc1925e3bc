// The salted password hash shared by player accounts, the administrator and
// the API: 8 upper-case hexadecimal digits of salt (4 random bytes), "-", then
// 64 upper-case hexadecimal digits SHA256Hex(SHA256Hex(password + salt)).
//
// A client that knows the salt proves the password with the inner value
// SHA256Hex(password + salt); the server hashes it once more and compares. The
// comparison runs in constant time, and neither a password nor an inner hash
// is ever written to a log by these routines or should be by their callers.
// Pure apart from the salt draw; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "shared/sha256.h"  // PasswordHashWithSalt, PasswordInnerHash

// A new stored hash of Password with a fresh random salt.
std::string MakePasswordHash(std::string_view Password);

// Whether the plain Password matches the stored hash Stored. False when Stored
// has no "-".
bool PasswordMatches(std::string_view Stored, std::string_view Password);

// Whether a client's inner hash matches Stored: SHA256Hex(InnerHash) equals the
// stored digits exactly (upper case). False when Stored has no "-".
bool InnerHashMatches(std::string_view Stored, std::string_view InnerHash);

// Constant-time equality of two digest texts (the length is not secret).
bool SameDigest(std::string_view A, std::string_view B);

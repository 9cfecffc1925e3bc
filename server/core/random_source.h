// The process-wide random source: every shuffle, seat draw, salt, code and
// session key of the server is drawn from it.
//
// The key (32 bytes) comes from the operating system (getrandom) the first time
// the source is used; the keystream is ChaCha20's (OpenSSL), so the output is
// unpredictable to anyone who sees earlier draws. Draws below N are unbiased
// (rejection sampling). The source is never reseeded.
//
// Thread safety: one mutex, RandomLock, guards the whole keystream state.
//   - RandomHex, RandomBelow, ShuffleDeck and ShuffleShortDeck take it
//     themselves and are safe from any thread.
//   - DrawBelow and RandomByte take no lock: callers hold a RandomLockGuard,
//     which checks it (a call without it throws std::logic_error).
//   - RandomLock is a leaf: nothing else is taken while it is held. The
//     shuffles call the hand-number slot (ServerHooks().NextHandNumber,
//     filled by the players side's accounts) after leaving it, so a
//     shuffle never waits on the house accounts or Accounts.db's queue (hand
//     numbers are unique, but two concurrent shuffles may take them in
//     either order).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Card codes of a full deck (1..52) and of the 6+ deck (17..52), filled by the
// caller and shuffled in place here.
using TCardDeck = std::array<int, 52>;
using TCardDeck6 = std::array<int, 36>;

// Holds RandomLock for its scope; the only way to call DrawBelow/RandomByte.
class RandomLockGuard {
 public:
  RandomLockGuard();
  ~RandomLockGuard();
  RandomLockGuard(const RandomLockGuard&) = delete;
  RandomLockGuard& operator=(const RandomLockGuard&) = delete;
};

// Seeds the source from the operating system. Called once, by the first use of
// the source; a later call does nothing (the source is never reseeded).
void SeedRandom();

// Count keystream bytes as 2 x Count upper-case hexadecimal digits (salts use
// 4 bytes, session and download keys 10); "" for Count <= 0. Takes RandomLock.
std::string RandomHex(int Count);

// A uniform draw in 0..N-1; 0 when N <= 1. Takes RandomLock.
int RandomBelow(int N);

// A uniform draw in 0..N-1; 0 when N <= 1. Draws 16-bit values for N up to
// 65536 (every use of the server) and 32-bit values above.
// REQUIRES: the calling thread holds a RandomLockGuard.
int DrawBelow(int N);

// The next keystream byte.
// REQUIRES: the calling thread holds a RandomLockGuard.
uint8_t RandomByte();

// Fills ServerHooks().NextHandNumber (the players side's accounts fill it in
// the service); an empty function empties it. For tests and benchmarks that
// shuffle without the accounts.
// REQUIRES: no shuffle runs meanwhile (the slot is set before they start).
void SetHandNumberSource(std::function<int64_t()> Source);

// Fisher-Yates from the top under RandomLock: for n from the deck size down to
// 2, swap the entries at DrawBelow(n) and n-1. Then, outside the lock, takes
// the next global hand number and answers it.
// Throws std::logic_error, leaving the deck untouched, when the hand-number
// slot is empty.
int64_t ShuffleDeck(TCardDeck& Deck);
int64_t ShuffleShortDeck(TCardDeck6& Deck);

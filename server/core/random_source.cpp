// The random source: a ChaCha20 keystream under one mutex.
//
// The keystream is made in chunks of kChunk bytes: chunk c is the ChaCha20
// keystream of the process key with the 96-bit nonce c (block counter from 0),
// so no (key, nonce, counter) triple is ever used twice and no block counter
// can wrap. Bytes are handed out from the current chunk; a spent chunk is
// wiped and the next one made, all under RandomLock.
#include "server/core/random_source.h"

#include "server/core/server_hooks.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

constexpr size_t kChunk = 4096;

class RandomState {
 public:
  RandomState() = default;
  RandomState(const RandomState&) = delete;
  RandomState& operator=(const RandomState&) = delete;
  ~RandomState() {
    OPENSSL_cleanse(buffer_, sizeof buffer_);
    EVP_CIPHER_CTX_free(ctx_);
  }

  std::mutex lock;                          // RandomLock
  std::atomic<std::thread::id> owner{};     // the thread holding `lock`, for DrawBelow's check

  // REQUIRES: `lock` held.
  void Seed() {
    if (ctx_ != nullptr) return;
    unsigned char key[32];
    size_t got = 0;
    while (got < sizeof key) {
      const ssize_t r = getrandom(key + got, sizeof key - got, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("random source: getrandom failed");
      }
      got += static_cast<size_t>(r);
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key, nullptr) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) {
      EVP_CIPHER_CTX_free(ctx);
      throw std::runtime_error("random source: ChaCha20 unavailable");
    }
    ctx_ = ctx;
    pos_ = kChunk;  // first byte makes chunk 0
  }

  // The next two bytes, the first the high one: two Byte() calls in one
  // (a shuffle draws fifty of these).
  // REQUIRES: `lock` held.
  uint32_t TwoBytes() {
    if (pos_ + 2 > kChunk) {
      const uint32_t high = Byte();
      return (high << 8) | Byte();
    }
    const uint32_t v = (static_cast<uint32_t>(buffer_[pos_]) << 8) | buffer_[pos_ + 1];
    buffer_[pos_] = 0;
    buffer_[pos_ + 1] = 0;
    pos_ += 2;
    return v;
  }

  // REQUIRES: `lock` held.
  uint8_t Byte() {
    if (pos_ == kChunk) Refill();
    const uint8_t b = buffer_[pos_];
    buffer_[pos_++] = 0;  // a handed-out byte does not stay in memory
    return b;
  }

 private:
  [[gnu::noinline]] void Refill() {
    if (ctx_ == nullptr) Seed();
    unsigned char iv[16] = {};  // 32-bit block counter 0, then the 96-bit nonce
    uint64_t c = chunk_++;
    for (int k = 0; k < 8; ++k) iv[4 + k] = static_cast<unsigned char>(c >> (8 * k));
    std::memset(buffer_, 0, sizeof buffer_);
    int out = 0;
    if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) != 1 ||
        EVP_EncryptUpdate(ctx_, buffer_, &out, buffer_, static_cast<int>(sizeof buffer_)) != 1 ||
        out != static_cast<int>(sizeof buffer_))
      throw std::runtime_error("random source: keystream failed");
    pos_ = 0;
  }

  EVP_CIPHER_CTX* ctx_ = nullptr;
  uint64_t chunk_ = 0;
  unsigned char buffer_[kChunk] = {};
  size_t pos_ = kChunk;
};

RandomState& State() {
  static RandomState state;
  return state;
}

// Seeds the source before main, so no later initialization can draw first.
[[maybe_unused]] const bool kSeededAtStart = [] {
  SeedRandom();
  return true;
}();

void RequireHeld() {
  if (State().owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
    throw std::logic_error("random source used without RandomLock");
}

// DrawBelowFrom above 16 bits: 32-bit values, limit the largest multiple of N
// within them.
[[gnu::noinline]] int DrawBelowWide(RandomState& s, int N) {
  const uint64_t n = static_cast<uint64_t>(N);
  const uint64_t limit = ((uint64_t{1} << 32) / n) * n;
  for (;;) {
    uint64_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | s.Byte();
    if (v < limit) return static_cast<int>(v / (limit / n));
  }
}

// DrawBelow with the lock held and N >= 2: a shuffle's draws take the state
// once, not at each of its fifty, and are made in line.
[[gnu::always_inline]] inline int DrawBelowFrom(RandomState& s, int N) {
  if (N > 65536) return DrawBelowWide(s, N);
  // limit is the largest multiple of N within 16 bits: values at or above it
  // are drawn again, so every result has exactly limit / N values.
  const uint32_t n = static_cast<uint32_t>(N);
  const uint32_t limit = (65536u / n) * n;
  for (;;) {
    const uint32_t v = s.TwoBytes();
    if (v < limit) return static_cast<int>((n * v) / limit);
  }
}

template <size_t N>
int64_t Shuffle(std::array<int, N>& deck) {
  // A copy, as each shuffle has always called its own; the slot is only
  // written before shuffles run.
  std::function<int64_t()> numbers = ServerHooks().NextHandNumber;
  if (!numbers) throw std::logic_error("no hand-number source registered");
  {
    RandomLockGuard hold;
    RandomState& s = State();
    for (size_t n = N; n >= 2; --n) {
      const size_t k = static_cast<size_t>(DrawBelowFrom(s, static_cast<int>(n)));
      std::swap(deck[k], deck[n - 1]);
    }
  }
  // The number is taken after the lock is left: the source books its House
  // row on Accounts.db's queue, and no shuffle, salt or session key should
  // wait on that.
  return numbers();
}

}  // namespace

RandomLockGuard::RandomLockGuard() {
  State().lock.lock();
  State().owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

RandomLockGuard::~RandomLockGuard() {
  State().owner.store(std::thread::id(), std::memory_order_relaxed);
  State().lock.unlock();
}

void SeedRandom() {
  RandomLockGuard hold;
  State().Seed();
}

uint8_t RandomByte() {
  RequireHeld();
  return State().Byte();
}

int DrawBelow(int N) {
  RequireHeld();
  if (N <= 1) return 0;
  return DrawBelowFrom(State(), N);
}

int RandomBelow(int N) {
  if (N <= 1) return 0;
  RandomLockGuard hold;
  return DrawBelow(N);
}

std::string RandomHex(int Count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (Count <= 0) return {};
  std::string out(static_cast<size_t>(Count) * 2, '0');
  RandomLockGuard hold;
  for (size_t i = 0; i < out.size(); i += 2) {
    const uint8_t b = State().Byte();
    out[i] = kDigits[b >> 4];
    out[i + 1] = kDigits[b & 15];
  }
  return out;
}

void SetHandNumberSource(std::function<int64_t()> Source) { ServerHooks().NextHandNumber = std::move(Source); }

int64_t ShuffleDeck(TCardDeck& Deck) { return Shuffle(Deck); }
int64_t ShuffleShortDeck(TCardDeck6& Deck) { return Shuffle(Deck); }

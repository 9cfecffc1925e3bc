// The hand cache: the history texts of the last 1000 finished hands, by hand
// number, so the HTTP API can hand out a recent hand without reading the daily
// files.
//
// Thread safety: every table thread adds and API connection threads read; each
// operation holds the cache's one mutex for its whole length and takes no
// other lock inside it.
//
// The key is the hand number up to its first "-" (the global hand number), so
// "1234-17" and "1234" name the same hand. Lines are appended until there are
// 1000; after that each add overwrites the slot at the ring index, which
// advances with every add and wraps from 999 to 0, so the oldest hand goes
// first. A number stored twice is found at its first slot. Keys compare
// without regard to case.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class THandCache {
 public:
  static constexpr size_t kCapacity = 1000;

  THandCache() = default;
  THandCache(const THandCache&) = delete;
  THandCache& operator=(const THandCache&) = delete;

  // Stores the text under the key of handNumber. Never throws.
  void Add(std::string_view handNumber, std::string_view text);
  // The text stored under the key of handNumber, or "" when there is none.
  std::string Get(std::string_view handNumber) const;
  size_t Count() const;

 private:
  struct Line {
    std::string foldedKey;
    std::string text;
  };
  mutable std::mutex mutex_;  // guards the fields below
  std::vector<Line> lines_;
  size_t ringIndex_ = 0;  // the slot to write next, 0..999
};

// The process's one cache.
THandCache& HandCache();
void HandCacheAdd(std::string_view handNumber, std::string_view text);
std::string HandCacheGet(std::string_view handNumber);

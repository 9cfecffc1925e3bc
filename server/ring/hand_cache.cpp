/*
 * Keeps finished hands' texts in one process-wide store behind free functions; adding and looking
 * up reduce the hand number to the same folded key, so both sides agree on it.
 */
#include "server/ring/hand_cache.h"

#include "shared/text_case.h"

namespace {

std::string_view KeyOf(std::string_view handNumber) {
  const size_t dash = handNumber.find('-');
  return dash == std::string_view::npos ? handNumber : handNumber.substr(0, dash);
}

}  // namespace

void THandCache::Add(std::string_view handNumber, std::string_view text) {
  try {
    // The line is built before the lock is taken, so copying and folding do not hold up other
    // threads, and a failure here leaves the ring untouched.
    Line line{FoldCase(KeyOf(handNumber)), std::string(text)};
    std::lock_guard lock(mutex_);
    if (lines_.size() < kCapacity) {
      // Reserved at the first add, so later appends never move the stored lines.
      if (lines_.empty()) lines_.reserve(kCapacity);
      lines_.push_back(std::move(line));
    } else {
      lines_[ringIndex_] = std::move(line);
    }
    ringIndex_ = (ringIndex_ + 1) % kCapacity;
  } catch (...) {
    // A hand that cannot be cached is only missing from the API; the table
    // thread that adds it must go on.
  }
}

std::string THandCache::Get(std::string_view handNumber) const {
  try {
    const std::string key = FoldCase(KeyOf(handNumber));
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_)
      if (line.foldedKey == key) return line.text;
  } catch (...) {
  }
  return {};
}

size_t THandCache::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

THandCache& HandCache() {
  static THandCache cache;
  return cache;
}

void HandCacheAdd(std::string_view handNumber, std::string_view text) { HandCache().Add(handNumber, text); }

std::string HandCacheGet(std::string_view handNumber) { return HandCache().Get(handNumber); }

/*
 * Keeps the latest results in memory as "Number=Results" strings, up to kResultsCacheSize of them.
 * Adding appends until the list is full and then overwrites the oldest slot; lookup scans for the
 * number and leaves Results empty when none matches. One mutex covers list and index.
 */
#include "server/tournaments/results_cache.h"

#include <mutex>

#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

struct TResultsCache {
  std::mutex ResultsCacheLock;
  TStringList List;  // guarded by ResultsCacheLock
  int RingIndex = 0;  // guarded by ResultsCacheLock
};

TResultsCache& Cache() {
  static TResultsCache cache;
  return cache;
}

}  // namespace

void ResultsCacheAdd(const std::string& Number, const std::string& Results) {
  TResultsCache& c = Cache();
  std::lock_guard<std::mutex> g(c.ResultsCacheLock);
  try {
    std::string entry = Number + "=" + Results;
    if (c.List.Count() < kResultsCacheSize)
      c.List.Add(std::move(entry));
    else
      c.List[static_cast<size_t>(c.RingIndex)] = std::move(entry);
    if (++c.RingIndex >= kResultsCacheSize) c.RingIndex = 0;
  } catch (...) {
  }
}

void ResultsCacheGet(const std::string& Number, std::string& Results) {
  TResultsCache& c = Cache();
  std::lock_guard<std::mutex> g(c.ResultsCacheLock);
  Results.clear();
  try {
    for (const std::string& e : c.List) {
      size_t eq = e.find('=');
      if (eq != std::string::npos && SameText(std::string_view(e).substr(0, eq), Number)) {
        Results = e.substr(eq + 1);
        return;
      }
    }
  } catch (...) {
  }
}

void ResultsCacheClear() {
  TResultsCache& c = Cache();
  std::lock_guard<std::mutex> g(c.ResultsCacheLock);
  c.List.Clear();
  // Must restart with the list: with a size of 3 and an index left at 2, the fourth add would
  // overwrite the newest entry, not the oldest.
  c.RingIndex = 0;
}

/*
 * Forwards error lines through one atomic pointer, read once so test and call agree.
 */
#include "server/core/store_error_sink.h"

#include <atomic>

namespace {
std::atomic<TStoreErrorSink> gSink{nullptr};
}

void SetStoreErrorSink(TStoreErrorSink sink) { gSink.store(sink); }

void StoreError(const std::string& text) {
  if (TStoreErrorSink sink = gSink.load()) sink(text);
}

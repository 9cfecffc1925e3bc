// Where the stores write their error lines (step, commit and version errors).
//
// The stores sit below the event log, so the log registers itself here when it
// is created; until then (and in tests that register nothing) a line goes
// nowhere. Safe from any thread: the sink is one atomic function pointer, and
// the sink itself must be callable from any thread.
#pragma once

#include <string>

using TStoreErrorSink = void (*)(const std::string& text);

// Registers `sink` (nullptr unregisters).
void SetStoreErrorSink(TStoreErrorSink sink);

// Passes `text` to the registered sink, if any.
void StoreError(const std::string& text);

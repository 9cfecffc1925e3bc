// A test and benchmark seam: a function that sees every table command as the
// table's thread takes it off the queue, before it is dispatched.
//
// Thread safety: SetRingCommandObserver is safe from any thread; the
// observer runs on each table's own thread and must be safe from many.
#pragma once

#include <functional>
#include <string>

class TRingGame;

using TRingCommandObserver = std::function<void(TRingGame&, const std::string&)>;

// Installs the observer (empty: none).
void SetRingCommandObserver(TRingCommandObserver Fn);

// What the two lobby threads share: their 25 ms wait and their loop-error
// lines.
#pragma once

#include <stop_token>
#include <string>

namespace lobby_thread {

// Waits Ms milliseconds on the clock in force, or until a stop is asked for
// (the real clock waits on a condition variable, so a stop is immediate).
void Wait(std::stop_token Stop, int Ms);
// "<Prefix><message>" and "<Name> stack trace <version>: <stack>".
void LogLoopError(const char* Prefix, const char* Name, const std::string& Message);

}  // namespace lobby_thread

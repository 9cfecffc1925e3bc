/*
 * Routes account events, transactions, callbacks and ticks through one process-wide table of
 * replaceable hooks; with no hook set, the first three do nothing. Errors bypass the table and go
 * to StoreError.
 */
#include "server/players/account_hooks.h"

#include <chrono>

#include "server/core/store_error_sink.h"

TAccountHooks& AccountHooks() {
  static TAccountHooks hooks;
  return hooks;
}

void AcctEvent(const std::string& Category, const std::string& Text) {
  if (auto& f = AccountHooks().AddEvent) f(Category, Text);
}

void AcctError(const std::string& Text) { StoreError(Text); }

void AcctTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                     const std::string& Balance, const std::string& Source) {
  if (auto& f = AccountHooks().AddTransaction) f(Player, Currency, Change, Balance, Source);
}

void AcctCallback(const std::string& Event) {
  if (auto& f = AccountHooks().QueueCallback) f(Event);
}

uint32_t AcctTick() {
  if (auto& f = AccountHooks().Tick) return f();
  using namespace std::chrono;
  // Milliseconds cut to 32 bits wrap after about 49.7 days, so compare ticks by unsigned
  // difference.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

/*
 * Passes what the account code reports or asks for to the function set in one process-wide table.
 * With an empty slot, events go to the event log, callbacks to the queue and ticks to the steady
 * clock, while a transaction is dropped.
 */
#include "server/players/accounts/account_hooks.h"

#include <chrono>

#include "server/core/callbacks.h"
#include "server/core/event_log.h"
#include "server/core/store_error_sink.h"

TAccountHooks& AccountHooks() {
  static TAccountHooks hooks;
  return hooks;
}

void AcctEvent(const std::string& Category, const std::string& Text) {
  if (auto& f = AccountHooks().AddEvent) f(Category, Text);
  else LogData.AddEvent(Category, Text);
}

void AcctError(const std::string& Text) { StoreError(Text); }

void AcctTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                     const std::string& Balance, const std::string& Source) {
  if (auto& f = AccountHooks().AddTransaction) f(Player, Currency, Change, Balance, Source);
}

void AcctCallback(TCallbackEvent Event) {
  if (auto& f = AccountHooks().QueueCallback) {
    std::string text = "Event=" + Event.Kind();
    for (const auto& [name, value] : Event.Pairs())
      if (name != "Event") text += "\r" + name + "=" + value;
    f(text);
  } else {
    QueueCallback(std::move(Event));
  }
}

uint32_t AcctTick() {
  if (auto& f = AccountHooks().Tick) return f();
  using namespace std::chrono;
  // The cut to 32 bits wraps to 0 about every 49.7 days, so compare ticks by unsigned subtraction.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

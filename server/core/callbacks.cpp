/*
 * Takes events from any thread, stamps and queues them, and posts them one at a time from a single
 * sender thread. QueueCallback checks the switches and passes the event to the published manager,
 * whose QueueAdd wakes the sender in WaitWork; Execute then takes the event with QueueNext and
 * sends it through Post. The manager is shared by counted pointer, while the HTTP client belongs
 * to the sender thread alone. Stopping goes in a fixed order: unpublish, set the drain time,
 * request the stop, join.
 */
#include "server/core/callbacks.h"

// Must come before the include: pcre2.h uses it to map the generic pcre2_ names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "platform/threads/threads.h"
#include "server/core/callback_settings.h"
#include "server/core/time_text.h"
#include "shared/text_case.h"

namespace {

std::mutex& ManagerMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TCallbackManager>& Published() {
  static std::shared_ptr<TCallbackManager> manager;
  return manager;
}

// Swaps the manager under the mutex but lets go of the old one after it, so a manager's destructor
// never runs with ManagerMutex held.
void Publish(std::shared_ptr<TCallbackManager> manager) {
  std::shared_ptr<TCallbackManager> old;
  {
    std::lock_guard<std::mutex> g(ManagerMutex());
    old = std::move(Published());
    Published() = std::move(manager);
  }
}

std::string WithoutLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// Steps of a chat line's match before it counts as no match: a hostile
// pattern or chat line cannot hold a connection thread for long.
constexpr uint32_t kMatchLimit = 200000;

// Waits up to `ms`, returning early when a stop is requested.
void Pause(std::stop_token stop, int ms) {
  // Mutex and condition are local, so nobody can notify them. The constant false predicate sends
  // spurious wake-ups back to waiting, which leaves the stop and the time-out as the only ways
  // out.
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> lk(m);
  cv.wait_for(lk, stop, std::chrono::milliseconds(ms), [] { return false; });
}

}  // namespace

// --- TCallbackEvent --------------------------------------------------------------

TCallbackEvent::TCallbackEvent(std::string_view Kind) : kind_(WithoutLineBreaks(Kind)) {
  pairs_.emplace_back("Event", kind_);
}

TCallbackEvent& TCallbackEvent::Add(std::string_view Name, std::string_view Value) {
  pairs_.emplace_back(WithoutLineBreaks(Name), WithoutLineBreaks(Value));
  return *this;
}

TCallbackEvent& TCallbackEvent::Add(std::string_view Name, long long Value) {
  // The text made here is a temporary, but the other overload copies it before returning.
  return Add(Name, std::to_string(Value));
}

// --- TCallbackManager --------------------------------------------------------------

TCallbackManager::TCallbackManager(TLogData& log) : log_(log) {}

TCallbackManager::~TCallbackManager() {
  if (LobbyRegEx != nullptr) pcre2_code_free(static_cast<pcre2_code*>(LobbyRegEx));
}

void TCallbackManager::QueueAdd(TCallbackEvent Event) {
  TCallbackSettings s = ReadCallbackSettings();
  TCallbackPairs pairs = std::move(Event.Pairs());
  // Stamping, file line and queueing share one lock, so events stand in the file and in the queue
  // in the same order, and each index belongs to its own event.
  std::lock_guard<std::mutex> g(Lock);
  TDateTime now = Now();
  pairs.emplace_back("Time", DateTimeText(19, now));
  if (s.fileSave) {
    // The pairs are passed before "Index" is appended, so the file line is written without it. A
    // posted event ends with Time, Index (if saved) and Password (if set).
    int index = log_.AddCallback(DateTimeText(10, now), pairs);
    pairs.emplace_back("Index", std::to_string(index));
  }
  // When the queue is full the new event is dropped and the older ones stay. Its file line, if
  // any, has already been written.
  if (!s.url.empty() && Queue.size() < kCallbackQueueMax) {
    Queue.push_back(std::move(pairs));
    workCv_.notify_one();
  }
}

bool TCallbackManager::WaitWork(std::stop_token stop) {
  std::unique_lock<std::mutex> g(Lock);
  // The wait returns the predicate's value, so with a stop requested it still gives true while an
  // event or a reset is pending. The caller has to test the stop itself, as Execute does.
  return workCv_.wait(g, stop, [this] { return !Queue.empty() || FReset; });
}

bool TCallbackManager::QueueReady() {
  std::lock_guard<std::mutex> g(Lock);
  return !Queue.empty();
}

bool TCallbackManager::QueueNext(TCallbackPairs& Event) {
  std::lock_guard<std::mutex> g(Lock);
  // Event is left untouched when the queue is empty.
  if (Queue.empty()) return false;
  Event = std::move(Queue.front());
  Queue.pop_front();
  return true;
}

size_t TCallbackManager::QueueCount() {
  std::lock_guard<std::mutex> g(Lock);
  return Queue.size();
}

bool TCallbackManager::LobbyChatMatch(const std::string& Chat) {
  std::string pattern = CallbackLobbyChatPattern();
  // A blank pattern accepts every line, without taking the lock.
  if (TrimView(pattern).empty()) return true;
  std::lock_guard<std::mutex> g(Lock);
  // Compiles only when the pattern text has changed. A failed compile is remembered too, as a null
  // LobbyRegEx with its text, so a bad pattern is not compiled again for each chat line. The lock
  // stays held through the match because another thread could otherwise free the code in use.
  if (!regexCompiled_ || pattern != regexPattern_) {
    if (LobbyRegEx != nullptr) pcre2_code_free(static_cast<pcre2_code*>(LobbyRegEx));
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
    // If JIT compilation is unavailable or fails, pcre2_match falls back to the interpreter.
    if (code != nullptr) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // best effort
    LobbyRegEx = code;
    regexPattern_ = pattern;
    regexCompiled_ = true;
  }
  if (LobbyRegEx == nullptr) return false;
  auto* code = static_cast<pcre2_code*>(LobbyRegEx);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* mc = pcre2_match_context_create(nullptr);
  if (md == nullptr || mc == nullptr) {
    // One of the two may be null here; both free functions accept that.
    pcre2_match_data_free(md);
    pcre2_match_context_free(mc);
    return false;
  }
  pcre2_set_match_limit(mc, kMatchLimit);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(Chat.data()), Chat.size(), 0, 0, md, mc);
  pcre2_match_data_free(md);
  pcre2_match_context_free(mc);
  // No match, an exceeded match limit and other errors are all negative, so each counts as no
  // match.
  return rc >= 0;
}

bool TCallbackManager::Reset() {
  std::lock_guard<std::mutex> g(Lock);
  return FReset;
}

void TCallbackManager::SetReset(bool Value) {
  std::lock_guard<std::mutex> g(Lock);
  FReset = Value;
  // Only setting the flag wakes the sender; clearing it gives nothing to do. One notification is
  // enough, as the sender is the only waiter.
  if (Value) workCv_.notify_one();
}

// --- Producers ------------------------------------------------------------------

std::shared_ptr<TCallbackManager> CurrentCallbackManager() {
  std::lock_guard<std::mutex> g(ManagerMutex());
  return Published();
}

bool CallbackWanted(std::string_view Kind) {
  return ReadCallbackSettings().enable && CallbackKindOn(Kind) && CurrentCallbackManager() != nullptr;
}

void QueueCallback(TCallbackEvent Event) {
  // Tests the switches itself and then takes the manager once, so the pointer checked is the
  // pointer used even if the sender stops in between.
  if (!ReadCallbackSettings().enable || !CallbackKindOn(Event.Kind())) return;
  if (auto manager = CurrentCallbackManager()) manager->QueueAdd(std::move(Event));
}

bool CallbackLobbyChatMatch(const std::string& Chat) {
  auto manager = CurrentCallbackManager();
  return manager != nullptr && manager->LobbyChatMatch(Chat);
}

void SetCallbackReset() {
  if (auto manager = CurrentCallbackManager()) manager->SetReset(true);
}

// --- TCallbackThread --------------------------------------------------------------

TCallbackThread::TCallbackThread(THttpClientOptions Options, TLogData& Log)
    : options_(std::move(Options)), log_(Log), manager_(std::make_shared<TCallbackManager>(Log)) {
  // Published before the thread starts, so no event of the start is lost.
  Publish(manager_);
  // Started last, when the options, log, manager and drain time that Execute reads are all in
  // place.
  thread_ = std::jthread([this](std::stop_token st) { Execute(st); });
}

TCallbackThread::~TCallbackThread() { Terminate(); }

void TCallbackThread::Terminate(int DrainMs) {
  // Makes a second call harmless, such as the destructor's after an explicit Terminate.
  if (!thread_.joinable()) return;
  // Cuts off new producers before the drain. One that already holds a copy can still queue an
  // event; manager_ keeps the object alive for the thread.
  Publish(nullptr);
  drainMs_ = std::max(0, DrainMs);
  thread_.request_stop();
  thread_.join();
}

bool TCallbackThread::Post(THttpClient& Client, const TCallbackPairs& Event, std::string& Error) {
  // Works on a copy so that the password goes only into the form, not into the caller's event.
  // Settings are read for each post, so queued events go to the URL set at sending time.
  TCallbackPairs event = Event;
  TCallbackSettings s = ReadCallbackSettings();
  if (!s.password.empty()) event.emplace_back("Password", WithoutLineBreaks(s.password));
  if (Client.PostForm(s.url, event, Error)) return true;
  // Drops the connection so that the second try opens a new one, in case the first failed only
  // because a kept connection had gone stale.
  Client.Disconnect();
  return Client.PostForm(s.url, event, Error);
}

void TCallbackThread::Drain(THttpClient& Client, bool Failing) {
  const int ms = drainMs_.load();
  // Without drain time the queue is abandoned, and the dropped events are neither counted nor
  // logged.
  if (ms <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  size_t dropped = 0;
  std::string error;
  TCallbackPairs event;
  while (manager_->QueueNext(event)) {
    // After a failure or the deadline the loop goes on only to empty and count the queue. With 5
    // events queued and the second failing twice, one is posted and 4 are reported dropped. If
    // Failing is already true on entry, nothing is posted.
    if (Failing || std::chrono::steady_clock::now() >= deadline) {
      ++dropped;
      continue;
    }
    try {
      if (Post(Client, event, error)) continue;
    } catch (const std::exception& e) {
      error = e.what();
    }
    log_.AddError("Callback event error: " + error);
    Failing = true;
    ++dropped;
  }
  if (dropped > 0)
    log_.AddError("Callback events dropped at the stop: " + std::to_string(dropped));
}

void TCallbackThread::Execute(std::stop_token stop) {
  NameThread("DV_Callback");
  auto client = std::make_unique<THttpClient>(options_);
  bool failing = false;
  // The 100 ms between two rounds are kept from the end of one to the start
  // of the next; a first event after a quiet spell goes out at once.
  auto nextRound = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    try {
      if (!manager_->WaitWork(stop)) break;
      // If the last round ended 30 ms ago, 70 ms remain to wait; a negative value means the pause
      // is already over. Rounding up keeps a fraction of a millisecond from shortening it.
      const auto wait = nextRound - std::chrono::steady_clock::now();
      if (wait > std::chrono::steady_clock::duration::zero())
        Pause(stop, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (stop.stop_requested()) break;
      // The destructor sets the next start on every way out of the round, including continue and
      // exceptions. It runs after the 900 ms pause below, so a failed post is followed by about
      // 1000 ms of rest.
      struct TRoundEnd {
        std::chrono::steady_clock::time_point& next;
        ~TRoundEnd() { next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100); }
      } roundEnd{nextRound};
      if (manager_->Reset()) {
        client.reset();
        Pause(stop, 10);
        client = std::make_unique<THttpClient>(options_);
        // Cleared only once the new client exists. While the flag is set WaitWork returns at once,
        // so leaving it set would rebuild the client every round.
        manager_->SetReset(false);
        log_.AddEvent("System", "Callback socket reset");
      }
      TCallbackPairs event;
      // A reset alone also wakes the thread, and then the queue may be empty.
      if (!manager_->QueueNext(event)) continue;
      std::string error;
      if (Post(*client, event, error)) {
        if (failing) log_.AddError("Callback events resumed");
        failing = false;
        continue;
      }
      // Logged only on the change from working to failing. The event has already left the queue
      // and is not put back.
      if (!failing) log_.AddError("Callback event error: " + error);
      Pause(stop, 900);
      failing = true;
    } catch (const std::exception& e) {
      // Caught inside the loop, so one failed round does not end the sender; an exception leaving
      // the thread function would terminate the process.
      log_.AddError(std::string("Callback thread error: ") + e.what());
    }
  }
  try {
    // Runs after the loop on the same thread, reusing its client and its knowledge of whether the
    // site was failing; Terminate's join waits for it.
    Drain(*client, failing);
  } catch (const std::exception& e) {
    log_.AddError(std::string("Callback thread error: ") + e.what());
  }
  ForgetThreadName();
}

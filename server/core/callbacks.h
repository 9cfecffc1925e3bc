// Event callbacks: the queue of events to post to the operator's web site
// (TCallbackManager) and the sender thread "DV_Callback" (TCallbackThread).
//
// Flow: code that notices an event (a login, a hand, a table start...) builds
// a TCallbackEvent and calls QueueCallback. When the master switch
// CallbackEnable and the kind's own switch are on and the game server runs
// (a manager exists), the manager stamps it with "Time=" (local time), and,
// when CallbackFileSave is on, writes it to the day's callback file and
// stamps it with "Index=" (its 0-based line in that file); it is queued
// (at most 10000) when CallbackURL is set. The sender sleeps while nothing
// waits and takes the oldest event at most once every 100 ms, adds
// "Password=" when CallbackPassword is set, and posts the pairs as a form.
// A failed post is retried once on a fresh connection; an event failing
// twice is dropped. During an outage only the first failure
// ("Callback event error: " + message) and the recovery ("Callback events
// resumed") reach the error log.
//
// Values are kept as name/value pairs, never as one text; a line break in a
// name or value is removed when it is added, so no value can forge another
// field ("Event=", "Password=") in the form or a line in the file.
//
// Lifetime: the manager exists only while a TCallbackThread exists (the game
// server runs). It is published under a mutex as a shared_ptr; a producer
// takes a counted copy, so an event handed in while the sender stops is
// queued on a manager that is still alive (and then lost with it), and an
// event handed in while no manager exists is dropped. Nothing ever touches a
// freed manager.
//
// Thread safety: QueueCallback, CallbackWanted, CallbackLobbyChatMatch,
// SetCallbackReset and every TCallbackManager method are safe from any
// thread. The manager's Lock guards Queue, LobbyRegEx (with the pattern it
// was compiled from) and FReset. Lock order: the manager's Lock before the
// event log's (QueueAdd writes the callback file while holding it). Only the
// sender thread takes events off the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/http_client/http_client.h"
#include "server/core/event_log.h"

// One event: "Event" + its kind first, then the kind's fields in order.
class TCallbackEvent {
 public:
  explicit TCallbackEvent(std::string_view Kind);
  // Appends a field; CR and LF are removed from name and value.
  TCallbackEvent& Add(std::string_view Name, std::string_view Value);
  TCallbackEvent& Add(std::string_view Name, long long Value);
  const std::string& Kind() const { return kind_; }
  const TCallbackPairs& Pairs() const { return pairs_; }
  TCallbackPairs& Pairs() { return pairs_; }

 private:
  std::string kind_;
  TCallbackPairs pairs_;
};

constexpr size_t kCallbackQueueMax = 10000;

class TCallbackManager {
 public:
  // `log` receives the callback file lines; it must outlive the manager.
  explicit TCallbackManager(TLogData& log = LogData);
  ~TCallbackManager();
  TCallbackManager(const TCallbackManager&) = delete;
  TCallbackManager& operator=(const TCallbackManager&) = delete;

  // Stamps, records and queues one event (see the file comment).
  void QueueAdd(TCallbackEvent Event);
  bool QueueReady();
  // Takes the oldest event; false when none waits.
  bool QueueNext(TCallbackPairs& Event);
  size_t QueueCount();
  // True when CallbackLobbyChatRegEx is blank, else whether it matches Chat;
  // an invalid pattern matches nothing.
  bool LobbyChatMatch(const std::string& Chat);
  bool Reset();
  void SetReset(bool Value);
  // Sleeps until an event waits or a reset is asked (true), or until `stop`
  // is requested (false): the sender rests while there is nothing to send.
  bool WaitWork(std::stop_token stop);

 private:
  TLogData& log_;
  std::mutex Lock;
  std::condition_variable_any workCv_;  // an event queued or a reset asked
  // Guarded by Lock:
  std::deque<TCallbackPairs> Queue;
  void* LobbyRegEx = nullptr;  // pcre2_code*, compiled from regexPattern_
  std::string regexPattern_;
  bool regexCompiled_ = false;
  bool FReset = false;
};

// The running manager, or nullptr while the game server is stopped.
std::shared_ptr<TCallbackManager> CurrentCallbackManager();

// Whether an event of this kind would be queued now (master switch, kind
// switch, a manager exists). Producers may ask first to skip building it.
bool CallbackWanted(std::string_view Kind);
// Queues the event when CallbackWanted(Event.Kind()); drops it otherwise.
void QueueCallback(TCallbackEvent Event);
// LobbyChatMatch of the running manager; false when none runs.
bool CallbackLobbyChatMatch(const std::string& Chat);
// Tells the running sender to rebuild its HTTP client (CallbackEnable was
// switched on). Does nothing when none runs.
void SetCallbackReset();

// The sender. Construction creates and publishes the manager and starts
// "DV_Callback"; destruction (or Terminate) unpublishes the manager, stops
// the thread and frees both.
//
// Terminate(DrainMs) first posts what is still queued, one event after the
// other without the 100 ms pace, for at most DrainMs (checked between posts):
// the game server's stop queues the closing tables' last events just before
// it ends the sender, and those must reach the site. The drain stops at the
// first event that fails twice (the site is down: the rest would only wait
// out their time-outs); whatever it could not post is dropped and counted in
// the error log. Terminate() and the destructor drain nothing.
class TCallbackThread {
 public:
  explicit TCallbackThread(THttpClientOptions Options = DefaultHttpClientOptions(),
                           TLogData& Log = LogData);
  ~TCallbackThread();
  TCallbackThread(const TCallbackThread&) = delete;
  TCallbackThread& operator=(const TCallbackThread&) = delete;
  void Terminate(int DrainMs = 0);

 private:
  void Execute(std::stop_token stop);
  // Posts one event, retrying once on a fresh connection; Error is the last
  // failure's message.
  bool Post(THttpClient& Client, const TCallbackPairs& Event, std::string& Error);
  void Drain(THttpClient& Client, bool Failing);

  THttpClientOptions options_;
  TLogData& log_;
  std::shared_ptr<TCallbackManager> manager_;
  // Written by Terminate before it asks the thread to stop; read by the
  // thread once it has seen the stop.
  std::atomic<int> drainMs_{0};
  std::jthread thread_;
};

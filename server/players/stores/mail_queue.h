// The mail queue: every mail of the server leaves through one sender thread
// of its own, so no connection, worker, loop or table thread ever waits on
// an SMTP server (a slow one holds a send up to its time-outs) or on the
// mail lock. A handler queues a piece of mail work (one or more SendMail
// calls and whatever reports their outcome) and returns at once; the
// outcome reaches its requester when the sender has run it.
//
// The queue is bounded per requester (the client's address) and in total:
// a requester with PerRequester pieces waiting or being sent is refused, as
// is everybody once Total pieces wait. A flood from one address thus fills
// only that address's share, and the others' mails still go out in order.
//
// A refusal for a full queue is counted, not logged one by one: the first
// is logged at once, then at most a line a minute says how many were
// refused since the last line.
//
// A caller that must change something only once its mail is sure to leave
// (a stored code the mail carries) reserves its place first: Reserve counts
// against the same bounds, and the slot is filled by Queue or given back
// when dropped.
//
// Stop ends the sender in order: the piece being sent finishes (bounded by
// its time-outs), the pieces still waiting are dropped with one error line
// counting them, and later pieces are refused.
//
// Thread safety: every method is safe from any thread; the work runs on the
// sender thread, one piece at a time, in the order queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

class TMailQueue {
 public:
  struct TLimits {
    size_t PerRequester = 3;
    size_t Total = 200;
    std::chrono::steady_clock::duration RefusalLogEvery = std::chrono::minutes(1);
  };

  // A place held in the queue (see above). Movable; dropping an unused
  // slot gives its place back.
  class TSlot {
   public:
    TSlot() = default;
    TSlot(TSlot&& o) noexcept;
    TSlot& operator=(TSlot&& o) noexcept;
    TSlot(const TSlot&) = delete;
    TSlot& operator=(const TSlot&) = delete;
    ~TSlot();
    explicit operator bool() const { return queue_ != nullptr; }

   private:
    friend class TMailQueue;
    TMailQueue* queue_ = nullptr;
    std::string requester_;
  };

  TMailQueue() : TMailQueue(TLimits{}) {}
  explicit TMailQueue(TLimits Limits);
  ~TMailQueue();
  TMailQueue(const TMailQueue&) = delete;
  TMailQueue& operator=(const TMailQueue&) = delete;

  // Queues Work for the sender thread. False, and nothing queued, when the
  // requester's share or the whole queue is full, or the queue stopped.
  bool Queue(const std::string& Requester, std::function<void()> Work);
  // A place for one piece of Requester's, or an empty slot (refused as
  // Queue refuses).
  TSlot Reserve(const std::string& Requester);
  // Queues Work in the reserved place. False (nothing queued) for an empty
  // slot or once the queue stopped.
  bool Queue(TSlot Slot, std::function<void()> Work);
  // Waits until every piece queued before the call has run (or was
  // dropped). It may wait for SMTP time-outs: never on an event loop thread
  // (a debug check aborts there).
  void Flush();
  // See above. Idempotent.
  void Stop();

 private:
  struct TPiece {
    std::string Requester;
    std::function<void()> Work;
  };
  void Run();
  void Finished(const std::string& Requester);
  // Takes a place for Requester (true), or counts a refusal. REQUIRES: mu_.
  bool TakePlace(const std::string& Requester);
  void GiveBack(const std::string& Requester);
  // The line for the refusals counted so far, when one is due (else "").
  // REQUIRES: mu_.
  std::string RefusalLine();

  const TLimits limits_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::deque<TPiece> pieces_;                          // guarded by mu_
  std::unordered_map<std::string, size_t> perReq_;  // waiting or being sent, by requester; guarded by mu_
  uint64_t queued_ = 0, finished_ = 0;               // pieces ever queued / run or dropped; guarded by mu_
  size_t reserved_ = 0;                              // places held by slots; guarded by mu_
  uint64_t refused_ = 0;                             // refusals since the last line; guarded by mu_
  std::chrono::steady_clock::time_point lastRefusalLine_{};  // guarded by mu_
  bool refusalLogged_ = false;                       // guarded by mu_
  bool stopping_ = false;                            // guarded by mu_
  std::thread sender_;
};

// The server's queue (its sender starts with the first use).
TMailQueue& MailQueue();

// One message through the server's queue: SendMail on the sender thread,
// then Done(Error) there (Error as SendMail leaves it). False when refused.
bool QueueMail(const std::string& Requester, const std::string& To, const std::string& Subject,
               const std::string& Body, std::function<void(const std::string& Error)> Done);
// The same in a place reserved on the server's queue (MailQueue().Reserve).
bool QueueMail(TMailQueue::TSlot Slot, const std::string& To, const std::string& Subject, const std::string& Body,
               std::function<void(const std::string& Error)> Done);

// Wires the stop of the server's queue into the service shutdown.
void RegisterMailQueueHooks();

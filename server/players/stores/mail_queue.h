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
// Stop ends the sender in order: the piece being sent finishes (bounded by
// its time-outs), the pieces still waiting are dropped with one error line
// counting them, and later pieces are refused.
//
// Thread safety: every method is safe from any thread; the work runs on the
// sender thread, one piece at a time, in the order queued.
#pragma once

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
  };
  TMailQueue() : TMailQueue(TLimits{}) {}
  explicit TMailQueue(TLimits Limits);
  ~TMailQueue();
  TMailQueue(const TMailQueue&) = delete;
  TMailQueue& operator=(const TMailQueue&) = delete;

  // Queues Work for the sender thread. False, and nothing queued, when the
  // requester's share or the whole queue is full, or the queue stopped.
  bool Queue(const std::string& Requester, std::function<void()> Work);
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

  const TLimits limits_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::deque<TPiece> pieces_;                          // guarded by mu_
  std::unordered_map<std::string, size_t> perReq_;  // waiting or being sent, by requester; guarded by mu_
  uint64_t queued_ = 0, finished_ = 0;               // pieces ever queued / run or dropped; guarded by mu_
  bool stopping_ = false;                            // guarded by mu_
  std::thread sender_;
};

// The server's queue (its sender starts with the first use).
TMailQueue& MailQueue();

// One message through the server's queue: SendMail on the sender thread,
// then Done(Error) there (Error as SendMail leaves it). False when refused.
bool QueueMail(const std::string& Requester, const std::string& To, const std::string& Subject,
               const std::string& Body, std::function<void(const std::string& Error)> Done);

// Wires the stop of the server's queue into the service shutdown.
void RegisterMailQueueHooks();

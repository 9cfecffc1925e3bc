/*
 * Runs mail work on one sender thread and turns callers away at two bounds. TakePlace admits a
 * piece under mu_; Queue then appends it to pieces_, or Reserve parks the place in a slot for
 * later. Run takes pieces from the front, and Finished frees the requester's share. perReq_ counts
 * a place from TakePlace until Finished or GiveBack, wherever it is meanwhile. Error lines are
 * built under mu_ but written after it is released.
 */
#include "server/players/stores/mail_queue.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/threads/blocking_check.h"
#include "platform/threads/threads.h"
#include "server/core/server_hooks.h"
#include "server/core/store_error_sink.h"
#include "server/players/stores/mail_sender.h"

TMailQueue::TMailQueue(TLimits Limits) : limits_(Limits) {
  sender_ = std::thread([this] { Run(); });
}

TMailQueue::~TMailQueue() { Stop(); }

TMailQueue::TSlot::TSlot(TSlot&& o) noexcept
    : queue_(std::exchange(o.queue_, nullptr)), requester_(std::move(o.requester_)) {}

TMailQueue::TSlot& TMailQueue::TSlot::operator=(TSlot&& o) noexcept {
  // Without this test a self-move would give the place back and still keep queue_, so the same
  // place would be given back again later.
  if (this != &o) {
    if (queue_ != nullptr) queue_->GiveBack(requester_);
    queue_ = std::exchange(o.queue_, nullptr);
    requester_ = std::move(o.requester_);
  }
  return *this;
}

TMailQueue::TSlot::~TSlot() {
  if (queue_ != nullptr) queue_->GiveBack(requester_);
}

// A piece being sent has left pieces_, so it still counts against PerRequester but no longer
// against Total. With PerRequester 3, a requester with one piece sending and two waiting is
// refused the next.
bool TMailQueue::TakePlace(const std::string& Requester) {
  if (!stopping_ && pieces_.size() + reserved_ < limits_.Total) {
    size_t& mine = perReq_[Requester];
    if (mine < limits_.PerRequester) {
      ++mine;
      return true;
    }
    if (mine == 0) perReq_.erase(Requester);
  }
  if (!stopping_) ++refused_;
  return false;
}

std::string TMailQueue::RefusalLine() {
  const auto now = std::chrono::steady_clock::now();
  if (refused_ == 0) return "";
  // The first refusal is reported at once as 1 mail. If five more follow within the interval and
  // another after it, that last one reports 6 mails and starts the count again.
  if (refusalLogged_ && now - lastRefusalLine_ < limits_.RefusalLogEvery) return "";
  std::string line = "Mail queue full: " + std::to_string(refused_) + (refused_ == 1 ? " mail" : " mails") +
                     " refused" + (refusalLogged_ ? " since the last such line" : "");
  refused_ = 0;
  refusalLogged_ = true;
  lastRefusalLine_ = now;
  return line;
}

bool TMailQueue::Queue(const std::string& Requester, std::function<void()> Work) {
  std::string line;
  bool taken = false;
  {
    std::lock_guard g(mu_);
    taken = TakePlace(Requester);
    if (!taken) {
      line = RefusalLine();
    } else {
      ++queued_;
      pieces_.push_back({Requester, std::move(Work)});
    }
  }
  if (!line.empty()) StoreError(line);
  if (!taken) return false;
  wake_.notify_one();
  return true;
}

TMailQueue::TSlot TMailQueue::Reserve(const std::string& Requester) {
  TSlot slot;
  std::string line;
  {
    std::lock_guard g(mu_);
    if (TakePlace(Requester)) {
      ++reserved_;
      slot.queue_ = this;
      slot.requester_ = Requester;
    } else {
      line = RefusalLine();
    }
  }
  if (!line.empty()) StoreError(line);
  return slot;
}

// Takes mu_ itself, so a slot holding a place must not be dropped or overwritten under mu_. In
// Queue the Slot parameter outlives the lock guard, so the refused path gives back after
// unlocking.
void TMailQueue::GiveBack(const std::string& Requester) {
  std::lock_guard g(mu_);
  --reserved_;
  if (stopping_) return;  // Stop cleared every share
  if (auto it = perReq_.find(Requester); it != perReq_.end() && --it->second == 0) perReq_.erase(it);
}

bool TMailQueue::Queue(TSlot Slot, std::function<void()> Work) {
  if (Slot.queue_ != this) return false;
  {
    std::lock_guard g(mu_);
    if (stopping_) return false;  // the slot gives its place back
    // perReq_ stays as it is: Reserve already counted this place, so only the total moves from
    // reserved_ to pieces_.
    --reserved_;
    Slot.queue_ = nullptr;  // its place is the piece's now
    ++queued_;
    pieces_.push_back({Slot.requester_, std::move(Work)});
  }
  wake_.notify_one();
  return true;
}

void TMailQueue::Flush() {
  AssertMayWait("TMailQueue::Flush");
  std::unique_lock g(mu_);
  // Pieces run in order, so a count is enough: with 5 queued and 3 finished it waits for finished_
  // to reach 5. Work must not call Flush, as its own piece counts as finished only after it
  // returns.
  const uint64_t target = queued_;
  done_.wait(g, [&] { return finished_ >= target; });
}

void TMailQueue::Stop() {
  size_t dropped = 0;
  {
    std::lock_guard g(mu_);
    if (!stopping_) {
      stopping_ = true;
      dropped = pieces_.size();
      // Dropped pieces count as finished, or a waiting Flush would never reach its target.
      finished_ += dropped;
      pieces_.clear();
      perReq_.clear();
    }
  }
  wake_.notify_all();
  done_.notify_all();
  if (dropped > 0) StoreError("Mail queue stopped: " + std::to_string(dropped) + " mails not sent");
  // The one thread that stops us joins; a second caller finds it joined.
  if (sender_.joinable() && sender_.get_id() != std::this_thread::get_id()) sender_.join();
}

void TMailQueue::Finished(const std::string& Requester) {
  std::string line;
  {
    std::lock_guard g(mu_);
    // The share may be gone already, as Stop clears perReq_ while a piece is still being sent.
    if (auto it = perReq_.find(Requester); it != perReq_.end() && --it->second == 0) perReq_.erase(it);
    ++finished_;
    line = RefusalLine();  // the count of a burst that has ended
  }
  done_.notify_all();
  if (!line.empty()) StoreError(line);
}

void TMailQueue::Run() {
  NameThread("Mail sender");
  for (;;) {
    TPiece piece;
    {
      std::unique_lock g(mu_);
      wake_.wait(g, [&] { return stopping_ || !pieces_.empty(); });
      if (pieces_.empty()) break;  // stopping, nothing left to run
      piece = std::move(pieces_.front());
      pieces_.pop_front();
    }
    try {
      piece.Work();
    } catch (const std::exception& e) {
      StoreError(std::string("Mail queue error: ") + e.what());
    }
    Finished(piece.Requester);
  }
  ForgetThreadName();
}

TMailQueue& MailQueue() {
  // Never destroyed: a late caller during process exit still finds it (its
  // sender was stopped by the shutdown, so it only refuses).
  static auto* queue = new TMailQueue();
  return *queue;
}

namespace {

std::function<void()> MailPiece(const std::string& To, const std::string& Subject, const std::string& Body,
                                 std::function<void(const std::string& Error)> Done) {
  return [To, Subject, Body, Done = std::move(Done)] {
    std::string error;
    SendMail(To, "", "", Subject, Body, error);
    if (Done) Done(error);
  };
}

}  // namespace

bool QueueMail(const std::string& Requester, const std::string& To, const std::string& Subject,
               const std::string& Body, std::function<void(const std::string& Error)> Done) {
  return MailQueue().Queue(Requester, MailPiece(To, Subject, Body, std::move(Done)));
}

bool QueueMail(TMailQueue::TSlot Slot, const std::string& To, const std::string& Subject, const std::string& Body,
               std::function<void(const std::string& Error)> Done) {
  return MailQueue().Queue(std::move(Slot), MailPiece(To, Subject, Body, std::move(Done)));
}

// If nothing has used the queue yet, this call creates it and stops it at once, and later mails
// are refused.
void RegisterMailQueueHooks() { ServerHooks().StopMailSender = [] { MailQueue().Stop(); }; }

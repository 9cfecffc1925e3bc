#include "server/players/stores/mail_queue.h"

#include <exception>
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

bool TMailQueue::Queue(const std::string& Requester, std::function<void()> Work) {
  {
    std::lock_guard g(mu_);
    if (stopping_ || pieces_.size() >= limits_.Total) return false;
    size_t& mine = perReq_[Requester];
    if (mine >= limits_.PerRequester) return false;
    ++mine;
    ++queued_;
    pieces_.push_back({Requester, std::move(Work)});
  }
  wake_.notify_one();
  return true;
}

void TMailQueue::Flush() {
  AssertMayWait("TMailQueue::Flush");
  std::unique_lock g(mu_);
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
  {
    std::lock_guard g(mu_);
    if (auto it = perReq_.find(Requester); it != perReq_.end() && --it->second == 0) perReq_.erase(it);
    ++finished_;
  }
  done_.notify_all();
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

bool QueueMail(const std::string& Requester, const std::string& To, const std::string& Subject,
               const std::string& Body, std::function<void(const std::string& Error)> Done) {
  return MailQueue().Queue(Requester, [To, Subject, Body, Done = std::move(Done)] {
    std::string error;
    SendMail(To, "", "", Subject, Body, error);
    if (Done) Done(error);
  });
}

void RegisterMailQueueHooks() { ServerHooks().StopMailSender = [] { MailQueue().Stop(); }; }

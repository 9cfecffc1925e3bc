#include "server/players/front/ws_loop.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/net/connection.h"
#include "platform/net/event_loop.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/front_deadlines.h"
#include "server/players/front/ws_frame.h"
#include "server/players/front/ws_handshake.h"

namespace {

using Clock = TNetLoopClient::Clock;
using std::chrono::milliseconds;

constexpr auto kPacing = milliseconds(10);
constexpr Clock::time_point kNever = Clock::time_point::max();

class TWSLoopClient final : public TNetLoopClient {
 public:
  explicit TWSLoopClient(std::unique_ptr<TConnContext> Context)
      : ctx_(std::move(Context)), session_due_(Clock::now() + milliseconds(FrontDeadlines().wsSessionMs)) {}
  ~TWSLoopClient() override = default;

  TNext Serve(Clock::time_point now) override;

 private:
  TNetConnection& Conn() { return ctx_->Connection; }
  bool Ended() { return ctx_->Done || Conn().IsClosed() || Conn().Ending(); }
  // Reads what the socket holds until a whole frame is buffered; true when
  // a frame (or the peer's close) is there for a pass to read.
  bool TakeInput();
  // Notes when a frame began and last grew; true when it overstayed.
  bool FrameStalled(Clock::time_point now);
  TNext Finish();
  TNext Wait();
  bool Parked(Clock::time_point now, TNext& next);

  std::unique_ptr<TConnContext> ctx_;
  Clock::time_point next_pass_{};  // the pacing: no pass before this
  Clock::time_point timeout_at_ = kNever;  // the pass's time-out
  bool more_ = true;  // the last pass wanted another at once (the first runs at once)
  // Until a Session or Reconnect binds a session, the socket ends here.
  const Clock::time_point session_due_;
  // A frame begun and not yet whole.
  size_t partial_ = 0;
  Clock::time_point partial_since_{}, partial_grew_{};
};

bool TWSLoopClient::TakeInput() {
  TNetConnection& c = Conn();
  for (;;) {
    const size_t have = c.Buffered().size();
    if (have > 0 && have >= WSFrameBytesNeeded(c.Buffered())) return true;
    if (!c.MayRead()) return false;
    const long r = c.Fill(0);
    if (r < 0) return true;  // the pass sees the close
    if (r == 0) return false;
  }
}

bool TWSLoopClient::FrameStalled(Clock::time_point now) {
  const size_t have = Conn().Buffered().size();
  if (have == 0 || have >= WSFrameBytesNeeded(Conn().Buffered())) {
    partial_ = 0;
    return false;
  }
  if (partial_ == 0) partial_since_ = partial_grew_ = now;
  else if (have != partial_) partial_grew_ = now;
  partial_ = have;
  return now >= partial_since_ + milliseconds(WSFrameDeadlineMs()) ||
         now >= partial_grew_ + milliseconds(kWSReadTimeoutMs);
}

TNetLoopClient::TNext TWSLoopClient::Finish() {
  if (Conn().Ending()) Conn().DiscardInput();
  try {
    WSServerEvents::OnDisconnect(*ctx_);
  } catch (...) {
  }
  ctx_->Data.reset();
  return {true, kNever};
}

// The next time anything can fall due without an event.
TNetLoopClient::TNext TWSLoopClient::Wait() {
  Clock::time_point at = timeout_at_;
  const bool room = WSOutputRoom(*ctx_);
  // Still to read (the socket was not drained, or a second frame waits), or
  // more to send: the next pass when the pacing allows.
  if ((room && more_) || Conn().MayRead() || (partial_ == 0 && !Conn().Buffered().empty()))
    at = std::min(at, next_pass_);
  if (!room) at = kNever;  // a full output: the drain is the next event
  if (!ctx_->Session) at = std::min(at, session_due_);
  if (partial_ > 0)
    at = std::min({at, partial_since_ + milliseconds(WSFrameDeadlineMs()),
                   partial_grew_ + milliseconds(kWSReadTimeoutMs)});
  // A wake-up inside the pacing pause waits for its end anyway.
  return {false, at, next_pass_};
}

// A message on the worker pool, then a player's own wait: whatever comes
// meanwhile (input, a wake-up, the peer's close, a stopping listener) waits
// for them, as it waited for a connection thread busy with the message.
// Answers whether the connection stays parked.
bool TWSLoopClient::Parked(Clock::time_point now, TNext& next) {
  if (ctx_->OffLoop) {
    std::function<void(TConnContext&)> then;
    {
      std::lock_guard lock(ctx_->OffLoop->Mu);
      if (!ctx_->OffLoop->Done) {
        // A wake-up seen now is spent, so the worker's own one reaches the loop.
        Conn().TakeWake();
        next = {false, kNever};
        return true;
      }
      then = std::move(ctx_->OffLoop->Then);
    }
    ctx_->OffLoop.reset();
    if (then) then(*ctx_);
    more_ = true;
  }
  if (ctx_->HoldUntil != Clock::time_point{}) {
    if (now < ctx_->HoldUntil) {
      next = {false, ctx_->HoldUntil, ctx_->HoldUntil};
      return true;
    }
    ctx_->HoldUntil = {};
    if (auto after = std::exchange(ctx_->AfterHold, nullptr)) {
      try {
        after();
      } catch (...) {
      }
    }
    more_ = true;
  }
  return false;
}

TNetLoopClient::TNext TWSLoopClient::Serve(Clock::time_point now) {
  TNetConnection& c = Conn();
  if (TNext next; Parked(now, next)) return next;
  // A stopping listener ends the connection at once, its input unread.
  if (c.Ending() || Ended()) return Finish();
  if (!ctx_->Session && now >= session_due_ && ctx_->CloseAt == Clock::time_point{}) {
    c.Close();
    c.DiscardInput();
    ctx_->Done = true;
    return Finish();
  }
  if (ctx_->CloseAt != Clock::time_point{}) {
    if (now < ctx_->CloseAt) return {false, ctx_->CloseAt};
    c.Close();
    c.DiscardInput();
    ctx_->Done = true;
    return Finish();
  }
  if (now < next_pass_) {
    if (partial_ > 0 && FrameStalled(now)) return Finish();
    return {false, next_pass_, next_pass_};
  }
  const bool input = TakeInput();
  if (!input && FrameStalled(now)) {
    ctx_->Done = true;  // as a read that timed out ends it
    return Finish();
  }
  const bool room = WSOutputRoom(*ctx_);
  // A wake-up met by a full output stays pending for the drain.
  const bool woken = room && c.TakeWake();
  if (!input && !(room && (more_ || woken || now >= timeout_at_))) return Wait();
  bool again;
  try {
    again = WSServerEvents::OnExecute(*ctx_);
  } catch (...) {
    return Finish();  // logged where it arose; it ends this connection only
  }
  const auto end = Clock::now();
  next_pass_ = end + kPacing;
  more_ = again;
  if (ctx_->CloseAt != Clock::time_point{}) return {false, ctx_->CloseAt};
  if (ctx_->OffLoop) return {false, kNever};
  if (ctx_->HoldUntil != Clock::time_point{}) return {false, ctx_->HoldUntil, ctx_->HoldUntil};
  if (Ended()) return Finish();
  timeout_at_ = !again && ctx_->PassTimeoutMs >= 0 ? end + milliseconds(ctx_->PassTimeoutMs + 10) : kNever;
  FrameStalled(end);
  return Wait();
}

}  // namespace

std::unique_ptr<TNetLoopClient> MakeWSLoopClient(std::unique_ptr<TConnContext> Context) {
  return std::make_unique<TWSLoopClient>(std::move(Context));
}

bool LingerOnLoop(TConnContext& Context, int Ms) {
  if (!Context.Connection.ServedByLoop()) return false;
  Context.CloseAt = Clock::now() + milliseconds(Ms);
  return true;
}

bool WSOutputRoom(const TConnContext& Context) { return Context.Connection.OutputPending() < kWSOutputCap; }

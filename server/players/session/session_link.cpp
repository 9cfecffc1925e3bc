#include "server/players/session/session_link.h"

#include <mutex>

#include "platform/net/connection.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"
#include "server/players/session/player_session.h"

TSessionLink::TSessionLink(TConnContext* Context) : ctx_(Context) {}
TSessionLink::~TSessionLink() = default;

bool TSessionLink::WriteText(std::string_view Message) {
  if (Message.empty()) return false;
  // The header and the text go out in one gather write: a large text (a
  // lobby or logins list) is not copied into a frame first.
  const std::string head = WSTextFrameHeader(Message.size());
  std::shared_lock lock(mu_);
  if (ctx_ == nullptr || ctx_->Connection.IsClosed()) return false;
  try {
    return ctx_->Connection.Write(head, Message);
  } catch (...) {
    return false;
  }
}

bool TSessionLink::WriteClose(uint16_t Code) {
  std::string frame = WSEncodeCloseFrame(Code);
  std::shared_lock lock(mu_);
  if (ctx_ == nullptr || ctx_->Connection.IsClosed()) return false;
  try {
    return ctx_->Connection.Write(frame);
  } catch (...) {
    return false;
  }
}

void TSessionLink::Wake() {
  std::shared_lock lock(mu_);
  if (ctx_ != nullptr) ctx_->Connection.Wake();
}

void TSessionLink::TickTCP() {
  std::shared_lock lock(mu_);
  if (ctx_ != nullptr) ConnectData.TickTCP(ctx_);
}

void TSessionLink::Shutdown() {
  std::shared_lock lock(mu_);
  if (ctx_ != nullptr) ctx_->Connection.Shutdown();
}

bool TSessionLink::Connected() const {
  std::shared_lock lock(mu_);
  return ctx_ != nullptr && !ctx_->Connection.IsClosed();
}

void TSessionLink::Detach() {
  DVHandle<TPlayerSession> drop;
  {
    std::unique_lock lock(mu_);
    ctx_ = nullptr;
    drop = std::move(bound_);
  }
  // Released outside mu_: the last hold of a removed session deletes it, and
  // its destructor asks this link whether it is connected.
}

void TSessionLink::Bind(TPlayerSession& Session) {
  DVHandle<TPlayerSession> drop;
  {
    std::unique_lock lock(mu_);
    if (ctx_ == nullptr || bound_.get() == &Session) return;
    drop = std::move(bound_);
    if (Session.OpenObj()) bound_ = DVHandle<TPlayerSession>::Adopt(&Session);
  }
}

DVHandle<TPlayerSession> TSessionLink::OpenBound() {
  TPlayerSession* s;
  {
    std::shared_lock read(mu_);
    s = bound_.get();
    if (s == nullptr) return {};
    if (s->OpenObj()) return DVHandle<TPlayerSession>::Adopt(s);
  }
  // Removed from the list: let it go (outside mu_, see Detach).
  DVHandle<TPlayerSession> drop;
  {
    std::unique_lock lock(mu_);
    if (bound_.get() == s) drop = std::move(bound_);
  }
  return {};
}

bool TSessionLink::IsBoundTo(const TPlayerSession* Session) const {
  std::shared_lock lock(mu_);
  return Session != nullptr && bound_.get() == Session;
}

bool TSessionLink::Detached() const {
  std::shared_lock lock(mu_);
  return ctx_ == nullptr;
}

TConnContext* TSessionLink::OwnerContext() const {
  std::shared_lock lock(mu_);
  return ctx_;
}

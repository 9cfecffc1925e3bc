#include "server/players/session/session_link.h"

#include <mutex>

#include "platform/net/connection.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"

bool TSessionLink::WriteText(std::string_view Message) {
  if (Message.empty()) return false;
  std::string frame = WSEncodeTextFrame(Message);  // built before the hold
  std::shared_lock lock(mu_);
  if (ctx_ == nullptr || ctx_->Connection.IsClosed()) return false;
  try {
    return ctx_->Connection.Write(frame);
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
  std::unique_lock lock(mu_);
  ctx_ = nullptr;
}

bool TSessionLink::Detached() const {
  std::shared_lock lock(mu_);
  return ctx_ == nullptr;
}

TConnContext* TSessionLink::OwnerContext() const {
  std::shared_lock lock(mu_);
  return ctx_;
}

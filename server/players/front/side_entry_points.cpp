#include "server/players/front/side_entry_points.h"

#include <mutex>
#include <thread>

#include "platform/net/connection.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"

namespace {

std::mutex g_mu;
std::shared_ptr<const TAdminEntryPoints> g_admin;
std::shared_ptr<const TPlayerEntryPoints> g_player;

}  // namespace

void RegisterAdminEntryPoints(TAdminEntryPoints Entry) {
  auto p = std::make_shared<const TAdminEntryPoints>(std::move(Entry));
  std::lock_guard lock(g_mu);
  g_admin = std::move(p);
}

void UnregisterAdminEntryPoints() {
  std::lock_guard lock(g_mu);
  g_admin.reset();
}

std::shared_ptr<const TAdminEntryPoints> AdminEntry() {
  std::lock_guard lock(g_mu);
  return g_admin;
}

void RegisterPlayerEntryPoints(TPlayerEntryPoints Entry) {
  auto p = std::make_shared<const TPlayerEntryPoints>(std::move(Entry));
  std::lock_guard lock(g_mu);
  g_player = std::move(p);
}

void UnregisterPlayerEntryPoints() {
  std::lock_guard lock(g_mu);
  g_player.reset();
}

std::shared_ptr<const TPlayerEntryPoints> PlayerEntry() {
  std::lock_guard lock(g_mu);
  return g_player;
}

bool DefaultExecutePass(TConnContext& Context) {
  std::string text;
  switch (WSReadFrame(Context.Connection, text)) {
    case TWSRead::Error:
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      Context.Connection.Close();
      Context.Connection.DiscardInput();
      Context.Done = true;
      return false;
    case TWSRead::Closed:
      Context.Done = true;
      return false;
    default:
      return !Context.Connection.Buffered().empty();
  }
}

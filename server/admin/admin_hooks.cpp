// The administration side's one object. Each family (the console's transport
// and pushes, the HTTP API) fills the overrides it serves by calling into its
// own files; this file only routes.
#include "server/admin/admin_hooks.h"

#include <memory>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/core/admin_side.h"

namespace {

class TAdminServerSide final : public TAdminSide {
 public:
  // ---- The console: its HTTP page, files and downloads, the admin
  // WebSocket session, AdminData.db.


  // ---- The console's pushes.


  // ---- The HTTP API.
  bool ProcessAPI(const TStringList& Params, const std::string& IP, const std::string& ProxyIP,
                  std::string& Reply) override {
    return ::ProcessAPI(Params, IP, ProxyIP, Reply);
  }

 private:
  // The command table is filled with the side, on the main thread before
  // any listener starts, and only read afterwards.
  struct TAPITable {
    TAPITable() { RegisterAPICommands(); }
  } apiTable_;
};

}  // namespace

void RegisterAdminHooks() { RegisterAdminSide(std::make_shared<TAdminServerSide>()); }

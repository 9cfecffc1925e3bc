// The administration side's one object. Each family (the console's transport
// and pushes, the HTTP API) fills the overrides it serves by calling into its
// own files; this file only routes.
#include "server/admin/admin_hooks.h"

#include <memory>

#include "server/core/admin_side.h"

namespace {

class TAdminServerSide final : public TAdminSide {
 public:
  // ---- The console: its HTTP page, files and downloads, the admin
  // WebSocket session, AdminData.db.


  // ---- The console's pushes.


  // ---- The HTTP API.

};

}  // namespace

void RegisterAdminHooks() { RegisterAdminSide(std::make_shared<TAdminServerSide>()); }

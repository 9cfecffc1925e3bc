// The administration side's one object. Each family (the console's transport
// and pushes, the HTTP API) fills the overrides it serves by calling into its
// own files; this file only routes.
#include "server/admin/admin_hooks.h"

#include <memory>

#include "server/admin/admin_data.h"
#include "server/admin/admin_grids.h"
#include "server/admin/admin_http.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/blacklist_edit.h"
#include "server/core/admin_side.h"
#include "server/core/global_var.h"
#include "server/players/accounts/account_hooks.h"

namespace {

class TAdminServerSide final : public TAdminSide {
 public:
  // ---- The console: its HTTP page, files and downloads, the admin
  // WebSocket session, AdminData.db.
  bool AdminCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response,
                       bool Loopback) override {
    return ::AdminCommandGet(Context, Request, Response, Loopback);
  }
  bool AdminConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy) override {
    return ::AdminConnect(Context, IP, Proxy);
  }
  std::optional<bool> AdminExecute(TConnContext& Context) override { return ::AdminExecute(Context); }
  void AdminDisconnect(TConnContext& Context) override { ::AdminDisconnect(Context); }
  void OpenAdminData() override { AdminData.OpenDB(GlobalVar.DataFolder()); }

  // ---- The console's pushes.
  void BroadcastErrorLogAdd(const std::string& Line) override { AdminPush::ErrorLogAdd(Line); }
  void BroadcastEventLogAdd(const std::string& Line) override { AdminPush::EventLogAdd(Line); }
  void BroadcastAccountsUpdate(const std::string& Key, const std::string& Command) override {
    AdminPush::AccountsUpdate(Key, Command);
  }
  void BroadcastAdminConnectionsUpdate(const std::string& Key, const std::string& Command) override {
    AdminPush::AdminConnectionsUpdate(Key, Command);
  }
  void BroadcastConnectionsUpdate(const std::string& Key, const std::string& Command) override {
    AdminPush::ConnectionsUpdate(Key, Command);
  }
  void BroadcastRingGamesUpdate(const std::string& Key, const std::string& Command) override {
    AdminPush::RingGamesUpdate(Key, Command);
  }
  void BroadcastTournamentsUpdate(const std::string& Key, const std::string& Command) override {
    AdminPush::TournamentsUpdate(Key, Command);
  }
  void BroadcastStatusUpdate() override { AdminPush::StatusUpdate(); }
  void AdminIdleTimeout() override { AdminPush::IdleTimeout(); }
  void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines) override {
    AdminPush::RingGamesPlaying(Table, Lines);
  }
  void SendRingGamesWaiting(const std::string& Table, const TStringList& Lines) override {
    AdminPush::RingGamesWaiting(Table, Lines);
  }
  bool RingGameViewed(const std::string& Table) override { return AdminPush::RingGameViewed(Table); }
  void SendTournamentsPlaying(const std::string& Tournament, const TStringList& Lines) override {
    AdminPush::TournamentsPlaying(Tournament, Lines);
  }
  void SendTournamentsWaiting(const std::string& Tournament, const TStringList& Lines) override {
    AdminPush::TournamentsWaiting(Tournament, Lines);
  }
  void SendConnectionsDebug(const std::string& AdminID, const std::string& ID, const std::string& Info) override {
    AdminPush::ConnectionsDebug(AdminID, ID, Info);
  }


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

void RegisterAdminHooks() {
  RegisterAdminSide(std::make_shared<TAdminServerSide>());
  RegisterAccountsLoginConfig();
  RegisterRingGamesConfig();
  RegisterTournamentsConfig();
  // The API's blacklist edits reach the open consoles as the console's own do.
  SetBlacklistBroadcast([](const std::string& Action, const std::string& ID) { AdminPush::BlacklistUpdate(ID, Action); });
  // A deleted account's console layout goes with it.
  auto& deleteData = AccountHooks().DeletePlayerData;
  deleteData = [before = deleteData](const std::string& Player) {
    if (before) before(Player);
    AdminData.DeleteSettings(Player);
  };
}

#include "server/players/player_service_hooks.h"

#include "server/players/protocol_wiring.h"

#include <string>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/served/avatar_file.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/players/stores/mail_queue.h"
#include "server/players/stores/player_data_db.h"
#include "server/players/front/connection_admission.h"
#include "server/players/front/listeners.h"
#include "server/players/served/served_files.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/lobby/logins_manager.h"
#include "server/players/session/player_execute.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_lookups.h"
#include "server/core/dv_object_list.h"

void RegisterPlayerServiceHooks() {
  // The stores, opened in the start-up's order.
  RegisterEMailListsHooks();
  RegisterBlacklistHooks();
  RegisterPlayerDataHooks();
  RegisterMailQueueHooks();
  TServerHooks& h = ServerHooks();
  h.CreateSSLHandlers = [] { CreateSSLHandlers(); };
  h.CreateHTTPServers = [] { CreateHTTPServers(); };
  h.CreateWSServers = [] { CreateWSServers(); };
  // The listeners log their own activation failure.
  h.StartListeners = [] {
    StartListeners();
    return std::string();
  };
  h.NameListenerThreads = [] { NameListenerThreads(); };
  h.StopListeners = [] {
    StopListeners();
    FreeSSLHandlers();
  };
  // Start-up step: the refunds of the crash-protection files.
  h.CrashRecovery = [] { return CrashRecovery(); };
  h.LoadClientFiles = [] { StartServedFiles(); };
  h.FreeClientFiles = [] { StopServedFiles(); };
  // An account's avatar file is valid when the router would serve it.
  AccountHooks().AvatarFileExists = [](const std::string& File) {
    return !AvatarFilePath(GlobalVar.DataFolder(), File).empty();
  };
  // Player sessions: the execute pass, the session list and its look-ups,
  // and the two lobby threads.
  RegisterPlayerSessionEntryPoints();
  // The client messages, the session sweep and the logout at stop.
  RegisterPlayerProtocol();
  h.ClearPlayerSessions = [] { PlayerSessions().Clear(true); };
  h.StartGameListThread = [] { StartGameListThread(); };
  h.StopGameListThread = [] { StopGameListThread(); };
  h.StartLoginsThread = [] { StartLoginsThread(); };
  h.StopLoginsThread = [] { StopLoginsThread(); };
  h.LoginCount = [] { return LoginCount(); };
  h.QueueChangedSessions = [] { QueueChangedSessionRefs(); };
  TAccountHooks& a = AccountHooks();
  a.PlayerSessionID = [](const std::string& Player) { return PlayerSessionID(Player); };
  // The account columns ask by "Secondary"; the look-ups by "Primary".
  a.RingGamesInPlay = [](const std::string& Player) { return RingGamesInPlayBoth(Player); };
  a.TournamentsInPlay = [](const std::string& Player, bool Secondary) {
    return TournamentsInPlay(Player, !Secondary);
  };
  h.SweepConnections = [] { return ConnectData.Sweep(); };
}

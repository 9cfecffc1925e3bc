/*
 * Ends one session: a logged-in player is first taken out of his games, tournaments and login
 * entry, then the grid, event log and directory are told, and only then is the connection dealt
 * with.
 */
#include "server/admin/session_terminate.h"

#include <mutex>
#include <string>

#include "server/core/callbacks.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "server/players/lobby/logins_manager.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_handlers.h"

void TerminatePlayerSession(TPlayerSession& S) {
  std::lock_guard<std::mutex> lock(S.PlayerLock);
  const std::string player = S.Player();
  // The address stands in for the name when nobody is logged in, so the log line still says whose
  // session ended; a player's name replaces it below.
  std::string name = IPWithProxy(S.IP(), S.ProxyIP());
  if (!player.empty()) {
    RemoveFromRingGames(player);
    UnregisterFromTournaments(player, false);
    LoginsNewLogout(player);
    if (Setting::CallbackEnable.bValue() && Setting::CallbackLogout.bValue())
      QueueCallback(std::move(TCallbackEvent("Logout").Add("Player", player)));
    name = player;
  }
  SessionsGUIUpdate.QueueAdd("Del", S.ID());
  LogData.AddEvent("Logout", name + " logged out session " + S.ID() + ", PC " + S.PC());
  AskDirectoryRefresh(true);
  if (S.Disconnected() != TDateTime{})
    S.RemoveAndClose();
  else
    S.SendKillMessage(LangText(lkMessageTerminated, S.Language()));
}

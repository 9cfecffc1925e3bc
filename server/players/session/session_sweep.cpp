// Ending sessions from outside the connection: the timer's sweep of expired
// and idle sessions (every 60 s), the logout of every session when the game
// server stops, the removal of a player from every game, and the player
// search text.
//
// Both walks take each session's PlayerLock while they end it (the lock that
// login, logout, disconnect and reconnect take), so a session is never ended
// twice at once. A connected session is told why with a kill message; the
// walks write every message first, wait one second once, then remove and
// close them all, so each client keeps the pacing it expects and a stop with
// a thousand players takes a second rather than a thousand.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/protocol_internal.h"
#include "server/players/session/table_command.h"
#include "shared/text_case.h"

using protocol::AddressText;
using protocol::WallNow;

namespace {

void LeaveRingTables(const std::vector<std::string>& IDs, const std::string& Player) {
  auto& W = ProtocolWorld();
  for (const auto& id : IDs) {
    if (W.RingWaitPosition(id, Player) > 0)
      W.RingQueue(id, TableCommand("Unregister", Player, {{"Lang", std::to_string(W.RingWaitLanguage(id, Player))}}));
    if (W.RingPlayerToSeat(id, Player) > 0) W.RingQueue(id, TableCommand("UnseatPlayer", Player));
  }
}

// The tables the stop's logout must still leave. By then the stop has told
// every table to close, and a closing table no longer runs its queue: its own
// close pays its seats back and empties its waiting list. One walk here spares
// each session a walk of every table (thousands of sessions times thousands
// of tables), and a table still open is left exactly as a single logout
// leaves it.
std::vector<std::string> OpenRingIDs() {
  auto& W = ProtocolWorld();
  std::vector<std::string> out;
  for (auto& id : W.RingIDs()) {
    const auto f = W.Ring(id);
    if (f && f->Status > rsCloseNow) out.push_back(std::move(id));
  }
  return out;
}

}  // namespace

void RemoveFromRingGames(const std::string& Player) { LeaveRingTables(ProtocolWorld().RingIDs(), Player); }

void UnregisterFromTournaments(const std::string& Player, bool Force) {
  auto& W = ProtocolWorld();
  for (const auto& id : W.TourneyIDs()) {
    if (W.TourneyWaitPosition(id, Player) > 0 && (Force || W.TourneyUnregLogout(id)))
      W.TourneyQueue(id,
                     TableCommand("Unregister", Player, {{"Lang", std::to_string(W.TourneyWaitLanguage(id, Player))}}));
  }
}

namespace {

bool IsSet(TDateTime T) { return T.time_since_epoch().count() != 0; }

void LogoutCallback(const std::string& Player) {
  if (Setting::CallbackEnable.bValue() && Setting::CallbackLogout.bValue())
    AcctCallback(std::move(TCallbackEvent("Logout").Add("Player", Player)));
}

void LeaveGames(const std::vector<std::string>& RingIDs, const std::string& Player) {
  LeaveRingTables(RingIDs, Player);
  UnregisterFromTournaments(Player, false);
}

// The sessions told to go: after one shared second each leaves the list and
// its socket closes.
void EndTold(std::vector<std::shared_ptr<TSessionPort>>& Told) {
  if (Told.empty()) return;
  Clock().SleepMs(1000);
  for (auto& s : Told) {
    try {
      s->RemoveFromSessions();
      s->CloseSocket();
    } catch (...) {
      // A socket that is already gone is what we wanted.
    }
  }
  Told.clear();
}

}  // namespace

void KillInactiveSessions() {
  const TDateTime now = WallNow();
  const int discon = std::clamp(Setting::MaxDisconMinutes.iValue() == 0 ? 2 : Setting::MaxDisconMinutes.iValue(), 1, 60);
  const int idleMinutes = Setting::MaxIdleMinutes.iValue();
  const TDateTime discCut = now - std::chrono::minutes(discon);
  const TDateTime idleCut = now - std::chrono::minutes(idleMinutes);
  std::vector<std::shared_ptr<TSessionPort>> told;
  for (auto& s : ProtocolWorld().SessionSnapshot()) {
    try {
      std::lock_guard<std::mutex> lock(s->PlayerLock());
      const TDateTime disc = s->Disconnected();
      const bool expired = IsSet(disc) && disc < discCut;
      const bool idle = !expired && idleMinutes > 0 && s->LastAction() < idleCut;
      if (!expired && !idle) continue;
      const std::string player = s->Player();
      if (!player.empty()) LeaveGames(ProtocolWorld().RingIDs(), player);
      // Also without a player: a login finishing on it now is not announced.
      ProtocolWorld().NewLogout(*s, true);
      SessionsGUIUpdate.QueueAdd("Del", s->ID());
      AcctEvent("Connect", "Connection " + s->ID() + " expired" + (idle ? " (max idle)" : "") + " for " +
                               (player.empty() ? "IP " + s->IP() : player) + ", PC " + s->PC());
      if (!player.empty()) LogoutCallback(player);
      AskDirectoryRefresh(true);
      if (IsSet(disc)) {
        s->RemoveFromSessions();
      } else {
        s->WriteKillMessage(LangText(lkMessageSessionExpired, s->Language()));
        told.push_back(s);
      }
    } catch (const std::exception& e) {
      LogData.AddError("KillInactiveSessions error: " + std::string(e.what()));
    }
  }
  EndTold(told);
}

namespace {

// Logs out and ends the sessions Which names: each under its PlayerLock; the
// connected ones are told "Connection terminated by Administrator" first and
// closed one shared second later, the dropped ones removed at once.
void TerminateWhere(const std::function<bool(const std::string& ID)>& Which) {
  std::vector<std::shared_ptr<TSessionPort>> told;
  try {
    const std::vector<std::string> openRings = OpenRingIDs();
    for (auto& s : ProtocolWorld().SessionSnapshot()) {
      if (!Which(s->ID())) continue;
      std::lock_guard<std::mutex> lock(s->PlayerLock());
      const std::string player = s->Player();
      std::string name = AddressText(*s);
      if (!player.empty()) {
        LeaveGames(openRings, player);
        LogoutCallback(player);
        name = player;
      }
      // Also without a player: a login finishing on it now is not announced.
      ProtocolWorld().NewLogout(*s, true);
      SessionsGUIUpdate.QueueAdd("Del", s->ID());
      AcctEvent("Logout", name + " logged out session " + s->ID() + ", PC " + s->PC());
      AskDirectoryRefresh(true);
      if (IsSet(s->Disconnected())) {
        s->RemoveFromSessions();
      } else {
        s->WriteKillMessage(LangText(lkMessageTerminated, s->Language()));
        told.push_back(s);
      }
    }
  } catch (...) {
    EndTold(told);
    throw;
  }
  EndTold(told);
}

}  // namespace

void LogoutAllSessions() {
  TerminateWhere([](const std::string&) { return true; });
}

void TerminateSessions(const std::vector<std::string>& IDs) {
  // Session IDs are looked up without case everywhere else: an ID sent in
  // another case that was found must also be the one ended.
  TerminateWhere([&IDs](const std::string& ID) {
    return std::any_of(IDs.begin(), IDs.end(), [&ID](const std::string& Want) { return SameText(Want, ID); });
  });
}

std::string PlayerSearchHTML(const std::string& PlayerIn, int Lang) {
  const std::string player = Trim(PlayerIn);
  if (player.empty()) return LangText(lkSearchNoName, Lang);
  auto& W = ProtocolWorld();
  const std::string esc = XMLEscape(player);
  std::string out = "<b>";
  out += LangText(W.PlayerSession(player, "") ? lkSearchLogged : lkSearchNotLogged, Lang, {esc});
  out += "</b><br><br><b>" + LangText(lkSearchRing, Lang, {esc}) + "</b><br>";
  bool any = false;
  for (const auto& id : W.RingIDs()) {
    if (W.RingWaitPosition(id, player) > 0) {
      out += LangText(lkSearchWaiting, Lang, {XMLEscape(id)}) + "<br>";
      any = true;
    }
    if (W.RingPlayerToSeat(id, player) > 0) {
      out += LangText(lkSearchSeated, Lang, {XMLEscape(id)}) + "<br>";
      any = true;
    }
  }
  if (!any) out += "(" + LangText(lkSearchNone, Lang) + ")<br>";
  out += "<br><b>" + LangText(lkSearchTrny, Lang, {esc}) + "</b><br>";
  any = false;
  for (const auto& id : W.TourneyIDs()) {
    if (W.TourneyWaitPosition(id, player) > 0) {
      out += LangText(lkSearchWaiting, Lang, {XMLEscape(id)}) + "<br>";
      any = true;
    }
    if (std::string t = W.TourneySeatedTable(id, player); !t.empty()) {
      out += LangText(lkSearchSeated, Lang, {XMLEscape(t)}) + "<br>";
      any = true;
    }
  }
  if (!any) out += "(" + LangText(lkSearchNone, Lang) + ")<br>";
  return out;
}

void RegisterProtocolHooks() {
  ServerHooks().SessionSweep = KillInactiveSessions;
  ServerHooks().LogoutAllSessions = LogoutAllSessions;
}

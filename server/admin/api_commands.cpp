/*
 * Maps command names to handler functions through two arrays that share one index. At startup
 * RegisterAPICommands lets each group of commands enter its handlers by exact name; after that,
 * FindAPICommand looks names up without regard to case. The handler array has no lock, so
 * registration must be finished before the first lookup.
 */
#include "server/admin/api_commands.h"

#include <algorithm>

#include "shared/text_case.h"

namespace {

// The names must stay sorted as CompareText orders them, because FindAPICommand searches by
// halves. A name out of place could be missed.
constexpr std::array<std::string_view, kAPICommandCount> kNames = {
    "AccountsAdd",         "AccountsDecBalance",  "AccountsDecBalance2",  "AccountsDelete",
    "AccountsEdit",        "AccountsGet",         "AccountsIncBalance",   "AccountsIncBalance2",
    "AccountsList",        "AccountsNotes",       "AccountsPassword",     "AccountsPermission",
    "AccountsSearch",      "AccountsSessionKey",  "AccountsTicket",       "AccountsTransactions",
    "AccountsVerifyKey",   "BlacklistAdd",        "BlacklistDelete",      "BlacklistEdit",
    "BlacklistGet",        "BlacklistList",       "ConnectionsGet",       "ConnectionsList",
    "ConnectionsMessage",  "ConnectionsTerminate", "LogsAddEvent",        "LogsCallback",
    "LogsError",           "LogsEvent",           "LogsHandHistory",      "LogsLobbyChat",
    "RingGamesAdd",        "RingGamesDelete",     "RingGamesEdit",        "RingGamesEject",
    "RingGamesGet",        "RingGamesList",       "RingGamesMessage",     "RingGamesOffline",
    "RingGamesOnline",     "RingGamesOpen",       "RingGamesPause",       "RingGamesPlaying",
    "RingGamesResume",     "RingGamesStart",      "RingGamesWaiting",     "SystemAccount",
    "SystemAccount2",      "SystemBalance",       "SystemBalance2",       "SystemGet",
    "SystemLobbyMessage",  "SystemReboot",        "SystemSet",            "SystemStats",
    "TournamentsAdd",      "TournamentsDelete",   "TournamentsEdit",      "TournamentsGet",
    "TournamentsList",     "TournamentsMessage",  "TournamentsOffline",   "TournamentsOnline",
    "TournamentsOpen",     "TournamentsPause",    "TournamentsPlaying",   "TournamentsRegister",
    "TournamentsRemoveNoShows", "TournamentsResults", "TournamentsResume", "TournamentsStart",
    "TournamentsStats",    "TournamentsUnregister", "TournamentsWaiting",
};

// Written only by RegisterAPICommands, before any reader exists.
std::array<TAPIHandler, kAPICommandCount> handlers{};

}  // namespace

const std::array<std::string_view, kAPICommandCount>& APICommandNames() { return kNames; }

// Needs the exact spelling and returns false for an unknown name. Setting a name twice keeps the
// later handler.
bool SetAPIHandler(std::string_view Name, TAPIHandler Handler) {
  auto it = std::find(kNames.begin(), kNames.end(), Name);
  if (it == kNames.end()) return false;
  handlers[static_cast<size_t>(it - kNames.begin())] = Handler;
  return true;
}

void RegisterAPICommands() {
  RegisterAPIAccounts();
  RegisterAPIGames();
  RegisterAPIGameStates();
  RegisterAPILists();
  RegisterAPISystemMisc();
  RegisterAPISystem();
  RegisterAPITourneyDefs();
}

TAPIHandler FindAPICommand(std::string_view Command) {
  auto it = std::lower_bound(kNames.begin(), kNames.end(), Command,
                             [](std::string_view a, std::string_view b) { return CompareText(a, b) < 0; });
  // lower_bound gives the first name not below Command, which may be a different one, so equality
  // is checked as well.
  if (it == kNames.end() || CompareText(*it, Command) != 0) return nullptr;
  // This is also null for a listed command whose handler was never set, so callers must test the
  // result.
  return handlers[static_cast<size_t>(it - kNames.begin())];
}

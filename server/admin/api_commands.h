// The HTTP API's command table: the 75 command names in their one sorted
// order, each with the handler its family registered.
//
// RegisterAPICommands fills the table once, on the main thread before any
// listener starts; afterwards it is only read, so look-ups need no lock. A
// name whose family has not registered a handler is not a command: the front
// answers it as an unknown name.
#pragma once

#include <array>
#include <string>
#include <string_view>

class TStringList;

// One command: Params (the request's decoded parameters, first name wins),
// IPText (the client address text of the log lines), JSON (the reply
// format). Leaves a complete reply in Reply.
using TAPIHandler = void (*)(const TStringList& Params, const std::string& IPText, bool JSON, std::string& Reply);

inline constexpr size_t kAPICommandCount = 75;
// The names in table order (alphabetical).
const std::array<std::string_view, kAPICommandCount>& APICommandNames();

// Fills the table with every family's handlers. Idempotent.
// REQUIRES: before any listener starts (the main thread at start-up).
void RegisterAPICommands();
// The handler of Command (without case), or nullptr when Command is not in
// the table or not served.
TAPIHandler FindAPICommand(std::string_view Command);

// Used by the family files from RegisterAPICommands: sets the handler of the
// table name Name (exact spelling). False when Name is not in the table.
bool SetAPIHandler(std::string_view Name, TAPIHandler Handler);

// The families (one file each).
void RegisterAPIAccounts();  // api_accounts.cpp
void RegisterAPIGames();     // api_games.cpp
void RegisterAPIGameStates();  // api_game_states.cpp
void RegisterAPILists();     // api_lists.cpp
void RegisterAPISystemMisc();  // api_system_misc.cpp
void RegisterAPISystem();    // api_system.cpp
void RegisterAPITourneyDefs();  // api_tourney_defs.cpp

// Wiring of the tournaments subsystem into the service: the Tournaments.db
// start-up slot, the game server's tournament walks (validate the auto-start
// tournaments, count expired start times, start the auto-start ones, stop
// them all), the admin-rights catalogue's tournament area, and the shutdown
// step that frees every tournament once the threads have ended.
#pragma once

#include <string>

// Fills the service's hooks. REQUIRES: on the main thread before the service
// starts, after the player side's hooks are registered.
void RegisterTournamentHooks();

// The walks themselves (also used by tests).
// "Error in tournament " + ID + ": " + the first failing rule of the first
// auto-start tournament that fails strict validation, else "".
std::string ValidateAutoTournaments();
// Auto-start tournaments with a start time before the current minute.
int CountExpiredStartTimes();
// Counts the auto-start tournaments; with Start tells each StartGame("*Auto*").
int StartAutoTournaments(bool Start);
// Tells each tournament without players (every one when Force) StopGame
// ("*System*"); the first with players refuses the stop with its ID.
std::string StopTournaments(bool Force);

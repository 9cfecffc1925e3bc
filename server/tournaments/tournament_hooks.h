// Wiring of the tournaments subsystem into the service: the Tournaments.db
// start-up slot, the admin-rights catalogue's tournament area, and the
// shutdown step that frees every tournament once the threads have ended.
// (The game server's walks over the tournaments are the core's own; they
// reach each tournament through TTournamentIntf.)
#pragma once

// Fills the service's hooks. REQUIRES: on the main thread before the service
// starts, after the player side's hooks are registered.
void RegisterTournamentHooks();

// The look-ups other parts make on the session list, and the watcher and
// player-name indexes behind the broadcasts.
//
// Thread safety: every function is safe from any thread; each takes the
// index's mutex or the list's mutex briefly and each session's own lock
// inside its accessors.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "server/core/dv_object.h"
#include "server/core/money.h"

class TPlayerSession;

// The first session (session-ID order) whose Player equals Name without
// case, opened; empty for none or an empty name.
DVHandle<TPlayerSession> FindPlayerSession(std::string_view Player);
// Its ID; "" for none or an empty name.
std::string PlayerSessionID(std::string_view Player);
// Its language slot; -1 for none or an empty name.
int PlayerLanguage(std::string_view Player);
// Sessions whose Player is not empty.
int LoginCount();
// Holds a seat at any ring game or tournament table (ring games first).
bool PlayerSeatedAnywhere(std::string_view Player);
// The player's chips at open ring games of that currency (balance lines).
TMoney RingGamesInPlay(std::string_view Player, bool Primary);
// Both currencies' sums from one walk of the tables: [0] primary, [1] secondary.
std::array<TMoney, 2> RingGamesInPlayBoth(std::string_view Player);
// Buy-in plus fee of every tournament of that currency where he is
// registered and paid.
TMoney TournamentsInPlay(std::string_view Player, bool Primary);

#include <vector>
// Every listed session, opened, in key (session-ID) order: a snapshot to walk
// after the list's mutex is left.
std::vector<DVHandle<TPlayerSession>> OpenAllSessions();

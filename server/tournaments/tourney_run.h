// The tournament's thread and run loop, as others reach them: the count of
// running tournament threads (the service stop waits for them), the tables
// abandoned by a run because their threads would not end, and the seams the
// tests drive the run through (a hook at every wait step, and the dealer
// texts recorded instead of sent).
//
// Thread safety: every function here is safe from any thread. The seams are
// set by tests before the tournaments they watch start.
#pragma once

#include <functional>
#include <string>

#include "server/core/language_table.h"
#include "server/tournaments/tourney_table.h"

class TTournament;

// Tournament threads alive now.
int RunningTourneyThreads();
// Waits up to TimeoutMs for every tournament thread to end; answers whether
// they all did. Abandoned tables whose threads ended are freed on the way.
bool WaitTournamentsClosed(int TimeoutMs);

// Tables a run could not close within its wait: kept (never freed under a
// running thread) until their threads end.
void AbandonTable(TTourneyTableHandle Table);
// Frees the abandoned tables that have closed since; answers how many remain.
int PruneAbandonedTables();

// Called by the tournament's thread at every wait step, before it waits
// (tests act at a chosen moment of the run from here). Empty in production.
using TTourneyStepHook = std::function<void(TTournament& T)>;
TTourneyStepHook& TourneyStepHook();

// Where the tournament's dealer texts go: production sends them as the
// tournament's system chat (after the tournament's lock); a test records
// them. History: also written into the tables' hand histories.
using TTourneyChatSink = std::function<void(const std::string& GameID, const TLangTexts& Texts, bool History)>;
TTourneyChatSink& TourneyChatSink();

// Queues one dealer text (every language slot, "%1%" filled per slot by
// Value) to every table of T, as a notice: it goes out once the outermost
// holder of T's write lock (if any) lets go.
void TourneyDealerChat(TTournament& T, TLangKey Key, const std::string& Value = {}, bool History = false);
// The same with %1% a language text of its own per slot (the start reason).
// (null: an empty %1%).
void TourneyDealerChatKey(TTournament& T, TLangKey Key, const TLangKey* ValueKey);

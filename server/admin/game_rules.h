// The rules that the console and the HTTP API both apply to a ring table:
// storing an edit (with its rename) and the status changes made by an
// administrator. One routine per rule, so both sides behave alike.
//
// Thread safety: every routine opens the table through RingGameList and
// changes it through its locked setters; none holds a table while it logs,
// sends or writes the store.
#pragma once

#include <string>

#include "server/core/ring_game_services.h"

class TRingGame;
class TRingSettings;

// Stores validated Settings into the table listed as OldID: when the new
// GameID N differs from OldID the table is re-filed under N first; then the
// object, then N's row; OldID's row is deleted only when the two names differ
// without regard to case (the new row already replaced a row of the same
// name in another case), so a rename never leaves the table without a row.
// Answers "" or the store's error text (the object keeps the change). When
// another table took N since the caller checked, nothing changes, *Taken is
// set and the answer is N + " already exists".
// REQUIRES: Settings validated; the table is listed under OldID.
std::string StoreRingGameEdit(TRingGame& Game, const TRingSettings& Settings, const std::string& OldID,
                              const std::string& Source, bool* Taken = nullptr);

// The same rule for a tournament listed as OldID in TournamentList, its row
// in Tournaments.db. Answers "" or the store's error text.
// REQUIRES: Settings validated; the tournament is listed under OldID.
class TTournament;
class TTrnySettings;
std::string StoreTournamentEdit(TTournament& Trny, const TTrnySettings& Settings, const std::string& OldID,
                                const std::string& Source, bool* Taken = nullptr);

// What a stored single edit tells the grids and the event log, the same from
// the console and the API: "Del" OldID and "Add" NewID with the event
// NewID + " created from " + OldID when the name changed (with case), else
// "Ref" NewID with NewID + " edited"; the event ends " (" + Source + ")".
class TGUIUpdate;
void AnnounceGameEdit(TGUIUpdate& Queue, const std::string& OldID, const std::string& NewID,
                      const std::string& Source);

// The administrator's status changes of a ring table. Each answers "" when
// done, else the refusal naming the table's status as it stands (a change the
// table's own thread made meanwhile is kept, never overwritten).
enum class TRingAction { Online, OfflineNow, OfflineAfter, Start, PauseNow, PauseAfter, Resume };
std::string RingGameAction(TRingGame& Game, TRingAction Action, const std::string& Source);

// The administrator's status changes of a tournament. Lines: "" when done
// without a note, else the refusal (or the expired start time's warning)
// naming the tournament's status as it stands; PauseNow and Resume change the
// status by compare-and-set, so a change of the tournament's own thread (a
// break, the end) meanwhile is kept.
enum class TTrnyAction { Online, OfflineNow, OfflineAfter, Start, PauseNow, PauseAfter, Resume };
std::string TournamentAction(TTournament& Trny, TTrnyAction Action, const std::string& Source);

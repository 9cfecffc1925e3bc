// The rules that the console and the HTTP API both apply to ring tables and
// tournaments: a table's creation, storing an edit (with its rename), delete,
// the status changes made by an administrator, the administrator's chat line
// and the registration checks. One routine per rule, so both sides behave
// alike; each side keeps its own texts.
//
// Thread safety: every routine reads and changes a table or tournament
// through its locked accessors; none holds its lock while it logs, sends or
// writes the store.
#pragma once

#include <functional>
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

// Who asks for a status change. The console and the HTTP API share each
// state table but word their refusals in their own texts, and the API treats
// a few states differently: it refuses to start a waiting table as running,
// only marks a waiting table to pause after the hand, leaves a tournament on
// a break or syncing as it is on Online and Start (no refusal), starts a run
// with the reason srAPI and gives no expired-start-time warning.
enum class TAdminFront { Console, API };

// The administrators' status hold. RingGameAction and TournamentAction hold
// it for their change; an edit or a deletion that requires an offline table
// or tournament holds it from its check to its change, so no console's or
// API's Online or Start falls in between (an edit could otherwise change a
// table's currency between a player's buy-in and his cash-out). Re-entrant.
// Lock order: before any table, tournament or account lock.
class TAdminStatusHold {
 public:
  TAdminStatusHold();
  ~TAdminStatusHold();
  TAdminStatusHold(const TAdminStatusHold&) = delete;
  TAdminStatusHold& operator=(const TAdminStatusHold&) = delete;
  // The threads waiting for the hold now (a test's sign that a change is
  // blocked before its check).
  static int Waiting();
};

// The administrator's status changes of a ring table. Each answers "" when
// done, else the refusal naming the table's status as it stands (a change the
// table's own thread made meanwhile is kept, never overwritten). "Ref" goes
// to the grids when a change other than a close is made.
enum class TRingAction { Online, OfflineNow, OfflineAfter, Start, PauseNow, PauseAfter, Resume };
std::string RingGameAction(TRingGame& Game, TRingAction Action, const std::string& Source,
                           TAdminFront Front = TAdminFront::Console);

// The administrator's status changes of a tournament. Lines: "" when done
// without a note, else the refusal (or the expired start time's warning)
// naming the tournament's status as it stands; PauseNow and Resume change the
// status by compare-and-set, so a change of the tournament's own thread (a
// break, the end) meanwhile is kept.
enum class TTrnyAction { Online, OfflineNow, OfflineAfter, Start, PauseNow, PauseAfter, Resume };
std::string TournamentAction(TTournament& Trny, TTrnyAction Action, const std::string& Source,
                             TAdminFront Front = TAdminFront::Console);

// ---- Definitions, chat and registration shared by the console and the API.

// Lists the offline table that validated Settings describe, made by Source
// (its creation event), stores its row, builds its packets, queues "Add" for
// the grids and asks for a directory refresh. False, with nothing kept, when
// the name is taken (without case). Error: "" or the store's text (the table
// stays listed).
bool CreateRingGame(const TRingSettings& Settings, const std::string& Source, std::string& Error);
// StoreRingGameEdit of one table, then its grid lines ("Del" of the old name
// and "Add" of the new one on a rename, else "Ref") and its "Table" event:
// new + " created from " + old, or name + " edited", then " (" + Source + ")".
// Answers "" or the store's text; when another edit took the new name since
// the caller's check nothing changes and *Taken is set (StoreRingGameEdit).
std::string SaveRingGameEdit(TRingGame& Game, const TRingSettings& Settings, const std::string& Source,
                             bool* Taken = nullptr);
// The same two for a tournament (its row in Tournaments.db).
bool CreateTournament(const TTrnySettings& Settings, const std::string& Source, std::string& Error);
std::string SaveTournamentEdit(TTournament& Trny, const TTrnySettings& Settings, const std::string& Source,
                               bool* Taken = nullptr);
// Takes an offline table off the list, queues "Del", deletes its row with
// Source (the row's event) and asks for a directory refresh. False, with
// nothing done, when the table was no longer listed. Error: "" or the store's
// text. REQUIRES: the caller holds a handle on Game.
bool DeleteRingGame(TRingGame& Game, const std::string& Source, std::string& Error);
// The answer line of a failed store write.
std::string RingStoreErrorLine(const std::string& GameID, const std::string& Error);
std::string TournamentStoreErrorLine(const std::string& GameID, const std::string& Error);

// The administrator's chat line Text, as ReservedAdmin in the ChatColorAdmin
// colour: at one ring table; at every table of a tournament (copied into the
// hand histories when the HistoryChat and LogAdminChat settings are both on).
void SendRingAdminChat(const std::string& Table, const std::string& Text);
void SendTournamentAdminChat(const std::string& Trny, const std::string& Text);

// Registration by an administrator. Open answers Offline (closed or closing)
// or NotOpen (before the registration period), else Ok. Queue hands the
// player's registration to the tournament's thread, which takes the buy-in
// and may still refuse: AlreadyRegistered, CannotBuyIn (no account of that
// name included), else Ok. With an AnswerKey the thread keeps its outcome
// under that key (TTournament::TakeRegisterAnswer); NotServed when the queue
// dropped the command (full).
enum class TAdminRegister {
  Ok,
  Offline,
  NotOpen,
  AlreadyRegistered,
  CannotBuyIn,
  NotServed,
  // The thread's own refusals beyond those above.
  NoAccount,     // the account went before the thread served it
  PlayedMax,     // his entries of this run are used up
  StoreRefused,  // Accounts.db takes no booking
  NoSeat,        // a late entry, and no table has a free seat
};
TAdminRegister TournamentRegistrationOpen(const TTournament& Trny);
TAdminRegister QueueTournamentRegistration(TTournament& Trny, const std::string& Player, bool NegativeOk,
                                           const std::string& AnswerKey = {});
// Queue's checks, then waits for the thread's outcome: Ok exactly when the
// player was entered and charged (on the registration list, seated late, or
// seated by the start his entry set off); a refusal, with the thread's own
// reason, exactly when nothing moved; Offline when the tournament closed
// before serving it. Not served within TimeoutMs, the request is taken back
// (NotServed, nothing moved) - unless the thread has taken it already: then
// it is the thread's, and the wait goes on for its answer while the thread
// lives (its close settles every registration it made). NotServed also when
// the thread ended without an answer (a failed run, settled by its close).
// No answer is left behind under the request's key.
TAdminRegister RegisterThroughThread(TTournament& Trny, const std::string& Player, bool NegativeOk,
                                     int TimeoutMs);
// An API error text for a refusal of RegisterThroughThread ("" for Ok and
// NotServed, whose answer is the caller's).
std::string RegisterRefusalText(const TTournament& Trny, TAdminRegister Refusal);
// Test seam: called on the asker's thread once its command is queued, and
// once the take-back failed (the tournament's thread has it).
enum class TRegisterWaitStep { Queued, ThreadHasIt };
std::function<void(TRegisterWaitStep)>& RegisterWaitHook();

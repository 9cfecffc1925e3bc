// The console's pushes: what the rest of the server tells the logged-in
// consoles without being asked (log lines, grid rows, the status figures,
// the idle logout, table player lists, debug answers), and InitScope, the
// one way an area's init command sends its snapshot.
//
// Lock order. A push copies what it pushes (the log line, a player session's
// row, an admin session's texts) and releases that object before it touches
// any console session; then it walks a key snapshot of AdminSessions and, per
// session, reads its name and rights under the session's lock, releases it,
// and queues under the session's queue mutex (a leaf). So no push holds two
// sessions, or a session and a game object, and a thread that logs while it
// holds an account's or a tournament's lock only ever adds leaf locks after
// it.
//
// Snapshot before pushes. Each console area of a session is off, buffering
// or on (admin_session.h). An init command opens a TInitScope (the area goes
// to buffering), builds its snapshot with no session lock held, and Finish
// queues the snapshot, then the pushes that arrived meanwhile, in their
// order, and turns the area on. A push reaches a session only while its area
// is on (buffered while buffering), so no push of an area arrives before that
// area's snapshot.
//
// Every function is safe from any thread; none raises into its caller's
// loop for a failure of one session.
#pragma once

#include <cstdint>
#include <string>

#include "server/admin/admin_session.h"

class TStringList;
class TSysVar;

class TInitScope {
 public:
  TInitScope(TAdminSession& Session, TAdminArea Area);
  // Without Finish (a failed init) the area goes back to what it was.
  ~TInitScope();
  TInitScope(const TInitScope&) = delete;
  TInitScope& operator=(const TInitScope&) = delete;
  // Queues the snapshot packet and what was buffered; the area is on.
  void Finish(const TStringList& Snapshot);
  // The same with the snapshot's JSON text built by the caller.
  void Finish(TSharedText Snapshot);

 private:
  TAdminSession& session_;
  const TAdminArea area_;
  uint8_t before_;
  bool done_ = false;
};

namespace AdminPush {

// Log lines, exactly as the log keeps them in memory.
void ErrorLogAdd(const std::string& Line);
void EventLogAdd(const std::string& Line);
// An account's row: "Del", "Pause" and "Resume" go unchanged to every
// logged-in session; otherwise the account's property table is loaded once
// and each session that may see the account (its creator, or
// "acctNonCreator") gets it with its own Values ("?" where it may not read
// a column). Nothing for an account gone meanwhile.
void AccountsUpdate(const std::string& Key, const std::string& Action);
// A ring table's / a tournament's row, as AccountsUpdate (the creator test
// with "ringNonCreator" / "trnyNonCreator"), keyed by GameID.
void RingGamesUpdate(const std::string& Key, const std::string& Action);
void TournamentsUpdate(const std::string& Key, const std::string& Action);
// A blacklist entry (Key its ID) to the sessions that may read
// "acctBlacklist"; an e-mail list (Name) to those that may read "acctEmail"
// and "acctEmailList". "Add" and "Ref" carry the values; nothing for an entry
// or list gone meanwhile.
void BlacklistUpdate(const std::string& Key, const std::string& Action);
void EMailListsUpdate(const std::string& Name, const std::string& Action);
// A player session's row / an admin session's row ("Add", "Ref", "Del").
void ConnectionsUpdate(const std::string& Key, const std::string& Action);
void AdminConnectionsUpdate(const std::string& Key, const std::string& Action);
// The status figures of the last UpdateServerStatus.
TStringList BuildStatusUpdate();
void StatusUpdate();
// AdminLogout to every session idle longer than AdminTimeout minutes.
void IdleTimeout();
// A client's debug answer to the console that asked (no login test).
void ConnectionsDebug(const std::string& AdminID, const std::string& ID, const std::string& Info);

// Called by console and API commands only: the language switch, changed
// language texts (Keys and Values are JSON array texts; to the sessions that
// may read "lang" + Language) and a changed setting (to those that may read
// "sys" + its key).
void LanguageStatus();
void LanguageUpdate(const std::string& Keys, const std::string& Values, int Language);
void SystemUpdate(const TSysVar& Setting);

// The player and waiting lists of one table, built once and only when a
// logged-in console views the table (RingView / TrnyView, case counts).
TStringList BuildRingGamesPlaying(const std::string& Table, const TStringList& Lines);
TStringList BuildRingGamesWaiting(const std::string& Table, const TStringList& Lines);
TStringList BuildTournamentsPlaying(const std::string& Table, const TStringList& Lines);
TStringList BuildTournamentsWaiting(const std::string& Table, const TStringList& Lines);
void RingGamesPlaying(const std::string& Table, const TStringList& Lines);
// Whether a logged-in console views the ring table.
bool RingGameViewed(const std::string& Table);
void RingGamesWaiting(const std::string& Table, const TStringList& Lines);
void TournamentsPlaying(const std::string& Table, const TStringList& Lines);
void TournamentsWaiting(const std::string& Table, const TStringList& Lines);

// The seven texts of an admin session's row (times "YYYY-MM-DD HH:MM",
// LoggedIn "" while not logged in) and their rights keys.
struct TAdminRow {
  std::string Values[7];
};
TAdminRow AdminRowOf(const TAdminSession& Session);
extern const char* const kAdminRowKeys[7];
// One row's Values array for a receiver: "?" where it may not read.
std::string AdminRowValues(const TAdminSession& Receiver, const TAdminRow& Row);

}  // namespace AdminPush

// The connections grid's row for a receiver: the twelve values as a JSON
// array, "?" where it may not read the column.
struct TConnSettings;
std::string ConnRowValues(const TAdminSession& Receiver, const TConnSettings& Row);

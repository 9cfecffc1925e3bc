// Tournaments.db: the tournament definitions on disk, one row per tournament.
//
// Layout (the store pattern of server/core/store.h, opened per operation):
//   Meta  (Name TEXT PRIMARY KEY, Value TEXT)   one row Version = "7.00"
//   Games (GameID TEXT PRIMARY KEY, Settings TEXT)
// Settings is one flat JSON object: the 74 stored names of the property table
// in order, every value a JSON string (numbers included). Run state,
// registrations and results are never stored here.
//
// At start-up every row becomes a tournament in TournamentList. Afterwards the
// console and the API write rows (TTrnySettings::SaveToDB) and delete them;
// each operation opens its own connection and closes it.
//
// Thread safety: the store's lock (TournamentsDBLock) serialises every access
// after start-up: SaveToDB, DeleteTournamentRow, VacuumTournamentsDB and an
// administrator's download (LockTournamentsDB). It is taken after any
// tournament's lock and is never held while one is taken.
#pragma once

#include <string>

class TPerOperationStore;

// The store of Tournaments.db (its lock is TournamentsDBLock).
TPerOperationStore& TournamentsStore();

// Opens or creates DataFolder + "Tournaments.db" and builds every tournament
// into TournamentList. Error: "" when loaded, "Unexpected Tournaments.db
// version found: " + version, "Unknown Tournaments.db format found" (no
// tournaments), or "Error creating database file: " + path. A row that cannot
// be applied is logged with its GameID and skipped while the rest load; a
// Settings GameID other than the row's is logged and replaced by the row's; a
// second row of the same name (without regard to case) is dropped. Throws
// ESQLite3Error when an existing file cannot be opened or read.
// REQUIRES: start-up, before any other thread reaches the file or the list.
void LoadTournaments(const std::string& DataFolder, std::string& Error);

// True takes TournamentsDBLock, false leaves it (the console's download).
void LockTournamentsDB(bool Lock);

// Deletes the tournament's row; true on success (also when no row matched),
// and then logs, under "Table", GameID + " deleted (" + Source + ")".
bool DeleteTournamentRow(const std::string& GameID, const std::string& Source);
// The same, answering "" or the store's error text.
std::string RemoveTournamentRow(const std::string& GameID, const std::string& Source);

// Compacts the file; Error "" or "Tournaments.db vacuum error..." text. The
// lock is left on every path.
void VacuumTournamentsDB(std::string& Error);

// RingGames.db: the definitions of the ring tables (their settings, never
// their state), so every table exists again, closed, after a restart.
//
// File: the data folder + "RingGames.db", a store opened for each operation
// (store.h, TPerOperationStore):
//   Meta  (Name TEXT PRIMARY KEY, Value TEXT)   row Version = "7.00"
//   Games (GameID TEXT PRIMARY KEY, Settings TEXT)
// Settings is one flat JSON object: every record of the ring property table's
// PropertyList under its stored name, each value a JSON string in the
// record's text form (ring_settings.h).
//
// Thread safety: every routine but LoadRingGames takes the store's lock for
// its whole run (the only serialisation of the file's writers: the console,
// the API and the settings save). LoadRingGames runs at start-up before any
// other thread uses the file.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Opens (creating when missing) DataFolder + "RingGames.db" and adds every
// row as a closed table to RingGameList. Error: "" when loaded, or the
// version / creation error text (then no table is loaded). A row that
// cannot be loaded is logged with its GameID and skipped; the row's GameID
// column names the table whatever the JSON says; a GameID already listed
// (without regard to case) is not added. Stale temporary crash-list files of
// ring tables are removed. Throws ESQLite3Error when the file cannot be read
// at all. REQUIRES: start-up.
void LoadRingGames(const std::string& DataFolder, std::string& Error);
// True takes the file's lock, False releases it (the console's download).
void LockRingGamesDB(bool Lock);
// Deletes the row of GameID. True when the statement finished (also when
// there was no such row); then logs GameID + " deleted (" + Source + ")".
bool DeleteRingGameRow(const std::string& GameID, const std::string& Source);
// The same, answering "" or the store's error text.
std::string RemoveRingGameRow(const std::string& GameID, const std::string& Source);
// Error: "" or the vacuum error text.
void VacuumRingGamesDB(std::string& Error);
// Stores Settings under GameID in one transaction that first deletes every
// row whose GameID equals this one without regard to case. False on any
// database error (logged by the store).
bool SaveRingGameRow(const std::string& GameID, const std::string& Settings);
// The same, answering "" or the store's error text.
std::string WriteRingGameRow(const std::string& GameID, const std::string& Settings);
// Many rows (GameID, Settings) by the same rule in one transaction.
std::string WriteRingGameRows(const std::vector<std::pair<std::string, std::string>>& Rows);

// Fills the ring side's hooks of the service: LoadRingGames,
// WaitGamesClosed (wrapping whatever was registered before, so the
// tournament side can wrap it in turn), and the ring area of the admin
// rights. REQUIRES: before the service starts.
void RegisterRingHooks();

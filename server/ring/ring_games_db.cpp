/*
 * Turns the stored rows of ring tables into listed TRingGame objects at start-up, and writes or
 * deletes those rows later. On loading, a row's JSON becomes Name=Value lines, which fill a
 * TRingSettings, which is saved into a new game that joins RingGameList. The writers touch only
 * the database, not the list, and pass the shared row helpers the one store that Store() holds.
 */
#include "server/ring/ring_games_db.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/store.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/core/dv_object_list.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

constexpr const char* kFileName = "RingGames.db";

TPerOperationStore& Store() {
  // Built on the first call, once even if threads race; all routines must share this object, as
  // its lock is what keeps them apart.
  static TPerOperationStore store(kFileName, {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"});
  return store;
}

// Temporary crash-list files of ring tables left by a process that died
// while replacing one; the .dat file beside them is whole.
void RemoveStaleCrashTemps(const std::string& DataFolder) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(DataFolder) / "CrashProtect";
  if (!std::filesystem::is_directory(dir, ec)) return;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind("Ring-", 0) == 0 && name.size() > 8 && name.ends_with(".tmp")) {
      // A separate code, because the loop stops when ec is set: one file that cannot be removed
      // must not end the sweep.
      std::error_code rm;
      std::filesystem::remove(it->path(), rm);
    }
  }
}

void LoadRow(TRingSettings& settings, const std::string& gameID, const std::string& json) {
  TStringList lines = JSONToList(json, false);
  // The caller reuses one settings object for all rows, so without this a property missing from
  // the JSON would keep the previous row's value.
  settings.ResetDefaults();
  for (size_t i = 0; i < settings.PropertyList.Count(); ++i) {
    int at = lines.IndexOfName(settings.PropertyList.Names(i));
    if (at >= 0) settings.PropertyList.Objects(i)->Value = lines.ValueFromIndex(static_cast<size_t>(at));
  }
  // The row's key names the table; a JSON GameID that differs is ignored.
  settings.GameID.Value = gameID;
  if (RingGameList().IsObject(gameID)) return;
  auto* game = new TRingGame(gameID, "");
  try {
    settings.SaveTo(*game);
    game->UpdatePackets();
  } catch (...) {
    // The list does not hold the game yet, so it is freed here before the error goes on to the
    // per-row handler in LoadRingGames.
    delete game;
    throw;
  }
  if (!RingGameList().AddKeyObject(gameID, game)) delete game;
}

}  // namespace

void LoadRingGames(const std::string& DataFolder, std::string& Error) {
  RemoveStaleCrashTemps(DataFolder);
  Error = Store().OpenStore(DataFolder, [](TSQLite3Database& db) {
    TRingSettings settings;
    TSQLite3Statement q(db, "SELECT GameID, Settings FROM Games");
    while (q.Next()) {
      // Read outside the try so that the handler can name the row.
      std::string id = q.ColumnText(0);
      try {
        LoadRow(settings, id, q.ColumnText(1));
      } catch (const std::exception& e) {
        LogData.AddError("Error loading ring game " + id + " from RingGames.db: " + e.what());
      }
    }
  });
}

void LockRingGamesDB(bool Lock) { Store().LockDatabase(Lock); }

std::string RemoveRingGameRow(const std::string& GameID, const std::string& Source) {
  if (std::string error = RemoveGameRow(Store(), GameID); !error.empty()) return error;
  LogData.AddEvent("Table", GameID + " deleted (" + Source + ")");
  return "";
}

bool DeleteRingGameRow(const std::string& GameID, const std::string& Source) {
  return RemoveRingGameRow(GameID, Source).empty();
}

void VacuumRingGamesDB(std::string& Error) {
  try {
    Error = Store().Vacuum();
  } catch (const std::exception& e) {
    // Vacuum can fail by returned text or by exception; both end up in Error.
    Error = std::string("RingGames.db vacuum error: ") + e.what();
  }
}

std::string WriteRingGameRow(const std::string& GameID, const std::string& Settings) {
  return WriteGameRow(Store(), GameID, Settings);
}

std::string WriteRingGameRows(const TGameRows& Rows) { return WriteGameRows(Store(), Rows); }

bool SaveRingGameRow(const std::string& GameID, const std::string& Settings) {
  return WriteRingGameRow(GameID, Settings).empty();
}

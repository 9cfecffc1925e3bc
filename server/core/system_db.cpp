/*
 * Opens the settings file at start-up, reads its rows into a map and lets each setting take its
 * value from there or write its default. Later saves go to the file and not to the map, which
 * keeps the start-up values.
 */
#include "server/core/system_db.h"

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/core/sys_var.h"
#include "shared/text_case.h"

TSystemDB SystemDB;
TSettingsList SettingsList;

namespace {
const char* const kSaveSQL = "REPLACE INTO Settings (Property, Value) VALUES(?, ?)";
}

TSystemDB::TSystemDB()
    : TKeptOpenStore("System.db", {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)"}) {
  // The pointer behind this call is constant-initialised, so registering from a global's
  // constructor does not depend on the order in which source files are initialised.
  SetSettingStore(this);
}

TSystemDB::~TSystemDB() { SetSettingStore(nullptr); }

std::string TSystemDB::LoadSettings() { return OpenStore(GlobalVar.DataFolder()); }

void TSystemDB::LoadTables(TSQLite3Database& db) {
  rawSettings_.clear();
  // The order decides which row wins, as emplace keeps the first: of "ABC" and "abc", two distinct
  // primary keys, "ABC" sorts first and is kept.
  TSQLite3Statement select(db, "SELECT Property, Value FROM Settings ORDER BY Property");
  while (select.Next()) rawSettings_.emplace(FoldCase(select.ColumnText(0)), select.ColumnText(1));
}

std::string TSystemDB::ReadSetting(const std::string& Key, const std::string& Default) {
  auto it = rawSettings_.find(FoldCase(Key));
  if (it != rawSettings_.end()) return it->second;
  SaveSetting(Key, Default);
  return Default;
}

void TSystemDB::SaveSetting(std::string_view Key, std::string_view Value) {
  if (Key.empty() || !Ready()) return;
  WriteRow(kSaveSQL, {Key, Value});
}

void TSystemDB::Close() {
  CloseStore();
  rawSettings_.clear();
}

std::string InitSystemSettings() {
  std::string error = SystemDB.LoadSettings();
  if (!error.empty()) return error;
  SystemDB.PauseUpdates();
  CreateSystemSettings();
  SystemDB.ResumeUpdates();
  OrderSystemSettings();
  return {};
}

void CreateSystemSettings() {
  for (TSysVar* setting : AllSystemSettings()) setting->LoadValue();
}

void OrderSystemSettings() {
  SettingsList.Clear();
  for (TSysVar* item : ConsoleOrderOfSettings()) SettingsList.Add(item);
}

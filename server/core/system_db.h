// System.db and the settings built on it.
//
// At start-up InitSystemSettings opens System.db (the store pattern of
// store.h, with one table Settings(Property TEXT PRIMARY KEY, Value TEXT)),
// gives every setting its stored value or stores its default - all defaults
// of a first start in one transaction - and orders SettingsList for the
// console: 14 category headers, each followed by its settings. Rows of keys
// that no setting has are kept and never deleted. A write to a setting goes
// to System.db at once.
//
// Thread-safety: SystemDB's lock serialises every write, the vacuum and the
// console's download of the file; a setting's own lock is always taken before
// it. ReadSetting and the raw values are used only on the start-up thread,
// before other threads read settings. SettingsList is built once at start-up
// and only read afterwards.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/core/store.h"
#include "server/core/sys_var.h"

class TSystemDB : public TKeptOpenStore, public TSettingStore {
 public:
  // Registers itself as the settings' store (SetSettingStore).
  TSystemDB();
  ~TSystemDB() override;

  // Opens System.db in the data folder. Answers "" when ready, else
  // "Unexpected System.db version found: " + the version or
  // "Unknown System.db format found". Throws ESQLite3Error.
  std::string LoadSettings();

  // The stored value of Key (without regard to case); when there is none,
  // stores Default and answers it. REQUIRES: the start-up thread.
  std::string ReadSetting(const std::string& Key, const std::string& Default) override;

  // Writes Key = Value when Key is not empty and the store is ready; a
  // failure is logged as "System.db step error, code " + the number.
  void SaveSetting(std::string_view Key, std::string_view Value) override;

  // One transaction around many saves (the defaults of a first start).
  void PauseUpdates() { BeginUpdates(); }
  void ResumeUpdates() { EndUpdates(); }

  // Closes System.db and forgets the raw values (shutdown; tests).
  void Close();

 protected:
  void LoadTables(TSQLite3Database& db) override;

 private:
  // Start-up thread only: FoldCase(Property) -> Value, first row wins.
  std::unordered_map<std::string, std::string> rawSettings_;
};

extern TSystemDB SystemDB;

// The console's ordered list: headers (empty key) and settings. It does not
// hold SiteNewsDate. Built by OrderSystemSettings; read-only afterwards.
class TSettingsList {
 public:
  size_t Count() const { return items_.size(); }
  TSysVar* operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  void Clear() { items_.clear(); }
  void Add(TSysVar* item) { items_.push_back(item); }

 private:
  std::vector<TSysVar*> items_;
};

extern TSettingsList SettingsList;

// Opens System.db and builds every setting and SettingsList. Answers "" on
// success, else the store's error text (no setting then holds a stored value
// and start-up must stop). Throws ESQLite3Error as LoadSettings does.
std::string InitSystemSettings();
// Gives every setting its stored value or stores its default.
void CreateSystemSettings();
// Builds SettingsList in console order.
void OrderSystemSettings();

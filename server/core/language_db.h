// Language.db: the stored custom translations (slots 1..5) of the language
// texts, one row per key. Defaults (slot 0) live in code and are never stored.
//
//   Meta(Name TEXT PRIMARY KEY, Value TEXT)        Version = "7.00"
//   Language(Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT,
//            Lang4 TEXT, Lang5 TEXT)               translations as stored,
//                                                  "%blank%" included
//
// Start-up (InitLanguageSettings) opens or creates the file, reads every row
// once, fills each text's slots from its row, and writes the rows of texts
// not stored yet - all 1029 on a first start - in one transaction. Rows of
// keys that no text has any more are kept and never read. A file of another
// version leaves the store not ready for the whole run: the texts serve their
// defaults, nothing is written, and the file stays as it was.
//
// Thread-safety: LoadSettings, ReadSettings and InitLanguageSettings run on the
// start-up thread before other threads use the store. SaveSettings,
// SaveSettingsList, Vacuum and LockDatabase take the store's one lock and may
// be called from any thread (the console's handlers).
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/store.h"

class TLangVar;

class TLanguageDB : public TKeptOpenStore {
 public:
  TLanguageDB();

  // Opens or creates DataFolder + "Language.db" and reads its rows. Error is
  // "" or "Unexpected Language.db version found: <v>" / "Unknown Language.db
  // format found". Does nothing when already ready. Throws ESQLite3Error when
  // the file cannot be opened or read.
  void LoadSettings(const std::string& DataFolder, std::string& Error);
  bool DBReady() const { return Ready(); }

  // Fills slots 1..5 of Data from its loaded row (key without regard to case).
  // Answers false, leaving the slots empty, when no row was loaded for it.
  // Headers (empty key) are skipped and answer true.
  bool ReadSettings(TLangVar& Data);
  // Writes the five stored translations of one text. "" on success (or when
  // the store is not ready), else the store's (logged) error text.
  std::string SaveSettings(const TLangVar& Data);
  // Writes the translations of every text in one transaction; answers as
  // SaveSettings.
  std::string SaveSettingsList(const std::vector<const TLangVar*>& DataList);
  // Compacts the file; "" on success, "Langauge.db not open" (spelled so)
  // when the store is not ready, else the error text.
  std::string Vacuum();

  // The keys loaded at start-up, in row order.
  const std::vector<std::string>& KeyList() const { return keyList_; }

 protected:
  void LoadTables(TSQLite3Database& db) override;

 private:
  // Filled once by LoadTables on the start-up thread, read-only afterwards.
  std::vector<std::string> keyList_;
  std::array<std::vector<std::string>, 5> langList_;
  std::unordered_map<std::string, size_t> rowOfKey_;  // folded key -> first row
};

// The process-wide store.
TLanguageDB& LanguageDB();

// Opens Language.db in DataFolder and fills every text's stored slots (see
// the file comment). Error is "" or the version error text, which the caller
// logs and goes on. Throws ESQLite3Error when the file cannot be opened.
void InitLanguageSettings(const std::string& DataFolder, std::string& Error);
// The same in GlobalVar's data folder (the service start-up).
void InitLanguageSettings(std::string& Error);
// The same on a given store (tests).
void InitLanguageSettings(TLanguageDB& DB, const std::string& DataFolder, std::string& Error);

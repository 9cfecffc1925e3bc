/*
 * Keeps the stored translations in memory for start-up and writes changes back to the table.
 * LoadTables copies the rows into a key list and five parallel columns, with an index from folded
 * key to row number; ReadSettings answers from that copy alone. The save methods write to the
 * database and leave the loaded copy unchanged, so a later ReadSettings still gives the start-up
 * values. InitLanguageSettings must therefore load first, then read each text, then save those
 * without a row.
 */
#include "server/core/language_db.h"

#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "shared/text_case.h"

namespace {

constexpr std::string_view kReplaceRow =
    "REPLACE INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

// The key and the five stored slots, as bound parameters.
struct TRowParams {
  // Value is asked for the exact text, so an empty slot is stored empty instead of as a copy of
  // the default. The views point into this object's own strings: it must outlive the write and
  // must not be copied.
  explicit TRowParams(const TLangVar& v) : key(v.Key()) {
    for (int s = 1; s < kLanguageSlots; ++s) slots[static_cast<size_t>(s - 1)] = v.Value(s, true);
    views[0] = key;
    for (size_t i = 0; i < slots.size(); ++i) views[i + 1] = slots[i];
  }
  std::string key;
  std::array<std::string, 5> slots;
  std::array<std::string_view, 6> views;
};

}  // namespace

TLanguageDB::TLanguageDB()
    : TKeptOpenStore("Language.db",
                     {"CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, "
                      "Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)"}) {}

void TLanguageDB::LoadSettings(const std::string& DataFolder, std::string& Error) {
  Error = OpenStore(DataFolder);
}

void TLanguageDB::LoadTables(TSQLite3Database& db) {
  // Row numbers index keyList_ and every column alike, so all are emptied together.
  keyList_.clear();
  for (auto& l : langList_) l.clear();
  rowOfKey_.clear();
  TSQLite3Statement select(db, "SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language");
  while (select.Next()) {
    const size_t row = keyList_.size();
    keyList_.push_back(select.ColumnText(0));
    for (int c = 0; c < 5; ++c) langList_[static_cast<size_t>(c)].push_back(select.ColumnText(c + 1));
    // The primary key tells "Abc" from "ABC", but folding makes them one key; emplace keeps the
    // row number already there.
    rowOfKey_.emplace(FoldCase(keyList_.back()), row);  // the first row of a key wins
  }
}

bool TLanguageDB::ReadSettings(TLangVar& Data) {
  if (Data.Key().empty()) return true;
  const auto it = rowOfKey_.find(FoldCase(Data.Key()));
  if (it == rowOfKey_.end()) {
    // An emptied slot makes TLangVar::Value fall back to the default text.
    for (int s = 1; s < kLanguageSlots; ++s) Data.SetValue(s, "");
    return false;
  }
  for (int s = 1; s < kLanguageSlots; ++s)
    Data.SetValue(s, langList_[static_cast<size_t>(s - 1)][it->second]);
  return true;
}

std::string TLanguageDB::SaveSettings(const TLangVar& Data) {
  if (Data.Key().empty() || !DBReady()) return "";
  const TRowParams row(Data);
  return WriteRow(kReplaceRow, row.views);  // a failure is also logged by the store
}

std::string TLanguageDB::SaveSettingsList(const std::vector<const TLangVar*>& DataList) {
  if (DataList.empty() || !DBReady()) return "";
  return WriteBatch([&](TStoreBatch& batch) {
    for (const TLangVar* v : DataList) {
      // Category headers have no key and would all share one row.
      if (v->Key().empty()) continue;
      const TRowParams row(*v);
      batch.Exec(kReplaceRow, row.views);
    }
  });
}

std::string TLanguageDB::Vacuum() {
  if (!DBReady()) return "Langauge.db not open";
  return TKeptOpenStore::Vacuum();
}

TLanguageDB& LanguageDB() {
  static TLanguageDB db;
  return db;
}

void InitLanguageSettings(TLanguageDB& DB, const std::string& DataFolder, std::string& Error) {
  DB.LoadSettings(DataFolder, Error);
  // Texts without a row get one; a first start writes them all in one
  // transaction instead of a statement each.
  std::vector<const TLangVar*> missing;
  const TLanguageList& list = LanguageList();
  for (size_t i = 0; i < list.Count(); ++i) {
    TLangVar& v = list.Items(i);
    if (!DB.ReadSettings(v)) missing.push_back(&v);
  }
  // If the store is not ready, this returns without writing, however many texts are missing.
  DB.SaveSettingsList(missing);
}

void InitLanguageSettings(const std::string& DataFolder, std::string& Error) {
  InitLanguageSettings(LanguageDB(), DataFolder, Error);
}

void InitLanguageSettings(std::string& Error) {
  InitLanguageSettings(LanguageDB(), GlobalVar.DataFolder(), Error);
}
